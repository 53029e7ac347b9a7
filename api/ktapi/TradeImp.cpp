#include "ktapi/TradeImp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "kernel/Channel.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPTids.h"
#include "kernel/FieldCatalogue.h"
#include "ktapi/KTAPI.h"
#include "ktapi/TradeRequests.h"
#include "ktapi/TrdAPIControl.h"

CTradeImp::CTradeImp() : CConnectionCore(kLibraryVersion, "TRADE_") {}

// The loop must end before the object it calls into is taken apart.
CTradeImp::~CTradeImp() { Shutdown(); }

CTrdAPIControl* CTradeImp::CreateControl(CChannel* channel) {
    return new CTrdAPIControl(this, m_pReactor, channel, m_FMPTimes);
}

void CTradeImp::OnChannelOpened(CChannel* channel) {
    std::memset(m_szLocalIP, 0, sizeof(m_szLocalIP));
    std::memset(m_szMac, 0, sizeof(m_szMac));
    GetLocalAddress(channel->GetSocket(), m_szMac, m_szLocalIP);
}

void CTradeImp::StampLogin(CKTTraderLoginReq& login) {
    CopyText(login.IP, sizeof(login.IP), m_szLocalIP);
    static_assert(sizeof(login.AppSerial) == kTextLength);
    std::memcpy(login.AppSerial, m_szMac, sizeof(login.AppSerial));
    CopyText(login.AppVersion, sizeof(login.AppVersion), kAppVersion);
}

void CTradeImp::NotifyConnect() {
    if (m_pFacade != nullptr) m_pFacade->onConnect();
}

void CTradeImp::NotifyChannelLost(char* reason) {
    if (m_pFacade != nullptr) m_pFacade->onChannelLost(reason);
}

void CTradeImp::onConnect() { ConnectedStep(); }

void CTradeImp::onChannelLost(char* reason) { LostStep(reason); }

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

int CTradeImp::ReqTraderLogin(int requestId, CKTTraderLoginReq* record) {
    return SendLogin(requestId, record);
}

int CTradeImp::onRspTraderLogin(int requestId, CKTRspMsg* rspMsg, CKTTraderLoginRsp* record,
                                bool isFirst, bool isLast) {
    LoginAnswered(rspMsg, record);
    return m_pFacade ? m_pFacade->onRspTraderLogin(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::Ready(int privateResume, int marketResume) {
    std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
    if (const int rc = CheckState(true); rc != 0) return rc;
    m_pControl->GetTradeHandler()->ResetSequence();
    return SendReadyPackage(privateResume, marketResume);
}

// A Ready package of the host's own making, as an ordinary request.
int CTradeImp::ReqDissemination(int requestId, TDissemination* record) {
    return SendRequest<CFldDissemination>(TID_ReqReady, requestId, record);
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
