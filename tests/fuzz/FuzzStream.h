#pragma once
// The packages a stream of FMP frames carries to the stream handlers of series 1, 3
// and 4, worked out from the bytes by the rules of the FMP and FTCP layers, apart
// from the code under test.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzUtil.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/FMPPackage.h"
#include "kernel/FTCPPackage.h"

namespace fuzz {

struct TReceived {
    unsigned series;
    std::uint32_t tid;
    std::uint32_t sequenceNo;
    char chain;
    std::vector<std::uint8_t> body;
    bool operator==(const TReceived&) const = default;
};

struct TExpected {
    std::vector<TReceived> received;
    bool badFrame = false;    // the stream ends on a frame the FMP layer refuses
    bool badPackage = false;  // ... or on a body that is no FTCP package
};

// The event that ends a link on these bytes; `ranOut` when they end with no
// bad frame or package in them.
inline int EndEvent(const TExpected& e, int ranOut = EVT_ChannelFailed) {
    if (e.badFrame) return EVT_BadFMPFrame;
    if (e.badPackage) return EVT_BadFTCPPackage;
    return ranOut;
}

inline bool IsHandledSeries(unsigned series) { return series == 1 || series == 3 || series == 4; }

inline TExpected ExpectPackages(const std::vector<std::uint8_t>& s) {
    TExpected e;
    std::size_t at = 0;
    while (s.size() - at >= FMPHLEN) {
        const std::uint8_t* f = s.data() + at;
        const unsigned ext = f[1];
        const unsigned length = Be16(f + 2);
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
        if (length < FTCPHLEN || Be16(body + 18) != length - FTCPHLEN) {
            e.badPackage = true;
            return e;
        }
        const unsigned series = Be16(body + 10);
        if (!IsHandledSeries(series)) continue;
        e.received.push_back({series, Be32(body + 5), Be32(body + 12), static_cast<char>(body[9]),
                              std::vector<std::uint8_t>(body + FTCPHLEN, body + length)});
    }
    return e;
}

}  // namespace fuzz
