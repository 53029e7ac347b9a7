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

#include "FuzzChannel.h"
#include "FuzzStream.h"
#include "FuzzUtil.h"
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
using fuzz::TReceived;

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
    fuzz::CFuzzChannel channel(false, data, size);
    auto* bottom = new CChannelProtocol(nullptr, &channel, CFTCPControl::kReadSize);
    auto* fmp = new FuzzFMP(nullptr, bottom, &channel);
    auto* ftcp = new FuzzFTCP(nullptr, fmp);
    new Handler(ftcp, SERIES_Dialog, received);
    auto* flow = new Handler(ftcp, SERIES_Private, received);
    new Handler(ftcp, SERIES_Market, received);
    flow->OpenSyncFile(FlowFile().c_str());
    TFTCPHeader position = flow->GetSyncFile()->GetHeader();

    // Until the peer closes or a bad frame or package would end the connection.
    while (!channel.Ended() && !fmp->m_bad && !ftcp->m_bad) {
        bottom->HandleRead();
        // A stream whose buffer has no room left can never go on.
        if (channel.Stalls() > 0) std::abort();
    }

    const fuzz::TExpected e = fuzz::ExpectPackages(fuzz::StreamOf(data, size));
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
