/*
 * Joins the host's callback object, m_pFacade, to the connection core. Requests go down through
 * SendLogin, SendRequest or SendReadyPackage; answers come up from the stream handlers as
 * CTradeInterface calls and are passed to the host, or answered with 0 when no host is set. The
 * login answer and the connection events pass through the core as well. The local address texts
 * are renewed when a channel opens, and StampLogin reads them, so the channel must be open before
 * a login is stamped.
 */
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
#include "records/FieldCatalogue.h"
#include "ktapi/KTAPI.h"
#include "ktapi/TradeRequests.h"
#include "ktapi/TradeStreams.h"
#include "session/SessionControl.h"

CTradeImp::CTradeImp() : CConnectionCore(kLibraryVersion, "TRADE_") {}

// The loop must end before the object it calls into is taken apart.
CTradeImp::~CTradeImp() { Shutdown(); }

// Works only on its arguments, none of the object's own members. The control comes from new and is
// handed over as a plain pointer, so the caller has to see to its ownership.
CSessionControl* CTradeImp::MakeControl(CTradeImp* imp, CReactor* reactor, CChannel* channel,
                                        const TFMPTimes& times) {
    auto* control = new CSessionControl(imp, reactor, channel, times);
    control->AddHandlers<CTradeDialogHandler, CTradePrivateHandler, CTradeMarketHandler>(
        static_cast<CTradeInterface*>(imp));
    return control;
}

CSessionControl* CTradeImp::CreateControl(CChannel* channel) {
    return MakeControl(this, m_pReactor, channel, m_FMPTimes);
}

// Both texts are cleared first because GetLocalAddress leaves them untouched when it fails;
// otherwise a reconnect could report the address of the previous channel.
void CTradeImp::OnChannelOpened(CChannel* channel) {
    std::memset(m_szLocalIP, 0, sizeof(m_szLocalIP));
    std::memset(m_szMac, 0, sizeof(m_szMac));
    GetLocalAddress(channel->GetSocket(), m_szMac, m_szLocalIP);
}

// Overwrites whatever the host put into these three fields. AppSerial carries the hardware
// address.
void CTradeImp::StampLogin(CKTTraderLoginReq& login) {
    CopyText(login.IP, sizeof(login.IP), m_szLocalIP);
    static_assert(sizeof(login.AppSerial) == kTextLength);
    // Copies the full field, zeros after the text included, so no remainder of the host's own
    // value stays behind it.
    std::memcpy(login.AppSerial, m_szMac, sizeof(login.AppSerial));
    CopyText(login.AppVersion, sizeof(login.AppVersion), kAppVersion);
}

void CTradeImp::NotifyConnect() {
    if (m_pFacade != nullptr) m_pFacade->onConnect();
}

void CTradeImp::NotifyChannelLost(char* reason) {
    if (m_pFacade != nullptr) m_pFacade->onChannelLost(reason);
}

// Goes to the core's step and not straight to the host, which hears of it through NotifyConnect; a
// lost channel is split the same way between LostStep and NotifyChannelLost.
void CTradeImp::onConnect() { ConnectedStep(); }

void CTradeImp::onChannelLost(char* reason) { LostStep(reason); }

// Each buffer must hold kTextLength bytes. The result is 0 on every path, so success shows only in
// the texts. Both are char*, so mind the order: hardware address first.
int CTradeImp::GetLocalAddress(int socket, char* macText, char* localIp) {
    if (macText == nullptr || localIp == nullptr) return 0;
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET) {
        return 0;
    }
    // Written before the interface search, so the IP text survives even if no hardware address
    // turns up.
    inet_ntop(AF_INET, &local.sin_addr, localIp, kTextLength);

    // The hardware address of the interface that holds the local address;
    // when none can be found the text stays empty rather than six zero pairs.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    const char* interfaceName = nullptr;
    // getifaddrs lists an interface once per address, with its hardware address in a separate
    // AF_PACKET entry. Hence two passes: this one finds the name by IP, the next finds the link
    // entry by name.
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
        // Two digits per byte, so 10 prints as 0A: 6 pairs and 5 dashes make 17 characters plus
        // the closing zero.
        std::snprintf(macText, kTextLength, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                      mac[3], mac[4], mac[5]);
        break;
    }
    // Must come after the second pass, because interfaceName points into the list.
    freeifaddrs(list);
    return 0;
}

