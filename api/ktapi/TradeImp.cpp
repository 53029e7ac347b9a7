#include "ktapi/TradeImp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>

#include "kernel/Channel.h"
#include "kernel/DesignError.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPTids.h"
#include "kernel/FieldCatalogue.h"
#include "kernel/PackageLog.h"
#include "kernel/Reactor.h"
#include "kernel/RuntimeError.h"
#include "kernel/ServiceName.h"
#include "kernel/TcpClient.h"
#include "ktapi/ConnectTimer.h"
#include "ktapi/KTAPI.h"
#include "ktapi/TradeRequests.h"
#include "ktapi/TrdAPIControl.h"
#include "ktapi/TrdMarketAPIHandler.h"
#include "ktapi/TrdPrivateAPIHandler.h"
#include "ktapi/TrdTradeAPIHandler.h"

namespace {

constexpr unsigned short kSeriesPrivate = 3;
constexpr unsigned short kSeriesMarket = 4;

// Copies at most size - 1 characters and zero-fills the rest.
void CopyText(char* dest, std::size_t size, const char* src) {
    std::memset(dest, 0, size);
    std::memcpy(dest, src, strnlen(src, size - 1));
}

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

CTradeImp::CTradeImp() = default;

CTradeImp::~CTradeImp() {
    if (m_pReactor != nullptr) StopReactor();
    // The loop has ended, so the handlers may go; they must go before their
    // reactor.
    delete m_pControl;
    m_pControl = nullptr;
    delete m_pConnectTimer;
    delete m_pReactor;
}

void CTradeImp::SetService(const char* host, int port) {
    // The list keeps its first kMaxFronts entries; more are ignored rather
    // than wrapping the count and emptying the ring.
    if (m_nFrontCount >= kMaxFronts) return;
    TFront& front = m_Fronts[m_nFrontCount];
    CopyText(front.m_szHost, sizeof(front.m_szHost), host != nullptr ? host : "");
    front.m_nPort = port;
    ++m_nFrontCount;
}

int CTradeImp::InitAPI(bool logPackages, bool noWait) {
    m_bLogPackages = logPackages;
    if (logPackages) {
        OpenPackageLog(kPackageLogPath);
        WritePackageLog(kLibraryVersion);
    }
    if (m_bInit) return 0;

    auto* reactor = new CReactor;
    if (noWait) reactor->SetNoWait(true);
    if (!reactor->Create()) {
        delete reactor;
        return -1;
    }
    m_pReactor = reactor;
    m_bInit = true;
    m_pConnectTimer = new CConnectTimer(m_pReactor, this);
    m_pReactor->RegisterTimer(m_pConnectTimer, CConnectTimer::kTimerId, 1);
    return 0;
}

int CTradeImp::Connect() {
    if (m_nFrontCount == 0) return ERR_NoFront;
    // A generator of our own: the host's rand() sequence stays untouched.
    std::minstd_rand random(static_cast<unsigned int>(std::time(nullptr)));
    const int start = static_cast<int>(random() % static_cast<unsigned int>(m_nFrontCount));
    char line[64];
    for (int i = 0; i < m_nFrontCount; ++i) {
        const TFront& front = m_Fronts[(start + i) % m_nFrontCount];
        if (ConnectFront(front.m_szHost, front.m_nPort) == 0) {
            std::snprintf(line, sizeof(line), "tcp://%s:%d Connect success!", front.m_szHost,
                          front.m_nPort);
            WritePackageLog(line);
            onConnect();
            return 0;
        }
        std::snprintf(line, sizeof(line), "tcp://%s:%d Connect Failed!", front.m_szHost,
                      front.m_nPort);
        WritePackageLog(line);
    }
    return ERR_ConnectFailed;
}

int CTradeImp::ConnectFront(const char* host, int port) {
    std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
    if (m_bConnected) return 0;
    if (!m_bInit) return ERR_NotInitialized;

    char location[64];
    std::snprintf(location, sizeof(location), "tcp://%s:%d", host, port);
    std::printf("%s\n", location);
    std::fflush(stdout);

    CChannel* channel = nullptr;
    try {
        CServiceName name(location);
        CTcpClient client;
        channel = client.Connect(&name);
    } catch (const CDesignError& e) {
        // A kernel error here is one failed attempt: the ring goes on, and
        // the lock guard releases the API mutex.
        std::printf("%s\n", e.GetMsg());
        std::fflush(stdout);
        return ERR_ConnectFailed;
    } catch (const CRuntimeError& e) {
        std::printf("%s\n", e.GetMsg());
        std::fflush(stdout);
        return ERR_ConnectFailed;
    }
    if (channel == nullptr) return ERR_ConnectFailed;

    std::memset(m_szLocalIP, 0, sizeof(m_szLocalIP));
    std::memset(m_szMac, 0, sizeof(m_szMac));
    GetLocalAddress(channel->GetSocket(), m_szMac, m_szLocalIP);

    m_pControl = new CTrdAPIControl(this, m_pReactor, channel, m_FMPTimes);
    m_pReactor->RegisterIO(m_pControl);
    m_bConnected = true;
    m_pControl->SetDump(m_bLogPackages);
    return 0;
}

int CTradeImp::GetLocalAddress(int socket, char* macText, char* localIp) {
    if (macText == nullptr || localIp == nullptr) return 0;
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET) {
        return 0;
    }
    inet_ntop(AF_INET, &local.sin_addr, localIp, kTextLength);

