// A whole receive pass of the trading library through its real control: a
// CSessionControl with its FMP and FTCP layers and its three stream handlers, over
// a channel without a socket that hands out the input, driven as the reactor
// drives it (the control's read handler, then the pass's timers and events), with
// a CTradeImp and a checking host behind it. Input: reads, each a length byte and
// that many bytes (length 0: nothing waiting this time); the end of the input is
// the peer closing, so every input ends the link.
//
// The host makes the checks of CallbackCheck.h on each callback, among them that
// every list reply an opening package began ends with exactly one isLast. The link is
// reported lost exactly once, for the reason the bytes give, and nothing reaches
// the host after that; the control, which the kernel deletes, takes the channel
// with it, and a receive pass sends nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CallbackCheck.h"
#include "FuzzChannel.h"
#include "FuzzStream.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPProtocol.h"
#include "kernel/Reactor.h"
#include "ktapi/KTAPI.h"
#include "ktapi/TradeCallbacks.h"
#include "ktapi/TradeImp.h"
#include "session/SessionControl.h"
#include "ktapi/TradeStreams.h"

namespace {

static_assert(fuzz::kReasonSize == CSessionControl::kReasonSize);

// A reactor whose passes the target runs itself, without a thread.
class CStepReactor : public CReactor {
  public:
    using CReactor::RunOnce;
};

using fuzz::CheckNotice;
using fuzz::CheckReply;
using fuzz::CheckRequest;
using fuzz::EnterCallback;

#define QX_RSP(name, Record)                                                              \
    int name(int requestId, CKTRspMsg* rspMsg, Record* record, bool isFirst, bool isLast) \
        override {                                                                        \
        EnterCallback();                                                                  \
        CheckRequest(requestId);                                                          \
        CheckReply(rspMsg, record, isFirst, isLast);                                      \
        return 0;                                                                         \
    }
#define QX_PRI(name, Record)                                                          \
    int name(CKTRspMsg* rspMsg, Record* record, bool isFirst, bool isLast) override { \
        EnterCallback();                                                              \
        CheckReply(rspMsg, record, isFirst, isLast);                                  \
        return 0;                                                                     \
    }
#define QX_NTY(name, Record)                                       \
    int name(Record* record, bool isFirst, bool isLast) override { \
        EnterCallback();                                           \
        CheckNotice(record, isFirst, isLast);                      \
        return 0;                                                  \
    }
#define QX_NTY_ID(name, Record)                                                   \
    int name(int requestId, Record* record, bool isFirst, bool isLast) override { \
        EnterCallback();                                                          \
        CheckRequest(requestId);                                                  \
        CheckNotice(record, isFirst, isLast);                                     \
        return 0;                                                                 \
    }

class CCheckingHost : public CKTAPI {
  public:
    void onConnect() override {
        fuzz::TPass& pass = fuzz::Pass();
        if (pass.connected || pass.lost != 0) std::abort();
        pass.connected = true;
    }
    void onChannelLost(char* reason) override { fuzz::NoteLost(reason); }
    int onInvalidPackage(unsigned int tid, unsigned short series, unsigned int sequenceNo,
                         unsigned short fieldCount, unsigned short bodyLength,
                         char* body) override {
        fuzz::CheckRefusal(tid, series, sequenceNo, fieldCount, bodyLength, body);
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

    // The login answer has code of its own in the library, but the shape of a reply.
    QX_RSP(onRspTraderLogin, CKTTraderLoginRsp)
    KTAPI_TRADE_CALLBACKS(QX_RSP, QX_PRI, QX_NTY, QX_NTY_ID)
};

#undef QX_RSP
#undef QX_PRI
#undef QX_NTY
#undef QX_NTY_ID

// The stream tables' list replies: each list an 'F' package begins must end.
bool IsListReply(unsigned series, unsigned tid) {
    switch (series) {
        case CTradeDialogHandler::kSeries:
            return CTradeDialogHandler::IsListReply(tid);
        case CTradePrivateHandler::kSeries:
            return CTradePrivateHandler::IsListReply(tid);
        case CTradeMarketHandler::kSeries:
            return CTradeMarketHandler::IsListReply(tid);
        default:
            return false;
    }
}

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

    CStepReactor reactor;
    reactor.SetNoWait(true);
    fuzz::TChannelLog log;
    // As a connect makes it: the control takes the channel over, the reactor watches
    // it, the implementation hears of the connect.
    auto* control =
        CTradeImp::MakeControl(&imp, &reactor, new fuzz::CFuzzChannel(false, data, size, &log));
    control->SetDump(false);
    fuzz::StartPass(expected.received, control->GetFTCPProtocol()->GetOwnPackage(), &IsListReply);
    reactor.RegisterIO(control);
    imp.onConnect();

    // A pass: the read, then the timers and the events it posted. An event that ends
    // the link deletes the control.
    fuzz::TPass& pass = fuzz::Pass();
    while (pass.lost == 0) {
        ++pass.read;
        control->HandleRead();
        reactor.RunOnce();
        // A frame never outgrows the control's read buffer.
        if (log.stalls > 0) std::abort();
    }
    fuzz::FinishPass();

    if (!log.destroyed || log.written != 0) std::abort();
    char reason[CSessionControl::kReasonSize];
    CSessionControl::FormatReason(fuzz::EndEvent(expected), reason, sizeof reason);
    if (std::strcmp(reason, pass.reason) != 0) std::abort();
    return 0;
}