int CTradeImp::ReqTraderLogin(int requestId, CKTTraderLoginReq* record) {
    return SendLogin(requestId, record);
}

int CTradeImp::onRspTraderLogin(int requestId, CKTRspMsg* rspMsg, CKTTraderLoginRsp* record,
                                bool isFirst, bool isLast) {
    // Comes before the host's callback, so whatever the core takes from the answer is in place if
    // the host sends a request from inside it.
    LoginAnswered(rspMsg, record);
    return m_pFacade ? m_pFacade->onRspTraderLogin(requestId, rspMsg, record, isFirst, isLast) : 0;
}

int CTradeImp::Ready(int privateResume, int marketResume) {
    // Held across check and send, so no other thread that takes this lock can change the state in
    // between. A nonzero check result goes back to the caller and nothing is sent.
    std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
    if (const int rc = CheckState(true); rc != 0) return rc;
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
// The record type is taken from the field class, so a row can't pair a field with the wrong
// record.
KTAPI_TRADE_REQUESTS(KTAPI_DEFINE_REQUEST)
#undef KTAPI_DEFINE_REQUEST

int CTradeImp::onRspQryArbiContract(int requestId, CKTRspMsg* rspMsg, CKTArbiContract* contract,
                                    CKTArbiLeg* leg, bool isFirst, bool isLast) {
    return m_pFacade
               ? m_pFacade->onRspQryArbiContract(requestId, rspMsg, contract, leg, isFirst, isLast)
               : 0;
}

int CTradeImp::onInvalidPackage(unsigned int tid, unsigned short series, unsigned int sequenceNo,
                                unsigned short fieldCount, unsigned short bodyLength, char* body) {
    return m_pFacade
               ? m_pFacade->onInvalidPackage(tid, series, sequenceNo, fieldCount, bodyLength, body)
               : 0;
}

// Every other callback goes to the host as it came.
#define KTAPI_FORWARD_RSP(name, Record)                                                     \
    KTAPI_RSP_SIGNATURE(CTradeImp::name, Record) {                                          \
        return m_pFacade ? m_pFacade->name(requestId, rspMsg, record, isFirst, isLast) : 0; \
    }
#define KTAPI_FORWARD_PRI(name, Record)                                          \
    KTAPI_PRI_SIGNATURE(CTradeImp::name, Record) {                               \
        return m_pFacade ? m_pFacade->name(rspMsg, record, isFirst, isLast) : 0; \
    }
#define KTAPI_FORWARD_NTY(name, Record)                                  \
    KTAPI_NTY_SIGNATURE(CTradeImp::name, Record) {                       \
        return m_pFacade ? m_pFacade->name(record, isFirst, isLast) : 0; \
    }
#define KTAPI_FORWARD_IDNTY(name, Record)                                           \
    KTAPI_IDNTY_SIGNATURE(CTradeImp::name, Record) {                                \
        return m_pFacade ? m_pFacade->name(requestId, record, isFirst, isLast) : 0; \
    }
// The four macros are matched by position: RSP, PRI, NTY, IDNTY. A row added to the list gets its
// forwarder here with no further edit.
KTAPI_TRADE_CALLBACKS(KTAPI_FORWARD_RSP, KTAPI_FORWARD_PRI, KTAPI_FORWARD_NTY, KTAPI_FORWARD_IDNTY)
#undef KTAPI_FORWARD_RSP
#undef KTAPI_FORWARD_PRI
#undef KTAPI_FORWARD_NTY
#undef KTAPI_FORWARD_IDNTY
