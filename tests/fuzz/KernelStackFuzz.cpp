// A whole receive pass of the kernel layers as a connection stacks them: channel
// layer, FMP, FTCP and package handlers on series 1, 3 and 4, over a channel
// without a socket that hands out the input. Input: reads, each a length byte and
// that many bytes (length 0: nothing waiting this time).
//
// The packages that reach the handlers, and whether the pass ends on a bad frame
// or a bad package, are worked out again from the bytes and must agree exactly.
// The handler of series 3 keeps a flow position in a flow file; after the pass it
// must be the header of the last package it handled that carried a position.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzUtil.h"
#include "kernel/Channel.h"
#include "kernel/ChannelProtocol.h"
#include "kernel/ExtFTCPFieldIterator.h"
#include "kernel/FMPPackage.h"
#include "kernel/FMPProtocol.h"
#include "kernel/FTCPControl.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPPackageHandler.h"
#include "kernel/FTCPProtocol.h"
#include "kernel/SyncFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class FuzzChannel : public CChannel {
  public:
    FuzzChannel(const std::uint8_t* data, std::size_t size)
        : CChannel(kInvalidSocket, false), m_data(data), m_size(size) {}

    int Read(int n, char* buffer) override {
        if (!IsConnected()) return -1;
        if (m_left == 0) {
            if (m_pos >= m_size) return End();  // the peer closed
            m_left = m_data[m_pos++];
            if (m_left == 0) return 0;  // nothing waiting this time
        }
        m_left = std::min<std::size_t>(m_left, m_size - m_pos);
        if (m_left == 0) return End();
        // A stream whose buffer has no room left can never go on.
        if (n <= 0) std::abort();
        const std::size_t count = std::min<std::size_t>(m_left, static_cast<std::size_t>(n));
        std::memcpy(buffer, m_data + m_pos, count);
        m_pos += count;
        m_left -= count;
        return static_cast<int>(count);
    }
    int Write(int n, const char*) override { return n; }
    bool Ended() const { return m_ended; }

  private:
    int End() {
        m_ended = true;
        return -1;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::size_t m_left = 0;
    bool m_ended = false;
};

class FuzzFMP : public CFMPProtocol {
  public:
    using CFMPProtocol::CFMPProtocol;
    int OnBadPackage(CPackage* lower) override {
        m_bad = true;
        return CFMPProtocol::OnBadPackage(lower);
    }
    bool m_bad = false;
};

class FuzzFTCP : public CFTCPProtocol {
  public:
    using CFTCPProtocol::CFTCPProtocol;
    int OnBadPackage(CPackage* lower) override {
        m_bad = true;
        return CFTCPProtocol::OnBadPackage(lower);
    }
    bool m_bad = false;
};

struct TReceived {
    unsigned series;
    std::uint32_t tid;
    std::uint32_t sequenceNo;
    char chain;
    Bytes body;
    bool operator==(const TReceived&) const = default;
};

// Takes every package, walks and decodes its fields as a stream handler does, and
// refuses those with an odd Tid.
class Handler : public CFTCPPackageHandler {
  public:
    Handler(CProtocol* ftcp, unsigned short series, std::vector<TReceived>& received)
        : CFTCPPackageHandler(nullptr, ftcp, series), m_received(received) {}
    int HandlePackage(CFTCPPackage* package) override {
        const TFTCPHeader& h = package->GetFTCPHeader();
        if (h.SequenceSeries != GetSeriesId()) std::abort();
        const auto* start = reinterpret_cast<const std::uint8_t*>(package->Address());
        m_received.push_back({h.SequenceSeries, h.Tid, static_cast<std::uint32_t>(h.SequenceNo),
                              h.Chain, Bytes(start, start + package->Length())});
        CExtFTCPFieldIterator* it = package->GetFieldIterator();
        for (it->First(); it->IsValid(); it->Next()) {
            const TFieldDesc* desc = fuzz::FieldDescOf(it->CurrentFid());
            if (desc == nullptr) continue;
            std::vector<char> record(static_cast<std::size_t>(std::max(fuzz::RecordSize(*desc), 1)));
            TFieldDesc::StreamToStruct(desc, record.data(), it->CurrentData(), it->CurrentLength());
        }
        return h.Tid & 1 ? -1 : 0;
    }

  private:
    std::vector<TReceived>& m_received;
};

