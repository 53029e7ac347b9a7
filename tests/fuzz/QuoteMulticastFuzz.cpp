// The quote library's multicast receive pass: a CSessionControl with only the quote
// market handler on it, as the quote implementation opens one for its multicast
// group, over a datagram channel without a socket that reads as the multicast
// channel does (one whole datagram per read; a datagram longer than the read
// buffer, or one that CMultiChannel::Check refuses, is dropped and counted), driven
// as the reactor drives it. Input: datagrams, each a 2-byte big-endian length and
// that many bytes (length 0: nothing waiting this time); the end of the input is a
// socket error, the only thing that ends the link.
//
// The host makes the checks of CallbackCheck.h on each callback; only the market
// flow's notices and refusals of the whole datagrams may reach it, and nothing is
// ever sent on the group. A datagram is whole when it is FMP frames up to its end,
// each an FTCP package whose fields fill its body, as worked out from the bytes;
// every other one is dropped whole, and the drops counted are exactly those. The
// loss goes to the control's owner, once, for the socket error; the host hears
// nothing of it.

#include <algorithm>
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
#include "kernel/MultiChannel.h"
#include "kernel/Reactor.h"
#include "kquotapi/KQuotAPI.h"
#include "kquotapi/QuotImp.h"
#include "kquotapi/QuotStreams.h"
#include "session/SessionControl.h"

namespace {

static_assert(fuzz::kReasonSize == CSessionControl::kReasonSize);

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
    void OnControlLost(CSessionControl*, char* reason) override { fuzz::NoteLost(reason); }
};

CCheckingHost& Host() {
    static CCheckingHost host;
    return host;
}

// Reads the script as the multicast channel reads its socket; the end of the
// script is a socket error.
class CGroupChannel : public CChannel {
  public:
    CGroupChannel(const std::uint8_t* data, std::size_t size, fuzz::TChannelLog* log,
                  CMultiChannel::TDrops* drops)
        : CChannel(kInvalidSocket, true), m_data(data), m_size(size), m_log(log), m_drops(drops) {}
    ~CGroupChannel() override { m_log->destroyed = true; }

    int Read(int n, char* buffer) override {
        if (!IsConnected() || n <= 0) return -1;
        if (m_size - m_pos < 2) {
            m_log->ended = true;
            return -1;
        }
        const std::size_t length = std::min<std::size_t>(fuzz::Be16(m_data + m_pos), m_size - m_pos - 2);
        const std::uint8_t* bytes = m_data + m_pos + 2;
        m_pos += 2 + length;
        if (length == 0) return 0;  // nothing waiting
        std::memcpy(buffer, bytes, std::min<std::size_t>(length, static_cast<std::size_t>(n)));
        const CMultiChannel::EDrop drop = CMultiChannel::Check(buffer, static_cast<long>(length), n);
        if (drop == CMultiChannel::EDrop::None) return static_cast<int>(length);
        CMultiChannel::Count(*m_drops, drop);
        return 0;
    }
    int Write(int n, const char*) override {
        m_log->written += static_cast<std::size_t>(std::max(n, 0));
        return -1;
    }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    fuzz::TChannelLog* m_log;
    CMultiChannel::TDrops* m_drops;
};

// FMP frames up to the datagram's end, each body empty, a heartbeat, or an FTCP
// package whose fields fill it; e tells whether a frame or a package is bad.
bool IsWhole(const std::uint8_t* d, std::size_t n, const fuzz::TExpected& e) {
    if (e.badFrame || e.badPackage) return false;
    for (std::size_t at = 0; at < n;) {
        if (n - at < FMPHLEN) return false;
        const unsigned ext = d[at + 1];
        const unsigned length = fuzz::Be16(d + at + 2);
        if (n - at < FMPHLEN + ext + length) return false;
        const std::uint8_t* body = d + at + FMPHLEN + ext;
        const bool heartbeat = ext == 2 && d[at + 4] == FMPTAG_Heartbeat;
        at += FMPHLEN + ext + length;
        if (heartbeat || length == 0) continue;
        std::size_t field = FTCPHLEN;
        while (field < length) {
            if (length - field < 6) return false;
            field += 6 + fuzz::Be16(body + field + 4);
        }
        if (field != length) return false;
    }
    return true;
}

// The packages of the market flow the whole datagrams carry, and the drops of the
// others.
std::vector<fuzz::TReceived> Expect(const std::uint8_t* data, std::size_t size,
                                    CMultiChannel::TDrops& drops) {
    std::vector<fuzz::TReceived> received;
    fuzz::ForEachRead(
        data, size,
        [&](const std::uint8_t* bytes, std::size_t n) {
            if (n == 0) return;
            if (n > static_cast<std::size_t>(CFTCPControl::kReadSize)) {
                ++drops.m_nTooLong;
                return;
            }
            const fuzz::TExpected e = fuzz::ExpectPackages(std::vector<std::uint8_t>(bytes, bytes + n));
            if (!IsWhole(bytes, n, e)) {
                ++drops.m_nMalformed;
                return;
            }
            for (const fuzz::TReceived& r : e.received) {
                if (r.series == CQuotMarketHandler::kSeries) received.push_back(r);
            }
        },
        2);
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
    CMultiChannel::TDrops expectedDrops;
    const std::vector<fuzz::TReceived> expected = Expect(data, size, expectedDrops);

    CMultiCastImp imp;
    imp.SetFacade(&Host());
    CStepReactor reactor;
    reactor.SetNoWait(true);
    fuzz::TChannelLog log;
    CMultiChannel::TDrops drops;
    auto* channel = new CGroupChannel(data, size, &log, &drops);
    auto* control = new CSessionControl(static_cast<CConnectionCore*>(&imp), &reactor, channel,
                                       TFMPTimes());
    control->AddHandlers<void, void, CQuotMarketHandler>(static_cast<CQuotInterface*>(&imp));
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

    if (!log.destroyed || !log.ended || log.written != 0) std::abort();
    if (drops.m_nEmpty != 0 || drops.m_nTooLong != expectedDrops.m_nTooLong ||
        drops.m_nMalformed != expectedDrops.m_nMalformed) {
        std::abort();
    }
    char reason[CSessionControl::kReasonSize];
    CSessionControl::FormatReason(EVT_ChannelFailed, reason, sizeof reason);
    if (std::strcmp(reason, pass.reason) != 0) std::abort();
    return 0;
}
