#pragma once

// Helpers for the FMP and FTCP tests: bytes written by hand as hex, frames and
// packages assembled from the wire layout (not by the kernel's own encoders), and a
// connection control that records what reached its stream handlers and why it ended.

#include <atomic>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/FTCPControl.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPProtocol.h"
#include "kernel/Package.h"
#include "kernel/Protocol.h"

namespace ftcptest {

// "01 02 0a" -> the three bytes; blanks are skipped.
inline std::string Hex(const char* text) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    int high = -1;
    for (const char* p = text; *p != '\0'; ++p) {
        const int value = nibble(*p);
        if (value < 0) continue;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<char>(high << 4 | value));
            high = -1;
        }
    }
    return bytes;
}

inline std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        if (!text.empty()) text.push_back(' ');
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 15]);
    }
    return text;
}

inline std::string Be16(unsigned value) {
    return std::string{static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}

inline std::string Be32(unsigned value) { return Be16(value >> 16) + Be16(value & 0xFFFF); }

// The heartbeat frame.
inline const std::string kHeartbeat = Hex("01 02 00 00 04 00");

// A frame of Type 1 without extension around the body.
inline std::string Frame(const std::string& body) {
    return Hex("01 00") + Be16(static_cast<unsigned>(body.size())) + body;
}

// An FTCP package: the 46-byte header with the given series and tid, ContentLength
// as given (the body length unless told otherwise), then the body.
inline std::string Package(unsigned series, unsigned tid, const std::string& body,
                           int contentLength = -1) {
    const unsigned length = contentLength < 0 ? static_cast<unsigned>(body.size())
                                              : static_cast<unsigned>(contentLength);
    std::string header;
    header += Be32(0);               // StorageSeqNo
    header += 'F';                   // Version
    header += Be32(tid);             // Tid
    header += 'S';                   // Chain
    header += Be16(series);          // SequenceSeries
    header += Be32(0);               // SequenceNo
    header += Be16(0);               // FieldCount
    header += Be16(length);          // ContentLength
    header += '0';                   // UpMarketID
    header += Be32(0);               // UpSeqNo
    header += std::string(16, ' ');  // UpClientID
    header += Be32(0);               // URequestID
    header += '\0';                  // reserved
    return header + body;
}

// A package holding bytes behind head room.
class WirePackage : public CPackage {
  public:
    explicit WirePackage(const std::string& bytes, int headRoom = 0, int tailRoom = 0) {
        NewBuffer(headRoom + static_cast<int>(bytes.size()) + tailRoom, headRoom);
        if (!bytes.empty()) {
            std::memcpy(Append(static_cast<int>(bytes.size())), bytes.data(), bytes.size());
        }
    }
    int GetDemuxId() override { return 0; }
    int ParseHeader() override { return Length(); }
    std::string Bytes() const { return std::string(Address(), static_cast<size_t>(Length())); }
};

// What a stream handler received.
struct TSeen {
    unsigned series;
    unsigned tid;
    std::string body;
    bool operator==(const TSeen& other) const {
        return series == other.series && tid == other.tid && body == other.body;
    }
};

inline void PrintTo(const TSeen& seen, std::ostream* os) {
    *os << "{series " << seen.series << ", tid " << seen.tid << ", body " << ToHex(seen.body)
        << "}";
}

// Outlives the control, which destroys itself when the link ends.
struct TLinkRecord {
    std::mutex mutex;
    std::vector<int> reasons;
    std::vector<TSeen> packages;
    std::atomic<bool> destroyed{false};

    std::vector<int> Reasons() {
        std::lock_guard<std::mutex> lock(mutex);
        return reasons;
    }
    std::vector<TSeen> Packages() {
        std::lock_guard<std::mutex> lock(mutex);
        return packages;
    }
};

// Stands where a stream handler stands: records every package of its series.
class StreamRecorder : public CProtocol {
  public:
    StreamRecorder(CReactor* reactor, CProtocol* ftcp, int series, TLinkRecord* record)
        : CProtocol(reactor, ftcp, series, 0, nullptr), m_record(record) {}
    int Receive(CPackage* package) override {
        auto* ftcp = static_cast<CFTCPPackage*>(package);
        std::lock_guard<std::mutex> lock(m_record->mutex);
        m_record->packages.push_back(
            TSeen{ftcp->GetFTCPHeader().SequenceSeries, ftcp->GetFTCPHeader().Tid,
                  std::string(package->Address(), static_cast<size_t>(package->Length()))});
        return 0;
    }

  private:
    TLinkRecord* m_record;
};

// A connection control with stream handlers for the dialog, private and market
// series, as the trading library has.
class RecordingFTCPControl : public CFTCPControl {
  public:
    RecordingFTCPControl(CReactor* reactor, CChannel* channel, TLinkRecord* record,
                         const TFMPTimes& times = TFMPTimes())
        : CFTCPControl(reactor, channel, times), m_record(record) {
        for (int series : {SERIES_Dialog, SERIES_Private, SERIES_Market}) {
            new StreamRecorder(reactor, m_pFTCPProtocol, series, record);
        }
    }
    ~RecordingFTCPControl() override { m_record->destroyed.store(true); }
    void OnDisconnected(int reason) override {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        m_record->reasons.push_back(reason);
    }

  private:
    TLinkRecord* m_record;
};

}  // namespace ftcptest
