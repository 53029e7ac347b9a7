#include "kernel/Protocol.h"

#include "kernel/Package.h"

CProtocol::CProtocol(CReactor* reactor, CProtocol* lower, int id, int headRoom,
                     CPackage* ownPackage)
    : CEventHandler(reactor),
      m_lower(lower),
      m_id(id),
      m_headRoom(headRoom + (lower != nullptr ? lower->m_headRoom : 0)),
      m_ownPackage(ownPackage) {
    if (m_lower != nullptr) m_lower->AddUpper(id, this);
}

CProtocol::~CProtocol() {
    if (m_ownPackage != nullptr) m_ownPackage->Release();
    m_ownPackage = nullptr;
    const int count = m_upperCount;
    TUpper uppers[kMaxUpperLayers];
    for (int i = 0; i < count; ++i) uppers[i] = m_uppers[i];
    m_upperCount = 0;
    for (int i = 0; i < count; ++i) {
        uppers[i].layer->m_lower = nullptr;
        delete uppers[i].layer;
    }
    if (m_lower != nullptr) m_lower->RemoveUpper(this);
}

void CProtocol::AddUpper(int id, CProtocol* layer) {
    // A stack never needs more; a further layer is not reachable from below.
    if (m_upperCount == kMaxUpperLayers) return;
    m_uppers[m_upperCount++] = TUpper{id, layer};
}

void CProtocol::RemoveUpper(CProtocol* layer) {
    for (int i = 0; i < m_upperCount; ++i) {
        if (m_uppers[i].layer != layer) continue;
        for (int j = i + 1; j < m_upperCount; ++j) m_uppers[j - 1] = m_uppers[j];
        --m_upperCount;
        return;
    }
}

CProtocol* CProtocol::GetUpper(int id) const {
    for (int i = 0; i < m_upperCount; ++i) {
        if (m_uppers[i].id == id) return m_uppers[i].layer;
    }
    return nullptr;
}

int CProtocol::NotifyEvent(int event, void* data, int a, int b) {
    return m_lower != nullptr ? m_lower->NotifyEvent(event, data, a, b) : 0;
}

bool CProtocol::SendPending() {
    for (int i = 0; i < m_upperCount; ++i) {
        if (m_uppers[i].layer->SendPending()) return true;
    }
    return false;
}

int CProtocol::Receive(CPackage* lower) {
    if (m_ownPackage == nullptr) return 0;
    int result = 0;
    int refused = 0;
    m_passStopped = false;
    while (lower->Length() > 0) {
        m_ownPackage->Attach(lower);
        const int length = m_ownPackage->ParseHeader();
        if (length == 0) break;
        if (length < 0) {
            m_ownPackage->Detach();
            OnBadPackage(lower);
            return length;
        }
        result = Dispatch(m_ownPackage);
        m_ownPackage->Detach();
        if (m_passStopped) {
            m_passStopped = false;
            return result < 0 ? result : -1;
        }
        // A refused package is consumed as well: left in place it would be handed up
        // again at every read and stall the link.
        if (result < 0 && refused == 0) refused = result;
        if (lower->Consume(length) == nullptr) break;
    }
    m_ownPackage->Detach();
    return refused < 0 ? refused : result;
}

int CProtocol::Dispatch(CPackage* package) {
    CProtocol* upper = GetUpper(package->GetDemuxId());
    if (upper == nullptr) return OnNoUpperLayer(package);
    if (!AcceptPackage(package)) return 0;
    return upper->Receive(package);
}

int CProtocol::Send(CPackage* package) { return m_lower != nullptr ? m_lower->Send(package) : 0; }

int CProtocol::OnBadPackage(CPackage*) { return 0; }

int CProtocol::OnNoUpperLayer(CPackage*) { return 0; }

bool CProtocol::AcceptPackage(CPackage*) { return true; }

void CProtocol::StopReceivePass() {
    for (CProtocol* layer = m_lower; layer != nullptr; layer = layer->m_lower) {
        layer->m_passStopped = true;
    }
}

bool CProtocol::PostToControl(int event) {
    return m_control != nullptr && m_control->PostEvent(event, 0, this);
}
