// A whole receive pass of the trading library through its real control: a
// CTrdAPIControl with its FMP and FTCP layers and its three stream handlers, over
// a channel without a socket that hands out the input, driven as the reactor
// drives it (the control's read handler, then the pass's timers and events), with
// a CTradeImp and a checking host behind it. Input: reads, each a length byte and
// that many bytes (length 0: nothing waiting this time); the end of the input is
// the peer closing, so every input ends the link.
//
// The host checks each callback against the package being handled: it must be one
// of the packages the stream carries to a handler, in order; isFirst only on the
// first callback of an opening package and there always, isLast only on the last
// callback of a closing package and there always, the reply message exactly with
// isFirst, the request id of the package, a refusal only alone and naming its
// package. The link is reported lost exactly once, for the reason the bytes give,
// and nothing reaches the host after that; the control, which the kernel deletes,
// takes the channel with it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzChannel.h"
#include "FuzzStream.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPProtocol.h"
#include "kernel/Reactor.h"
#include "ktapi/KTAPI.h"
#include "ktapi/TradeImp.h"
#include "ktapi/TrdAPIControl.h"

namespace {

// A reactor whose passes the target runs itself, without a thread.
class CStepReactor : public CReactor {
  public:
    using CReactor::RunOnce;
};

// What the host knows of the pass under way.
struct TPass {
    const fuzz::TExpected* expected = nullptr;
    std::size_t nextExpected = 0;
    CPackage* ftcpPackage = nullptr;  // the FTCP layer's package: the one being handled
    int read = 0;                     // reads so far; a package is (read, window start)
    bool connected = false;
    int lost = 0;
    char reason[CTrdAPIControl::kReasonSize] = {};

