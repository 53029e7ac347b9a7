#include "session/ConnectionCore.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>

#include "kernel/Channel.h"
#include "kernel/ChannelProtocol.h"
#include "kernel/DesignError.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPTids.h"
#include "kernel/PackageLog.h"
#include "kernel/Reactor.h"
#include "kernel/RuntimeError.h"
#include "kernel/ServiceName.h"
#include "kernel/SyncFile.h"
#include "kernel/TcpClient.h"
#include "session/ConnectTimer.h"
#include "records/APIResultCodes.h"

namespace {

constexpr unsigned short kSeriesPrivate = 3;
constexpr unsigned short kSeriesMarket = 4;

// The flow position a resume value asks for; false adds no field.
bool ResumePosition(int resume, int saved, int& position) {
    switch (resume) {
        case 0:
            position = 0;
            return true;
        case 1:
            position = saved;
            return true;
        case 2:
            position = -1;
            return true;
        default:
            return false;
    }
}

}  // namespace

void CConnectionCore::CopyText(char* dest, std::size_t size, const char* src) {
    std::memset(dest, 0, size);
    std::memcpy(dest, src, strnlen(src, size - 1));
}

CConnectionCore::CConnectionCore(const char* libraryVersion, const char* filePrefix)
    : m_pLibraryVersion(libraryVersion), m_pFilePrefix(filePrefix) {}

CConnectionCore::~CConnectionCore() {
    Shutdown();
    delete m_pConnectTimer;
    delete m_pReactor;
}

void CConnectionCore::Shutdown() {
    if (m_pReactor != nullptr) StopReactor();
    m_pRequestControl.store(nullptr);
    AwaitSendersOut();
    // The loop has ended, so the handlers may go; they must go before their
    // reactor.
    delete m_pControl;
    m_pControl = nullptr;
}

void CConnectionCore::SetService(const char* host, int port) {
    // The list keeps its first kMaxFronts entries; more are ignored rather
    // than wrapping the count and emptying the ring.
    if (m_nFrontCount >= kMaxFronts) return;
    TFront& front = m_Fronts[m_nFrontCount];
    CopyText(front.m_szHost, sizeof(front.m_szHost), host != nullptr ? host : "");
    front.m_nPort = port;
    ++m_nFrontCount;
}

int CConnectionCore::InitAPI(bool logPackages, bool noWait) {
    m_bLogPackages = logPackages;
    if (logPackages) {
        OpenPackageLog(kPackageLogPath);
        WritePackageLog(m_pLibraryVersion);
    }
    if (m_bInit) return 0;

    CReactor* reactor = NewReactor();
    if (noWait) reactor->SetNoWait(true);
    if (!reactor->Create()) {
        delete reactor;
        return -1;
    }
    m_pReactor = reactor;
    m_bInit = true;
    m_pConnectTimer = new CConnectTimer(m_pReactor, this);
    // Watched for the socket of an attempt in its handshake.
    m_pReactor->RegisterIO(m_pConnectTimer);
    m_pReactor->RegisterTimer(m_pConnectTimer, CConnectTimer::kTimerId, 1);
    // The first pass goes out at once; the timer only spaces the passes after it.
    m_pConnectTimer->PostEvent(CConnectTimer::kConnectNow, 0, nullptr);
    return 0;
}

CReactor* CConnectionCore::NewReactor() { return new CReactor; }

int CConnectionCore::Connect() {
    if (m_nFrontCount == 0) return ERR_NoFront;
    if (m_pConnectTimer != nullptr && m_pConnectTimer->IsPending()) return 0;
    if (m_pReactor != nullptr) m_pReactor->AssertInLoopThread("CConnectionCore::Connect");
    // A generator of our own: the host's rand() sequence stays untouched.
    std::minstd_rand random(static_cast<unsigned int>(std::time(nullptr)));
    m_nPassStart = static_cast<int>(random() % static_cast<unsigned int>(m_nFrontCount));
    m_nPassTried = 0;
    return ConnectRest();
}