    // The hardware address of the interface that holds the local address;
    // when none can be found the text stays empty rather than six zero pairs.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    const char* interfaceName = nullptr;
    for (ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
        if (address->sin_addr.s_addr == local.sin_addr.s_addr) {
            interfaceName = item->ifa_name;
            break;
        }
    }
    for (ifaddrs* item = list; interfaceName != nullptr && item != nullptr; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_PACKET) continue;
        if (std::strcmp(item->ifa_name, interfaceName) != 0) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(item->ifa_addr);
        if (link->sll_halen < 6) break;
        const unsigned char* mac = link->sll_addr;
        std::snprintf(macText, kTextLength, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                      mac[3], mac[4], mac[5]);
        break;
    }
    freeifaddrs(list);
    return 0;
}

void CTradeImp::onConnect() {
    if (m_pFacade != nullptr) m_pFacade->onConnect();
    m_pReactor->RemoveTimer(m_pConnectTimer, CConnectTimer::kTimerId);
}

void CTradeImp::onChannelLost(char* reason) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
        m_bConnected = false;
        m_bLogin = false;
        // The kernel deletes the control once its OnDisconnected returns.
        m_pControl = nullptr;
    }
    if (m_pFacade != nullptr) m_pFacade->onChannelLost(reason);
    m_pReactor->RegisterTimer(m_pConnectTimer, CConnectTimer::kTimerId, 1);
}