struct TExpected {
    std::vector<TReceived> received;
    bool badFrame = false;
    bool badPackage = false;
};

bool IsHandled(unsigned series) { return series == 1 || series == 3 || series == 4; }

// The frames and packages of the whole stream, by the rules of both layers.
TExpected Expect(const Bytes& s) {
    TExpected e;
    std::size_t at = 0;
    while (s.size() - at >= FMPHLEN) {
        const std::uint8_t* f = s.data() + at;
        const unsigned ext = f[1];
        const unsigned length = fuzz::Be16(f + 2);
        if (length > FMP_MAX_BODY || ext == 1 || ext > FMP_MAX_EXTENSION) {
            e.badFrame = true;
            return e;
        }
        const std::size_t frame = FMPHLEN + ext + length;
        if (s.size() - at < frame) return e;
        const unsigned tag = ext >= 2 ? f[4] : 0;
        const unsigned tagLength = ext >= 2 ? f[5] : 0;
        if ((tag == 1 || tag == 5) && tagLength != 0 && (tagLength != 4 || ext < 6)) {
            e.badFrame = true;
            return e;
        }
        at += frame;
        if (ext == 2 && tag == FMPTAG_Heartbeat) continue;
        if (length == 0) continue;  // an empty body carries no package
        const std::uint8_t* body = f + FMPHLEN + ext;
        if (length < FTCPHLEN || fuzz::Be16(body + 18) != length - FTCPHLEN) {
            e.badPackage = true;
            return e;
        }
        const unsigned series = fuzz::Be16(body + 10);
        if (!IsHandled(series)) continue;
        e.received.push_back({series, fuzz::Be32(body + 5), fuzz::Be32(body + 12),
                              static_cast<char>(body[9]), Bytes(body + FTCPHLEN, body + length)});
    }
    return e;
}

Bytes StreamOf(const std::uint8_t* data, std::size_t size) {
    Bytes stream;
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t want = data[pos++];
        const std::size_t n = std::min(want, size - pos);
        stream.insert(stream.end(), data + pos, data + pos + n);
        pos += n;
    }
    return stream;
}

const std::string& FlowFile() {
    static const std::string path = fuzz::TempFolder() + "/fuzz_flow3.con";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The FTCP check prints every refusal; the fuzzer's own output goes to stderr.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<TReceived> received;
    FuzzChannel channel(data, size);
    auto* bottom = new CChannelProtocol(nullptr, &channel, CFTCPControl::kReadSize);
    auto* fmp = new FuzzFMP(nullptr, bottom, &channel);
    auto* ftcp = new FuzzFTCP(nullptr, fmp);
    new Handler(ftcp, SERIES_Dialog, received);
    auto* flow = new Handler(ftcp, SERIES_Private, received);
    new Handler(ftcp, SERIES_Market, received);
    flow->OpenSyncFile(FlowFile().c_str());
    TFTCPHeader position = flow->GetSyncFile()->GetHeader();

    // Until the peer closes or a bad frame or package would end the connection.
    while (!channel.Ended() && !fmp->m_bad && !ftcp->m_bad) bottom->HandleRead();

    const TExpected e = Expect(StreamOf(data, size));
    if (received != e.received || fmp->m_bad != e.badFrame || ftcp->m_bad != e.badPackage)
        std::abort();

    for (const TReceived& r : e.received) {
        if (r.series == SERIES_Private && (r.tid & 1) == 0 && r.sequenceNo != 0 &&
            (r.chain == 'S' || r.chain == 'L')) {
            position.Tid = r.tid;
            position.SequenceNo = static_cast<int>(r.sequenceNo);
            position.Chain = r.chain;
            position.SequenceSeries = SERIES_Private;
        }
    }
    const TFTCPHeader& kept = flow->GetSyncFile()->GetHeader();
    if (kept.Tid != position.Tid || kept.SequenceNo != position.SequenceNo ||
        kept.Chain != position.Chain || kept.SequenceSeries != position.SequenceSeries)
        std::abort();
    unsigned char record[CSyncFile::kRecordSize];
    CSyncFile::EncodeRecord(kept, record);
    if (std::memcmp(record, flow->GetSyncFile()->GetView(), sizeof record) != 0) std::abort();

    delete bottom;  // takes the layers above with it
    return 0;
}