    // The package of the current callbacks.
    int packageRead = -1;
    const char* packageStart = nullptr;
    TFTCPHeader header;
    int callbacks = 0;
    bool lastSeen = false;
    bool alone = false;    // a refusal or an empty reply: nothing else may follow
    bool refused = false;  // the package went to onInvalidPackage
} g_Pass;

bool IsOpening(char chain) { return chain == 'S' || chain == 'F'; }
bool IsClosing(char chain) { return chain == 'S' || chain == 'L'; }

// The package closed by the next one or by the end: its last callback carried isLast
// exactly when it closes a chain.
void ClosePackage() {
    if (g_Pass.callbacks > 0 && !g_Pass.refused &&
        g_Pass.lastSeen != IsClosing(g_Pass.header.Chain))
        std::abort();
    g_Pass.callbacks = 0;
    g_Pass.lastSeen = false;
    g_Pass.alone = false;
    g_Pass.refused = false;
}

// Every callback starts here: the package it comes from must be one the stream
// carries, in order.
void EnterCallback() {
    if (!g_Pass.connected || g_Pass.lost != 0) std::abort();
    CPackage* package = g_Pass.ftcpPackage;
    if (g_Pass.packageRead == g_Pass.read && g_Pass.packageStart == package->Address()) {
        if (g_Pass.alone || g_Pass.lastSeen) std::abort();  // nothing after those
        return;
    }
    ClosePackage();
    g_Pass.packageRead = g_Pass.read;
    g_Pass.packageStart = package->Address();
    g_Pass.header = static_cast<CFTCPPackage*>(package)->GetFTCPHeader();
    const TFTCPHeader& h = g_Pass.header;
    const auto* body = reinterpret_cast<const std::uint8_t*>(package->Address());
    const fuzz::TReceived seen{h.SequenceSeries, h.Tid, static_cast<std::uint32_t>(h.SequenceNo),
                               h.Chain, std::vector<std::uint8_t>(body, body + package->Length())};
    const std::vector<fuzz::TReceived>& all = g_Pass.expected->received;
    std::size_t i = g_Pass.nextExpected;
    while (i < all.size() && !(all[i] == seen)) ++i;
    if (i == all.size()) std::abort();
    g_Pass.nextExpected = i + 1;
}

void CheckFlags(bool isFirst, bool isLast) {
    if (isFirst != (g_Pass.callbacks == 0 && IsOpening(g_Pass.header.Chain))) std::abort();
    if (isLast && !IsClosing(g_Pass.header.Chain)) std::abort();
    ++g_Pass.callbacks;
    g_Pass.lastSeen = isLast;
}

void CheckRequest(int requestId) {
    if (requestId != g_Pass.header.URequestID) std::abort();
}

// A reply: the message exactly with isFirst; no record only in a reply that holds
// none, which then is the package's only callback.
void CheckReply(CKTRspMsg* rspMsg, const void* record, bool isFirst, bool isLast) {
    if ((rspMsg != nullptr) != isFirst) std::abort();
    CheckFlags(isFirst, isLast);
    if (record == nullptr) {
        if (!isFirst) std::abort();
        g_Pass.alone = true;
    }
}

#define QX_RSP(name, Record)                                                                  \
    int name(int requestId, CKTRspMsg* rspMsg, Record* record, bool isFirst, bool isLast)     \
        override {                                                                            \
        EnterCallback();                                                                      \
        CheckRequest(requestId);                                                              \
        CheckReply(rspMsg, record, isFirst, isLast);                                          \
        return 0;                                                                             \
    }
#define QX_PRI(name, Record)                                                                  \
    int name(CKTRspMsg* rspMsg, Record* record, bool isFirst, bool isLast) override {         \
        EnterCallback();                                                                      \
        CheckReply(rspMsg, record, isFirst, isLast);                                          \
        return 0;                                                                             \
    }
#define QX_NTY(name, Record)                                                                  \
    int name(Record* record, bool isFirst, bool isLast) override {                            \
        EnterCallback();                                                                      \
        if (record == nullptr) std::abort();                                                  \
        CheckFlags(isFirst, isLast);                                                          \
        return 0;                                                                             \
    }
#define QX_NTY_ID(name, Record)                                                               \
    int name(int requestId, Record* record, bool isFirst, bool isLast) override {             \
        EnterCallback();                                                                      \
        CheckRequest(requestId);                                                              \
        if (record == nullptr) std::abort();                                                  \
        CheckFlags(isFirst, isLast);                                                          \
        return 0;                                                                             \
    }

class CCheckingHost : public CKTAPI {
  public:
    void onConnect() override {
        if (g_Pass.connected || g_Pass.lost != 0) std::abort();
        g_Pass.connected = true;
    }
    void onChannelLost(char* reason) override {
        if (!g_Pass.connected || ++g_Pass.lost > 1 || reason == nullptr) std::abort();
        if (strnlen(reason, sizeof g_Pass.reason) == sizeof g_Pass.reason) std::abort();
        std::memcpy(g_Pass.reason, reason, std::strlen(reason));
    }
    int onInvalidPackage(unsigned int tid, unsigned short series, unsigned int sequenceNo,
                         unsigned short fieldCount, unsigned short bodyLength,
                         char* body) override {
        EnterCallback();
        if (g_Pass.callbacks != 0) std::abort();
        ++g_Pass.callbacks;
        g_Pass.alone = true;
        g_Pass.refused = true;
        const TFTCPHeader& h = g_Pass.header;
        if (tid != h.Tid || series != h.SequenceSeries ||
            sequenceNo != static_cast<unsigned int>(h.SequenceNo) || fieldCount != h.FieldCount)
            std::abort();
        // The body as the stream holds it (the package matched one worked out from it).
        const std::vector<std::uint8_t>& expected =
            g_Pass.expected->received[g_Pass.nextExpected - 1].body;
        if (bodyLength != expected.size()) std::abort();
        if (bodyLength > 0 && (body == nullptr || std::memcmp(body, expected.data(), bodyLength) != 0))
            std::abort();
        return 0;
    }
    int onRspQryArbiContract(int requestId, CKTRspMsg* rspMsg, CKTArbiContract* contract,
                             CKTArbiLeg* leg, bool isFirst, bool isLast) override {
        EnterCallback();
        CheckRequest(requestId);
        if ((contract == nullptr) != (leg == nullptr)) std::abort();
        CheckReply(rspMsg, contract, isFirst, isLast);
        return 0;
    }