void CTradeImp::StopReactor() {
    m_pReactor->Stop();
    m_pReactor->Wake();
    // On its own thread (a callback) the loop ends once the callback returns.
    if (m_pReactor->IsCurrentThread()) return;
    while (!m_pReactor->IsLoopEnded()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void CTradeImp::Stop() {
    if (m_pReactor != nullptr) StopReactor();
}

void CTradeImp::Wait() {
    if (m_pReactor != nullptr && !m_pReactor->IsCurrentThread()) m_pReactor->Join();
}

bool CTradeImp::IsConnected() const {
    std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
    return m_bConnected;
}

bool CTradeImp::IsLoggedIn() const {
    std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
    return m_bLogin;
}

int CTradeImp::CheckState(bool needLogin) const {
    if (!m_bInit) return ERR_NotInitialized;
    if (!m_bConnected) return ERR_NotConnected;
    if (needLogin && !m_bLogin) return ERR_NotLoggedIn;
    return 0;
}

int CTradeImp::AddAndSend(CFTCPPackage* package, CFldBase& field) {
    CTrdTradeAPIHandler* dialog = m_pControl->GetTradeHandler();
    package->AddField(&field);
    // An order that never left the machine must not be reported as sent.
    return dialog->SendPackage(package) < 0 ? ERR_NotConnected : 0;
}

template <class TFld, class TRecord>
int CTradeImp::SendRequest(unsigned int tid, int requestId, const TRecord* record) {
    std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
    if (const int rc = CheckState(true); rc != 0) return rc;
    CFTCPPackage* package = m_pControl->GetTradeHandler()->PreparePackage(tid, 'S');
    TFTCPHeader& header = package->GetFTCPHeader();
    header.URequestID = requestId;
    TFld field;
    if (record != nullptr) field.m_Record = *record;
    if constexpr (requires { field.m_Record.ExchangID; }) {
        header.UpMarketID = field.m_Record.ExchangID;
    }
    return AddAndSend(package, field);
}

bool CTradeImp::IsValidTraderNo(const char* traderNo, std::size_t size) {
    const std::size_t length = strnlen(traderNo, size);
    for (std::size_t i = 0; i < length; ++i) {
        const char c = traderNo[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

void CTradeImp::OpenLoginFiles(const char* traderNo) {
    char path[64];
    try {
        std::snprintf(path, sizeof(path), "TRADE_HOSTDATE%s.dat", traderNo);
        // Whether the file opened or not, the saved day is the record as it
        // now stands.
        m_HostDate.Open(path);
        std::memcpy(m_szTradingDay, m_HostDate.GetRecord(), sizeof(m_szTradingDay));

        CTrdAPIHandler* flows[] = {m_pControl->GetPrivateHandler(), m_pControl->GetMarketHandler()};
        const char* names[] = {"TRADE_PRIVATE%s.dat", "TRADE_MARKET%s.dat"};
        int* positions[] = {&m_nPrivatePosition, &m_nMarketPosition};
        for (int i = 0; i < 2; ++i) {
            std::snprintf(path, sizeof(path), names[i], traderNo);
            flows[i]->OpenSyncFile(path);
            if (CSyncFile* sync = flows[i]->GetSyncFile(); sync != nullptr) {
                *positions[i] = sync->GetHeader().SequenceNo;
            }
        }
    } catch (const CRuntimeError& e) {
        // The login goes on; positions not read stay 0.
        std::printf("%s\n", e.GetMsg());
        std::fflush(stdout);
    }
}

int CTradeImp::ReqTraderLogin(int requestId, CKTTraderLoginReq* record) {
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
    OpenLoginFiles(login.TraderNo);

    CTrdTradeAPIHandler* dialog = m_pControl->GetTradeHandler();
    CFTCPPackage* package = dialog->PreparePackage(TID_ReqTraderLogin, 'S');
    CopyText(login.IP, sizeof(login.IP), m_szLocalIP);
    static_assert(sizeof(login.AppSerial) == kTextLength);
    std::memcpy(login.AppSerial, m_szMac, sizeof(login.AppSerial));
    CopyText(login.AppVersion, sizeof(login.AppVersion), kAppVersion);
    package->GetFTCPHeader().URequestID = requestId;
    package->AddField(&field);
    const int rc = dialog->SendPackage(package) < 0 ? ERR_NotConnected : 0;
    // The log writes password members as asterisks.
    if (m_bLogPackages) package->DumpToLog();
    return rc;
}

int CTradeImp::onRspTraderLogin(int requestId, CKTRspMsg* rspMsg, CKTTraderLoginRsp* record,
                                bool isFirst, bool isLast) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
        if (rspMsg != nullptr && rspMsg->ErrCode == 0) {
            m_bLogin = true;
            constexpr std::size_t kDayLength = CHostDateFile::kRecordSize - 1;
            if (record != nullptr &&
                std::strncmp(record->TradingDay, m_szTradingDay, kDayLength) != 0) {
                NewTradingDay(record->TradingDay);
            }
        }
    }
    return m_pFacade ? m_pFacade->onRspTraderLogin(requestId, rspMsg, record, isFirst, isLast) : 0;
}

void CTradeImp::NewTradingDay(const char* tradingDay) {
    static_assert(sizeof(CKTTraderLoginRsp::TradingDay) == CHostDateFile::kRecordSize);
    // A failed write leaves the day in the record only.
    m_HostDate.Write(tradingDay);
    std::memcpy(m_szTradingDay, m_HostDate.GetRecord(), sizeof(m_szTradingDay));
    m_nPrivatePosition = 0;
    m_nMarketPosition = 0;
    if (m_pControl == nullptr) return;
    // Both flows start again; a handler whose flow file never opened is left
    // out.
    for (CTrdAPIHandler* flow : {static_cast<CTrdAPIHandler*>(m_pControl->GetPrivateHandler()),
                                 static_cast<CTrdAPIHandler*>(m_pControl->GetMarketHandler())}) {
        if (CSyncFile* sync = flow->GetSyncFile(); sync != nullptr) {
            TFTCPHeader header = sync->GetHeader();
            header.SequenceNo = 0;
            sync->Save(header);
        }
    }
}

int CTradeImp::Ready(int privateResume, int marketResume) {
    std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
    if (const int rc = CheckState(true); rc != 0) return rc;
    CTrdTradeAPIHandler* dialog = m_pControl->GetTradeHandler();
    dialog->ResetSequence();
    CFTCPPackage* package = dialog->PreparePackage(TID_ReqReady, 'S');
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
    return dialog->SendPackage(package) < 0 ? ERR_NotConnected : 0;
}

int CTradeImp::ReqDissemination(int requestId, TDissemination* record) {
    std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
    if (const int rc = CheckState(true); rc != 0) return rc;
    CFTCPPackage* package = m_pControl->GetTradeHandler()->PreparePackage(TID_ReqReady, 'S');
    TFTCPHeader& header = package->GetFTCPHeader();
    header.URequestID = requestId;
    CFldDissemination field;
    if (record != nullptr) field.m_Record = *record;
    header.UpMarketID = field.m_Record.ExchangID;
    return AddAndSend(package, field);
}

// Every ordinary request is one row of the table: the checks, its tid and
// its field.
#define KTAPI_DEFINE_REQUEST(method, tid, field)                              \
    int CTradeImp::method(int requestId, decltype(field::m_Record)* record) { \
        return SendRequest<field>(tid, requestId, record);                    \
    }
KTAPI_TRADE_REQUESTS(KTAPI_DEFINE_REQUEST)
#undef KTAPI_DEFINE_REQUEST

int CTradeImp::onRspTraderLogout(int requestId, CKTRspMsg* rspMsg, CKTTraderLogoutRsp* record,
                                 bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspTraderLogout(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspTraderPwdUpd(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record,
                                 bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspTraderPwdUpd(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspTraderInsertOrders(int requestId, CKTRspMsg* rspMsg, CKTOrder* record,
                                       bool isFirst, bool isLast) {
    return m_pFacade
               ? m_pFacade->onRspTraderInsertOrders(requestId, rspMsg, record, isFirst, isLast)
               : 0;
}

int CTradeImp::onPriRspTraderInsertOrders(CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                          bool isLast) {
    return m_pFacade ? m_pFacade->onPriRspTraderInsertOrders(rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onPriTraderOrdersConfirmation(CKTOrderStatus* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onPriTraderOrdersConfirmation(record, isFirst, isLast) : 0;
}

int CTradeImp::onPriNtyTraderMatch(CKTMatch* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onPriNtyTraderMatch(record, isFirst, isLast) : 0;
}

int CTradeImp::onRspTraderCancelOrder(int requestId, CKTRspMsg* rspMsg, CKTOrderAction* record,
                                      bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspTraderCancelOrder(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onPriRspTraderCancelOrder(CKTRspMsg* rspMsg, CKTOrderAction* record, bool isFirst,
                                         bool isLast) {
    return m_pFacade ? m_pFacade->onPriRspTraderCancelOrder(rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspTraderOptExec(int requestId, CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                  bool isLast) {
    return m_pFacade ? m_pFacade->onRspTraderOptExec(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onPriRspTraderOptExec(CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                     bool isLast) {
    return m_pFacade ? m_pFacade->onPriRspTraderOptExec(rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onPriNtyTraderOptExec(CKTOrder* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onPriNtyTraderOptExec(record, isFirst, isLast) : 0;
}

int CTradeImp::onRspTraderCancelOptExec(int requestId, CKTRspMsg* rspMsg, CKTOrder* record,
                                        bool isFirst, bool isLast) {
    return m_pFacade
               ? m_pFacade->onRspTraderCancelOptExec(requestId, rspMsg, record, isFirst, isLast)
               : 0;
}

int CTradeImp::onPriRspTraderCancelOptExec(CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                           bool isLast) {
    return m_pFacade ? m_pFacade->onPriRspTraderCancelOptExec(rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onPriNtyContractStatus(CKTContractStatus* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onPriNtyContractStatus(record, isFirst, isLast) : 0;
}

int CTradeImp::onPriNtyExchStatus(CKTMktStatus* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onPriNtyExchStatus(record, isFirst, isLast) : 0;
}

int CTradeImp::onRspQryFtrVariety(int requestId, CKTRspMsg* rspMsg, CKTFtrVariety* record,
                                  bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryFtrVariety(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspQryOptVariety(int requestId, CKTRspMsg* rspMsg, CKTOptVariety* record,
                                  bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryOptVariety(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspQryFtrContract(int requestId, CKTRspMsg* rspMsg, CKTFtrContract* record,
                                   bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryFtrContract(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspQryOptContract(int requestId, CKTRspMsg* rspMsg, CKTOptContract* record,
                                   bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryOptContract(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspQryArbiContract(int requestId, CKTRspMsg* rspMsg, CKTArbiContract* contract,
                                    CKTArbiLeg* leg, bool isFirst, bool isLast) {
    return m_pFacade
               ? m_pFacade->onRspQryArbiContract(requestId, rspMsg, contract, leg, isFirst, isLast)
               : 0;
}

int CTradeImp::onRspTraderQryOrder(int requestId, CKTRspMsg* rspMsg, CKTOrderStatus* record,
                                   bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspTraderQryOrder(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspTraderQryMatch(int requestId, CKTRspMsg* rspMsg, CKTMatch* record, bool isFirst,
                                   bool isLast) {
    return m_pFacade ? m_pFacade->onRspTraderQryMatch(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspTraderQryClient(int requestId, CKTRspMsg* rspMsg, CKTClient* record,
                                    bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspTraderQryClient(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspOptParaQry(int requestId, CKTRspMsg* rspMsg, CKTOptPara* record, bool isFirst,
                               bool isLast) {
    return m_pFacade ? m_pFacade->onRspOptParaQry(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspQryTraderCredit(int requestId, CKTRspMsg* rspMsg, CKTTraderCredit* record,
                                    bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryTraderCredit(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspQryArbiRule(int requestId, CKTRspMsg* rspMsg, CKTArbiRule* record, bool isFirst,
                                bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryArbiRule(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspQryMkt(int requestId, CKTRspMsg* rspMsg, CKTMkt* record, bool isFirst,
                           bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryMkt(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspQryContractStatus(int requestId, CKTRspMsg* rspMsg, CKTContractStatus* record,
                                      bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryContractStatus(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspQryMktStatus(int requestId, CKTRspMsg* rspMsg, CKTMktStatus* record,
                                 bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryMktStatus(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onQuot(CKTQuot* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onQuot(record, isFirst, isLast) : 0;
}

int CTradeImp::onArbiQuot(CKTArbiQuot* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onArbiQuot(record, isFirst, isLast) : 0;
}

int CTradeImp::onPriNtyBulletinBoard(CKTBulletinBoard* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onPriNtyBulletinBoard(record, isFirst, isLast) : 0;
}

int CTradeImp::onNtyCltPosi(int requestId, CKTCltPosi* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onNtyCltPosi(requestId, record, isFirst, isLast) : 0;
}

int CTradeImp::onNtyAccountCap(int requestId, CKTAccountCap* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onNtyAccountCap(requestId, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspCltAccountID(int requestId, CKTRspMsg* rspMsg, CKTCltAccountID* record,
                                 bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspCltAccountID(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspTraderQryCltPosi(int requestId, CKTRspMsg* rspMsg, CKTCltPosi* record,
                                     bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspTraderQryCltPosi(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspTraderQryCap(int requestId, CKTRspMsg* rspMsg, CKTAccountCap* record,
                                 bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspTraderQryCap(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspMBLQuot(int requestId, CKTRspMsg* rspMsg, CKTMBLQuotData* record, bool isFirst,
                            bool isLast) {
    return m_pFacade ? m_pFacade->onRspMBLQuot(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspInMoney(int requestId, CKTRspMsg* rspMsg, CKTInMoney* record, bool isFirst,
                            bool isLast) {
    return m_pFacade ? m_pFacade->onRspInMoney(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspInMoneyRcd(int requestId, CKTRspMsg* rspMsg, CKTInMoney* record, bool isFirst,
                               bool isLast) {
    return m_pFacade ? m_pFacade->onRspInMoneyRcd(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspSendMessage(int requestId, CKTRspMsg* rspMsg, CKTSendMessage* record,
                                bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspSendMessage(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onPriNtyMessage(CKTSendMessage* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onPriNtyMessage(record, isFirst, isLast) : 0;
}

int CTradeImp::onRspQryInstrumentMarginRate(int requestId, CKTRspMsg* rspMsg,
                                            CKTRspInstrumentMarginRate* record, bool isFirst,
                                            bool isLast) {
    return m_pFacade
               ? m_pFacade->onRspQryInstrumentMarginRate(requestId, rspMsg, record, isFirst, isLast)
               : 0;
}

int CTradeImp::onRspQryInstrumentCommissionRate(int requestId, CKTRspMsg* rspMsg,
                                                CKTRspInstrumentCommissionRate* record,
                                                bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryInstrumentCommissionRate(requestId, rspMsg, record,
                                                                   isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspSettlementInfoConfirm(int requestId, CKTRspMsg* rspMsg,
                                          CKTTraderPwdUpdReq* record, bool isFirst, bool isLast) {
    return m_pFacade
               ? m_pFacade->onRspSettlementInfoConfirm(requestId, rspMsg, record, isFirst, isLast)
               : 0;
}

int CTradeImp::onRspQryExchange(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record,
                                bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryExchange(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspQryTradingCode(int requestId, CKTRspMsg* rspMsg, CKTCltAccountID* record,
                                   bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryTradingCode(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspQrySettlementInfo(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record,
                                      bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQrySettlementInfo(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspTraderQryCltPosiDetail(int requestId, CKTRspMsg* rspMsg, CKTCltPosi* record,
                                           bool isFirst, bool isLast) {
    return m_pFacade
               ? m_pFacade->onRspTraderQryCltPosiDetail(requestId, rspMsg, record, isFirst, isLast)
               : 0;
}

int CTradeImp::onRspCensorConfig(int requestId, CKTRspMsg* rspMsg, CKTCensorConfigItem* record,
                                 bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspCensorConfig(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspCensorStatus(int requestId, CKTRspMsg* rspMsg, CKTCensorStatusItem* record,
                                 bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspCensorStatus(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onDeferDeliveryQuot(CKTDeferDeliveryQuot* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onDeferDeliveryQuot(record, isFirst, isLast) : 0;
}

int CTradeImp::onRspUnknown(int requestId, CKTRspMsg* rspMsg, CKTUnknown* record, bool isFirst,
                            bool isLast) {
    return m_pFacade ? m_pFacade->onRspUnknown(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspCustInfo(int requestId, CKTRspMsg* rspMsg, CKTRspCustInfo* record, bool isFirst,
                             bool isLast) {
    return m_pFacade ? m_pFacade->onRspCustInfo(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRsqLoginCommand(int requestId, CKTRspMsg* rspMsg, CKTLoginCommand* record,
                                 bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRsqLoginCommand(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspQryTradeingParams(int requestId, CKTRspMsg* rspMsg, CKTTradeingParams* record,
                                      bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryTradeingParams(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspQryClientStorage(int requestId, CKTRspMsg* rspMsg, CKTPosi* record,
                                     bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryClientStorage(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspQryDeferFeeRate(int requestId, CKTRspMsg* rspMsg, CKTDeferFeeRate* record,
                                    bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryDeferFeeRate(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onPriNtyDeferFeeRate(CKTDeferFeeRate* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onPriNtyDeferFeeRate(record, isFirst, isLast) : 0;
}

int CTradeImp::onRspQryDeferMidMatch(int requestId, CKTRspMsg* rspMsg, CKTDeferMidMatch* record,
                                     bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryDeferMidMatch(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onPriNtyDeferMidMatch(CKTDeferMidMatch* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onPriNtyDeferMidMatch(record, isFirst, isLast) : 0;
}

int CTradeImp::onRspTraderInsertRFQ(int requestId, CKTRspMsg* rspMsg, CKTRFQ* record, bool isFirst,
                                    bool isLast) {
    return m_pFacade ? m_pFacade->onRspTraderInsertRFQ(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onPriNtyRFQToMM(CKTRFQMM* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onPriNtyRFQToMM(record, isFirst, isLast) : 0;
}

int CTradeImp::onRspTraderInsertRFQOrders(int requestId, CKTRspMsg* rspMsg, CKTRFQOrder* record,
                                          bool isFirst, bool isLast) {
    return m_pFacade
               ? m_pFacade->onRspTraderInsertRFQOrders(requestId, rspMsg, record, isFirst, isLast)
               : 0;
}

int CTradeImp::onPriRspTraderInsertRFQOrders(CKTRspMsg* rspMsg, CKTRFQOrder* record, bool isFirst,
                                             bool isLast) {
    return m_pFacade ? m_pFacade->onPriRspTraderInsertRFQOrders(rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onPriNtyTraderRFQConfirmation(CKTRFQOrder* record, bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onPriNtyTraderRFQConfirmation(record, isFirst, isLast) : 0;
}

int CTradeImp::onRspZCESpdApply(int requestId, CKTRspMsg* rspMsg, CKTSpdApply* record, bool isFirst,
                                bool isLast) {
    return m_pFacade ? m_pFacade->onRspZCESpdApply(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onPriRspZCESpdApply(CKTRspMsg* rspMsg, CKTSpdApply* record, bool isFirst,
                                   bool isLast) {
    return m_pFacade ? m_pFacade->onPriRspZCESpdApply(rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::onRspQryZCESpdApply(int requestId, CKTRspMsg* rspMsg, CKTQryRspSpdApply* record,
                                   bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspQryZCESpdApply(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspTraderQryRFQOrder(int requestId, CKTRspMsg* rspMsg, CKTRFQOrder* record,
                                      bool isFirst, bool isLast) {
    return m_pFacade ? m_pFacade->onRspTraderQryRFQOrder(requestId, rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspTraderCancelRRFQOrders(int requestId, CKTRspMsg* rspMsg, CKTRFQOrder* record,
                                           bool isFirst, bool isLast) {
    return m_pFacade
               ? m_pFacade->onRspTraderCancelRRFQOrders(requestId, rspMsg, record, isFirst, isLast)
               : 0;
}

int CTradeImp::onPriRspTraderCancelRRFQOrders(CKTRspMsg* rspMsg, CKTRFQOrder* record, bool isFirst,
                                              bool isLast) {
    return m_pFacade ? m_pFacade->onPriRspTraderCancelRRFQOrders(rspMsg, record, isFirst, isLast)
                     : 0;
}

int CTradeImp::onRspCombPositionLegDetail(int requestId, CKTRspMsg* rspMsg,
                                          CKTCombPositionLegDetail* record, bool isFirst,
                                          bool isLast) {
    return m_pFacade
               ? m_pFacade->onRspCombPositionLegDetail(requestId, rspMsg, record, isFirst, isLast)
               : 0;
}

int CTradeImp::onInvalidPackage(unsigned int tid, unsigned short series, unsigned int sequenceNo,
                                unsigned short fieldCount, unsigned short bodyLength, char* body) {
    return m_pFacade
               ? m_pFacade->onInvalidPackage(tid, series, sequenceNo, fieldCount, bodyLength, body)
               : 0;
}