int CConnectionCore::ConnectRest() {
    while (m_nPassTried < m_nFrontCount) {
        // A stop ends the pass between fronts: the host waits for the loop to end.
        if (m_pReactor != nullptr && !m_pReactor->IsRunning()) return ERR_ConnectFailed;
        const TFront& front = m_Fronts[(m_nPassStart + m_nPassTried) % m_nFrontCount];
        ++m_nPassTried;
        const int rc = ConnectFront(front.m_szHost, front.m_nPort);
        if (rc == kConnectPending) return 0;
        if (AttemptEnded(rc == 0)) return 0;
    }
    return ERR_ConnectFailed;
}

bool CConnectionCore::AttemptEnded(bool connected) {
    const TFront& front = m_Fronts[(m_nPassStart + m_nPassTried - 1) % m_nFrontCount];
    char line[64];
    std::snprintf(line, sizeof(line), "tcp://%s:%d Connect %s!", front.m_szHost, front.m_nPort,
                  connected ? "success" : "Failed");
    WritePackageLog(line);
    if (connected) ConnectedStep();
    return connected;
}

void CConnectionCore::ConnectAnswered() {
    m_pReactor->AssertInLoopThread("CConnectionCore::ConnectAnswered");
    const int socket = m_pConnectTimer->Take();
    CChannel* channel = nullptr;
    try {
        CTcpClient client;
        channel = client.FinishConnect(socket);
    } catch (const CRuntimeError& e) {
        std::printf("%s\n", e.GetMsg());
        std::fflush(stdout);
    }
    if (AttemptEnded(channel != nullptr && AttachChannel(channel) == 0)) return;
    ConnectRest();
}

void CConnectionCore::ConnectTimedOut() {
    m_pReactor->AssertInLoopThread("CConnectionCore::ConnectTimedOut");
    m_pConnectTimer->Abandon();
    AttemptEnded(false);
    ConnectRest();
}

int CConnectionCore::ConnectFront(const char* host, int port) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
        if (m_bConnected) return 0;
        if (!m_bInit) return ERR_NotInitialized;
    }
    m_pReactor->AssertInLoopThread("CConnectionCore::ConnectFront");

    char location[64];
    std::snprintf(location, sizeof(location), "tcp://%s:%d", host, port);
    std::printf("%s\n", location);
    std::fflush(stdout);

    // The handshake goes on without the reactor waiting for it: the connect timer
    // watches the socket, so a stop or a request meanwhile is not held up. A kernel
    // error here is one failed attempt: the ring goes on.
    int socket = kInvalidSocket;
    bool pending = false;
    try {
        CServiceName name(location);
        CTcpClient client;
        socket = client.StartConnect(&name, pending);
        if (socket != kInvalidSocket && !pending) {
            CChannel* channel = client.FinishConnect(socket);
            return channel != nullptr ? AttachChannel(channel) : ERR_ConnectFailed;
        }
    } catch (const CDesignError& e) {
        std::printf("%s\n", e.GetMsg());
    } catch (const CRuntimeError& e) {
        std::printf("%s\n", e.GetMsg());
    }
    std::fflush(stdout);
    if (socket == kInvalidSocket || !pending) return ERR_ConnectFailed;
    m_pConnectTimer->Watch(socket, CTcpClient::kConnectTimeoutMs / 1000);
    return kConnectPending;
}

int CConnectionCore::AttachChannel(CChannel* channel) {
    // Only the reactor thread connects, so the state cannot have changed since the
    // attempt began.
    std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
    OnChannelOpened(channel);
    m_pControl = CreateControl(channel);
    m_pReactor->RegisterIO(m_pControl);
    m_pRequestControl.store(m_pControl);
    m_bConnected = true;
    m_pControl->SetDump(m_bLogPackages);
    return 0;
}

void CConnectionCore::ConnectedStep() {
    NotifyConnect();
    m_pReactor->RemoveTimer(m_pConnectTimer, CConnectTimer::kTimerId);
}

