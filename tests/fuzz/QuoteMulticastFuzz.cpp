// The quote library's multicast receive pass: a CTrdAPIControl with only the quote
// market handler on it, as the quote implementation opens one for its multicast
// group, over a datagram channel without a socket that reads as the multicast
// channel does (one whole datagram per read; one longer than the read buffer fails
// the read), driven as the reactor drives it. Input: datagrams, each a 2-byte
// big-endian length and that many bytes (length 0: nothing waiting this time); the
// end of the input fails the next read, so every input ends the link.
//
// The host makes the checks of CallbackCheck.h on each callback; only the market
// flow's notices and refusals may reach it, and nothing is ever sent on the group.
// The loss goes to the control's owner, once, for the reason the datagrams give;
// the host hears nothing of it.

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
#include "kernel/FTCPControl.h"
#include "kernel/FTCPProtocol.h"
#include "kernel/Reactor.h"
#include "kquotapi/KQuotAPI.h"
#include "kquotapi/QuotImp.h"
#include "kquotapi/QuotMarketAPIHandler.h"
#include "ktapi/TrdAPIControl.h"

namespace {

static_assert(fuzz::kReasonSize == CTrdAPIControl::kReasonSize);

class CStepReactor : public CReactor {
  public:
    using CReactor::RunOnce;
};

class CCheckingHost : public CKQuotAPI {
  public:
    void onConnect() override { std::abort(); }
    void onChannelLost(char*) override { std::abort(); }
    int onInvalidPackage(unsigned tid, unsigned short series, unsigned seqNo,
                         unsigned short fieldCount, unsigned short length, char* body) override {
        fuzz::CheckRefusal(tid, series, seqNo, fieldCount, length, body);
        return 0;
    }
    int onRspTraderLogin(int, CKTRspMsg*, CKTTraderLoginRsp*, bool, bool) override { std::abort(); }
    int onRspTraderLogout(int, CKTRspMsg*, CKTTraderLogoutRsp*, bool, bool) override {
        std::abort();
    }
    int onRspTraderPwdUpd(int, CKTRspMsg*, CKTTraderPwdUpdReq*, bool, bool) override {
        std::abort();
    }
    int onNtyExchStatus(CKTMktStatus* record, bool isFirst, bool isLast) override {
        return Notice(record, isFirst, isLast);
    }
    int onQuot(CKTQuot* record, bool isFirst, bool isLast) override {
        return Notice(record, isFirst, isLast);
    }
    int onArbiQuot(CKTArbiQuot* record, bool isFirst, bool isLast) override {
        return Notice(record, isFirst, isLast);
    }
    int onDeferDeliveryQuot(CKTDeferDeliveryQuot* record, bool isFirst, bool isLast) override {
        return Notice(record, isFirst, isLast);
    }
    int onRspSubQuot(int, CKTMBLQuotReq*, CKTRspMsg*, bool, bool) override { std::abort(); }
    int onRspUnSubQuot(int, CKTMBLQuotReq*, CKTRspMsg*, bool, bool) override { std::abort(); }
    int OnRtnExpressConnect(int, const char*) override { std::abort(); }
    int OnQuotIncrement(CKTQuot*, unsigned) override { std::abort(); }

  private:
    static int Notice(const void* record, bool isFirst, bool isLast) {
        fuzz::EnterCallback();
        fuzz::CheckNotice(record, isFirst, isLast);
        return 0;
    }
};

// The quote implementation as the multicast control's owner. Its own loss step
// knows the control only when its Ready opened it on a joined group; for this one
// the step is the same: the control is forgotten, the link and the host untouched.
class CMultiCastImp : public CQuotImp {
  public:
    void OnControlLost(CTrdAPIControl*, char* reason) override { fuzz::NoteLost(reason); }
};

CCheckingHost& Host() {
    static CCheckingHost host;
    return host;
}

// The packages of the market flow the datagrams carry, up to the one that ends the
// link, and the reason it ends.
std::vector<fuzz::TReceived> Expect(const std::uint8_t* data, std::size_t size, int& reason) {
    std::vector<fuzz::TReceived> received;
    reason = 0;
    fuzz::ForEachRead(
        data, size,
        [&](const std::uint8_t* bytes, std::size_t n) {
            if (reason != 0 || n == 0) return;
            if (n > static_cast<std::size_t>(CFTCPControl::kReadSize)) {
                reason = EVT_ChannelFailed;
                return;
            }
            const fuzz::TExpected e = fuzz::ExpectPackages(std::vector<std::uint8_t>(bytes, bytes + n));
            for (const fuzz::TReceived& r : e.received) {
                if (r.series == CQuotMarketAPIHandler::kSeries) received.push_back(r);
            }
            reason = fuzz::EndEvent(e, 0);
        },
        2);
    if (reason == 0) reason = EVT_ChannelFailed;
    return received;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The FTCP check prints every refusal; the fuzzer's own output goes to stderr.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    Host();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int endReason = 0;
    const std::vector<fuzz::TReceived> expected = Expect(data, size, endReason);

    CMultiCastImp imp;
    imp.SetFacade(&Host());
    CStepReactor reactor;
    reactor.SetNoWait(true);
    fuzz::TChannelLog log;
    auto* channel = new fuzz::CFuzzChannel(true, data, size, &log, 2, fuzz::CFuzzChannel::ELong::Fail);
    auto* control = new CTrdAPIControl(static_cast<CConnectionCore*>(&imp), &reactor, channel,
                                       TFMPTimes());
    control->AddHandlers<void, void, CQuotMarketAPIHandler>(static_cast<CQuotInterface*>(&imp));
    control->SetDump(false);
    fuzz::StartPass(expected, control->GetFTCPProtocol()->GetOwnPackage());
    fuzz::TPass& pass = fuzz::Pass();
    pass.connected = true;
    reactor.RegisterIO(control);

    while (pass.lost == 0) {
        ++pass.read;
        control->HandleRead();
        reactor.RunOnce();
        if (log.stalls > 0) std::abort();
    }
    fuzz::ClosePackage();

    if (!log.destroyed || log.written != 0) std::abort();
    char reason[CTrdAPIControl::kReasonSize];
    CTrdAPIControl::FormatReason(endReason, reason, sizeof reason);
    if (std::strcmp(reason, pass.reason) != 0) std::abort();
    return 0;
}
