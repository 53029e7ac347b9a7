/*
 * Links protocol layers into a stack and carries packages through it. Receive cuts the lower
 * layer's window into packages, and Dispatch hands each to the upper layer registered under its
 * demux id, whose own Receive repeats this one level up. Send and NotifyEvent go the other way,
 * down through m_pLower. A layer owns those above it: deleting one deletes its uppers.
 */
#include "kernel/Protocol.h"

#include "kernel/Package.h"

CProtocol::CProtocol(CReactor* reactor, CProtocol* lower, int id, int headRoom,
                     CPackage* ownPackage)
    : CEventHandler(reactor),
      m_pLower(lower),
      m_nId(id),
      m_nHeadRoom(headRoom + (lower != nullptr ? lower->m_nHeadRoom : 0)),
      m_pOwnPackage(ownPackage) {
    if (m_pLower != nullptr) m_pLower->AddUpper(id, this);
}

CProtocol::~CProtocol() {
    if (m_pOwnPackage != nullptr) m_pOwnPackage->Release();
    m_pOwnPackage = nullptr;
    // The list is copied and emptied first, and each upper's link down is cut before its delete,
    // so that its destructor does not call RemoveUpper on this half-destroyed layer.
    const int count = m_nUpperCount;
    TUpper uppers[kMaxUpperLayers];
    for (int i = 0; i < count; ++i) uppers[i] = m_Uppers[i];
    m_nUpperCount = 0;
    for (int i = 0; i < count; ++i) {
        uppers[i].layer->m_pLower = nullptr;
        delete uppers[i].layer;
    }
    if (m_pLower != nullptr) m_pLower->RemoveUpper(this);
}

void CProtocol::AddUpper(int id, CProtocol* layer) {
    // A stack never needs more; a further layer is not reachable from below.
    if (m_nUpperCount == kMaxUpperLayers) return;
    m_Uppers[m_nUpperCount++] = TUpper{id, layer};
}

void CProtocol::RemoveUpper(CProtocol* layer) {
    for (int i = 0; i < m_nUpperCount; ++i) {
        if (m_Uppers[i].layer != layer) continue;
        // Closing the gap keeps the order, which decides who SendPending asks first and which
        // layer GetUpper finds when ids repeat.
        for (int j = i + 1; j < m_nUpperCount; ++j) m_Uppers[j - 1] = m_Uppers[j];
        --m_nUpperCount;
        return;
    }
}

CProtocol* CProtocol::GetUpper(int id) const {
    for (int i = 0; i < m_nUpperCount; ++i) {
        if (m_Uppers[i].id == id) return m_Uppers[i].layer;
    }
    return nullptr;
}

int CProtocol::NotifyEvent(int event, void* data, int a, int b) {
    return m_pLower != nullptr ? m_pLower->NotifyEvent(event, data, a, b) : 0;
}

bool CProtocol::SendPending() {
    for (int i = 0; i < m_nUpperCount; ++i) {
        if (m_Uppers[i].layer->SendPending()) return true;
    }
    return false;
}

int CProtocol::Receive(CPackage* lower) {
    if (m_pOwnPackage == nullptr) return 0;
    int result = 0;
    int refused = 0;
    m_bPassStopped = false;
    while (lower->Length() > 0) {
        // The lower package holds the buffer until this loop is done with the window.
        m_pOwnPackage->Borrow(lower);
        const int length = m_pOwnPackage->ParseHeader();
        // An incomplete package is not consumed: its bytes stay in the lower window for the
        // caller.
        if (length == 0) break;
        if (length < 0) {
            m_pOwnPackage->Detach();
            OnBadPackage(lower);
            return length;
        }
        result = Dispatch(m_pOwnPackage);
        m_pOwnPackage->Detach();
        // Set by StopReceivePass during Dispatch. The lower window is left untouched from here,
        // and the result is made negative so that the caller sees the stop even if the package
        // itself went well.
        if (m_bPassStopped) {
            m_bPassStopped = false;
            return result < 0 ? result : -1;
        }
        // A refused package is consumed as well: left in place it would be handed up
        // again at every read and stall the link.
        if (result < 0 && refused == 0) refused = result;
        if (lower->Consume(length) == nullptr) break;
    }
    m_pOwnPackage->Detach();
    return refused < 0 ? refused : result;
}

int CProtocol::Dispatch(CPackage* package) {
    CProtocol* upper = GetUpper(package->GetDemuxId());
    if (upper == nullptr) return OnNoUpperLayer(package);
    // A package turned down here counts as handled: the 0 lets Receive consume it and go on.
    if (!AcceptPackage(package)) return 0;
    return upper->Receive(package);
}

int CProtocol::Send(CPackage* package) { return m_pLower != nullptr ? m_pLower->Send(package) : 0; }

int CProtocol::OnBadPackage(CPackage*) { return 0; }

int CProtocol::OnNoUpperLayer(CPackage*) { return 0; }

bool CProtocol::AcceptPackage(CPackage*) { return true; }

void CProtocol::StopReceivePass() {
    // Starts below this layer, since it is the Receive loops underneath that are still running and
    // must end as the calls return.
    for (CProtocol* layer = m_pLower; layer != nullptr; layer = layer->m_pLower) {
        layer->m_bPassStopped = true;
    }
}

bool CProtocol::PostToControl(int event) {
    return m_pControl != nullptr && m_pControl->PostEvent(event, 0, this);
}