void CConnectionCore::OnControlLost(CSessionControl*, char* reason) { LostStep(reason); }

void CConnectionCore::LostStep(char* reason) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
        m_bConnected = false;
        m_bLogin = false;
        // The kernel deletes the control once its OnDisconnected returns.
        m_pControl = nullptr;
        m_pRequestControl.store(nullptr);
    }
    AwaitSendersOut();
    NotifyChannelLost(reason);
    m_pReactor->RegisterTimer(m_pConnectTimer, CConnectTimer::kTimerId, 1);
}

void CConnectionCore::StopReactor() {
    m_pReactor->Stop();
    // On its own thread (a callback) the loop ends once the callback returns; the
    // attempt in its handshake then ends with the connect timer.
    if (m_pReactor->IsCurrentThread()) return;
    m_pReactor->WaitLoopEnded();
    // The loop is over, so nothing watches the attempt any more: no SYN goes on.
    if (m_pConnectTimer != nullptr) m_pConnectTimer->Abandon();
}

void CConnectionCore::Stop() {
    if (m_pReactor != nullptr) StopReactor();
}

void CConnectionCore::Wait() {
    if (m_pReactor != nullptr && !m_pReactor->IsCurrentThread()) m_pReactor->Join();
}

bool CConnectionCore::IsConnected() const {
    std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
    return m_bConnected;
}

bool CConnectionCore::IsLoggedIn() const {
    std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
    return m_bLogin;
}

int CConnectionCore::CheckState(bool needLogin) const {
    if (!m_bInit) return ERR_NotInitialized;
    if (!m_bConnected) return ERR_NotConnected;
    if (needLogin && !m_bLogin) return ERR_NotLoggedIn;
    return 0;
}

int CConnectionCore::RequestState(CSessionControl*& control) const {
    if (!m_bInit.load()) return ERR_NotInitialized;
    // Read once the sender is counted in: the loss step clears it before it
    // waits for the senders.
    control = m_pRequestControl.load();
    if (control == nullptr || !m_bConnected.load()) return ERR_NotConnected;
    if (!m_bLogin.load()) return ERR_NotLoggedIn;
    return 0;
}

void CConnectionCore::AwaitSendersOut() {
    // A sender only writes a non-blocking socket, and one that waits for room
    // in the send queue makes it itself: the wait is short.
    while (m_nSenders.load() != 0) std::this_thread::yield();
}