    QX_RSP(onRspTraderLogin, CKTTraderLoginRsp)
    QX_RSP(onRspTraderLogout, CKTTraderLogoutRsp)
    QX_RSP(onRspTraderPwdUpd, CKTTraderPwdUpdReq)
    QX_RSP(onRspTraderInsertOrders, CKTOrder)
    QX_PRI(onPriRspTraderInsertOrders, CKTOrder)
    QX_NTY(onPriTraderOrdersConfirmation, CKTOrderStatus)
    QX_NTY(onPriNtyTraderMatch, CKTMatch)
    QX_RSP(onRspTraderCancelOrder, CKTOrderAction)
    QX_PRI(onPriRspTraderCancelOrder, CKTOrderAction)
    QX_RSP(onRspTraderOptExec, CKTOrder)
    QX_PRI(onPriRspTraderOptExec, CKTOrder)
    QX_NTY(onPriNtyTraderOptExec, CKTOrder)
    QX_RSP(onRspTraderCancelOptExec, CKTOrder)
    QX_PRI(onPriRspTraderCancelOptExec, CKTOrder)
    QX_NTY(onPriNtyContractStatus, CKTContractStatus)
    QX_NTY(onPriNtyExchStatus, CKTMktStatus)
    QX_RSP(onRspQryFtrVariety, CKTFtrVariety)
    QX_RSP(onRspQryOptVariety, CKTOptVariety)
    QX_RSP(onRspQryFtrContract, CKTFtrContract)
    QX_RSP(onRspQryOptContract, CKTOptContract)
    QX_RSP(onRspTraderQryOrder, CKTOrderStatus)
    QX_RSP(onRspTraderQryMatch, CKTMatch)
    QX_RSP(onRspTraderQryClient, CKTClient)
    QX_RSP(onRspOptParaQry, CKTOptPara)
    QX_RSP(onRspQryTraderCredit, CKTTraderCredit)
    QX_RSP(onRspQryArbiRule, CKTArbiRule)
    QX_RSP(onRspQryMkt, CKTMkt)
    QX_RSP(onRspQryContractStatus, CKTContractStatus)
    QX_RSP(onRspQryMktStatus, CKTMktStatus)
    QX_NTY(onQuot, CKTQuot)
    QX_NTY(onArbiQuot, CKTArbiQuot)
    QX_NTY(onPriNtyBulletinBoard, CKTBulletinBoard)
    QX_NTY_ID(onNtyCltPosi, CKTCltPosi)
    QX_NTY_ID(onNtyAccountCap, CKTAccountCap)
    QX_RSP(onRspCltAccountID, CKTCltAccountID)
    QX_RSP(onRspTraderQryCltPosi, CKTCltPosi)
    QX_RSP(onRspTraderQryCap, CKTAccountCap)
    QX_RSP(onRspMBLQuot, CKTMBLQuotData)
    QX_RSP(onRspInMoney, CKTInMoney)
    QX_RSP(onRspInMoneyRcd, CKTInMoney)
    QX_RSP(onRspSendMessage, CKTSendMessage)
    QX_NTY(onPriNtyMessage, CKTSendMessage)
    QX_RSP(onRspQryInstrumentMarginRate, CKTRspInstrumentMarginRate)
    QX_RSP(onRspQryInstrumentCommissionRate, CKTRspInstrumentCommissionRate)
    QX_RSP(onRspSettlementInfoConfirm, CKTTraderPwdUpdReq)
    QX_RSP(onRspQryExchange, CKTTraderPwdUpdReq)
    QX_RSP(onRspQryTradingCode, CKTCltAccountID)
    QX_RSP(onRspQrySettlementInfo, CKTTraderPwdUpdReq)
    QX_RSP(onRspTraderQryCltPosiDetail, CKTCltPosi)
    QX_RSP(onRspCensorConfig, CKTCensorConfigItem)
    QX_RSP(onRspCensorStatus, CKTCensorStatusItem)
    QX_NTY(onDeferDeliveryQuot, CKTDeferDeliveryQuot)
    QX_RSP(onRspUnknown, CKTUnknown)
    QX_RSP(onRspCustInfo, CKTRspCustInfo)
    QX_RSP(onRsqLoginCommand, CKTLoginCommand)
    QX_RSP(onRspQryTradeingParams, CKTTradeingParams)
    QX_RSP(onRspQryClientStorage, CKTPosi)
    QX_RSP(onRspQryDeferFeeRate, CKTDeferFeeRate)
    QX_NTY(onPriNtyDeferFeeRate, CKTDeferFeeRate)
    QX_RSP(onRspQryDeferMidMatch, CKTDeferMidMatch)
    QX_NTY(onPriNtyDeferMidMatch, CKTDeferMidMatch)
    QX_RSP(onRspTraderInsertRFQ, CKTRFQ)
    QX_NTY(onPriNtyRFQToMM, CKTRFQMM)
    QX_RSP(onRspTraderInsertRFQOrders, CKTRFQOrder)
    QX_PRI(onPriRspTraderInsertRFQOrders, CKTRFQOrder)
    QX_NTY(onPriNtyTraderRFQConfirmation, CKTRFQOrder)
    QX_RSP(onRspZCESpdApply, CKTSpdApply)
    QX_PRI(onPriRspZCESpdApply, CKTSpdApply)
    QX_RSP(onRspQryZCESpdApply, CKTQryRspSpdApply)
    QX_RSP(onRspTraderQryRFQOrder, CKTRFQOrder)
    QX_RSP(onRspTraderCancelRRFQOrders, CKTRFQOrder)
    QX_PRI(onPriRspTraderCancelRRFQOrders, CKTRFQOrder)
    QX_RSP(onRspCombPositionLegDetail, CKTCombPositionLegDetail)
};

#undef QX_RSP
#undef QX_PRI
#undef QX_NTY
#undef QX_NTY_ID

// One implementation object for the process: its reactor is made by InitAPI and
// stopped at once, so no thread of its own runs beside the target; the connect timer
// it starts and stops per link is all it does there.
CTradeImp& Imp() {
    static CCheckingHost host;
    static CTradeImp imp;
    static const bool ready = [] {
        imp.SetFacade(&host);
        if (imp.InitAPI(false, false) != 0) std::abort();
        imp.Stop();
        return true;
    }();
    (void)ready;
    return imp;
}

int EndReason(const fuzz::TExpected& e) {
    if (e.badFrame) return EVT_BadFMPFrame;
    if (e.badPackage) return EVT_BadFTCPPackage;
    return EVT_ChannelFailed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The FTCP check prints every refusal; the fuzzer's own output goes to stderr.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    Imp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CTradeImp& imp = Imp();
    const fuzz::TExpected expected = fuzz::ExpectPackages(fuzz::StreamOf(data, size));
    g_Pass = TPass{};
    g_Pass.expected = &expected;

    CStepReactor reactor;
    reactor.SetNoWait(true);
    fuzz::TChannelLog log;
    // As a connect makes it: the control takes the channel over, the reactor watches
    // it, the implementation hears of the connect.
    auto* control = new CTrdAPIControl(&imp, &reactor, new fuzz::CFuzzChannel(false, data, size, &log));
    control->SetDump(false);
    g_Pass.ftcpPackage = control->GetFTCPProtocol()->GetOwnPackage();
    reactor.RegisterIO(control);
    imp.onConnect();

    // A pass: the read, then the timers and the events it posted. An event that ends
    // the link deletes the control.
    while (g_Pass.lost == 0) {
        ++g_Pass.read;
        control->HandleRead();
        reactor.RunOnce();
        // A frame never outgrows the control's read buffer.
        if (log.stalls > 0) std::abort();
    }
    ClosePackage();

    if (!log.destroyed || log.written != 0) std::abort();
    char reason[CTrdAPIControl::kReasonSize];
    CTrdAPIControl::FormatReason(EndReason(expected), reason, sizeof reason);
    if (std::strcmp(reason, g_Pass.reason) != 0) std::abort();
    return 0;
}