bool CConnectionCore::IsValidTraderNo(const char* traderNo, std::size_t size) {
    const std::size_t length = strnlen(traderNo, size);
    for (std::size_t i = 0; i < length; ++i) {
        const char c = traderNo[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool CConnectionCore::OpenLoginFiles(const char* traderNo) {
    char path[64];
    bool ok = true;
    auto failed = [&](const char* what) {
        std::printf("%s: %s\n", what, path);
        std::fflush(stdout);
        ok = false;
    };

    std::snprintf(path, sizeof(path), "%sHOSTDATE%s.dat", m_pFilePrefix, traderNo);
    // Whether the file opened or not, the saved day is the record as it now
    // stands.
    m_HostDate.Open(path);
    if (!m_HostDate.IsOpen()) failed("Can't open host date file");
    std::memcpy(m_szTradingDay, m_HostDate.GetRecord(), sizeof(m_szTradingDay));

    // Each file is tried on its own, so that every failure is reported.
    CStreamHandler* flows[] = {m_pControl->GetPrivateHandler(), m_pControl->GetMarketHandler()};
    const char* names[] = {"PRIVATE", "MARKET"};
    int* positions[] = {&m_nPrivatePosition, &m_nMarketPosition};
    for (int i = 0; i < 2; ++i) {
        std::snprintf(path, sizeof(path), "%s%s%s.dat", m_pFilePrefix, names[i], traderNo);
        try {
            flows[i]->OpenSyncFile(path);
            if (CSyncFile* sync = flows[i]->GetSyncFile(); sync != nullptr) {
                *positions[i] = sync->GetHeader().SequenceNo;
            }
        } catch (const CRuntimeError& e) {
            failed(e.GetMsg());
        }
    }
    return ok;
}

int CConnectionCore::SendLogin(int requestId, const CKTTraderLoginReq* record) {
    std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
    if (const int rc = CheckState(false); rc != 0) return rc;
    if (m_bLogin) return ERR_AlreadyLoggedIn;

    CFldTraderLoginReq field;
    if (record != nullptr) field.m_Record = *record;
    CKTTraderLoginReq& login = field.m_Record;
    // The number names files and mappings: nothing that could leave the
    // working folder. The copy is terminated, whatever the host left there.
    login.TraderNo[sizeof(login.TraderNo) - 1] = '\0';
    if (!IsValidTraderNo(login.TraderNo, sizeof(login.TraderNo))) return ERR_InvalidTraderNo;

    m_nPrivatePosition = 0;
    m_nMarketPosition = 0;
    if (!OpenLoginFiles(login.TraderNo)) return ERR_LoginFileFailed;

    CStreamHandler* dialog = m_pControl->GetTradeHandler();
    StampLogin(login);
    CSendSlot* slot = dialog->PreparePackage(TID_ReqTraderLogin, 'S');
    CFTCPPackage& package = slot->Package();
    package.GetFTCPHeader().URequestID = requestId;
    package.AddField(&field);
    // The log writes password members as asterisks.
    return dialog->SendPackage(slot, m_bLogPackages) < 0 ? ERR_NotConnected : 0;
}

void CConnectionCore::LoginAnswered(const CKTRspMsg* rspMsg, const CKTTraderLoginRsp* record) {
    std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
    if (rspMsg == nullptr || rspMsg->ErrCode != 0) return;
    m_bLogin = true;
    constexpr std::size_t kDayLength = CHostDateFile::kRecordSize - 1;
    if (record != nullptr && std::strncmp(record->TradingDay, m_szTradingDay, kDayLength) != 0) {
        NewTradingDay(record->TradingDay);
    }
}

void CConnectionCore::NewTradingDay(const char* tradingDay) {
    static_assert(sizeof(CKTTraderLoginRsp::TradingDay) == CHostDateFile::kRecordSize);
    // A failed write leaves the day in the record only.
    m_HostDate.Write(tradingDay);
    std::memcpy(m_szTradingDay, m_HostDate.GetRecord(), sizeof(m_szTradingDay));
    m_nPrivatePosition = 0;
    m_nMarketPosition = 0;
    if (m_pControl == nullptr) return;
    // Both flows start again; a handler whose flow file never opened is left
    // out.
    for (CStreamHandler* flow : {m_pControl->GetPrivateHandler(), m_pControl->GetMarketHandler()}) {
        if (CSyncFile* sync = flow->GetSyncFile(); sync != nullptr) {
            TFTCPHeader header = sync->GetHeader();
            header.SequenceNo = 0;
            sync->Save(header);
        }
    }
}

int CConnectionCore::SendReadyPackage(int privateResume, int marketResume) {
    CStreamHandler* dialog = m_pControl->GetTradeHandler();
    // Ready starts the dialog numbering again, with its own package.
    CSendSlot* slot = dialog->PreparePackage(TID_ReqReady, 'S', true);
    CFTCPPackage* package = &slot->Package();
    int position = 0;
    if (ResumePosition(privateResume, m_nPrivatePosition, position)) {
        CFldDissemination field;
        field.m_Record.SeqSeries = kSeriesPrivate;
        field.m_Record.StorageSeqNo = position;
        package->AddField(&field);
    }
    if (ResumePosition(marketResume, m_nMarketPosition, position)) {
        CFldDissemination field;
        field.m_Record.SeqSeries = kSeriesMarket;
        field.m_Record.StorageSeqNo = position;
        package->AddField(&field);
    }
    return dialog->SendPackage(slot) < 0 ? ERR_NotConnected : 0;
}
