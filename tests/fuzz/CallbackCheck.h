#pragma once
// The checks a host of the fuzz targets makes on each callback of a receive pass:
// the package being handled (the FTCP layer's own package) must be one of those the
// stream carries to a handler, in order; isFirst only on the first callback of an
// opening package and there always, isLast only on the last callback of a closing
// package and there always, the reply message exactly with isFirst, the request id
// of the package, a refusal only alone and naming its package. A list reply that
// an opening package began ends with exactly one isLast on the first closing 'L'
// package of its stream and tid, also when that package holds no record. The
// link is lost once, and nothing comes after that.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "FuzzStream.h"
#include "kernel/FTCPPackage.h"
#include "kernel/Package.h"

namespace fuzz {

constexpr std::size_t kReasonSize = 64;

// Whether a stream's table delivers a tid as a list reply; none: no list is
// followed.
using TIsListReply = bool (*)(unsigned series, unsigned tid);

struct TPass {
    const std::vector<TReceived>* expected = nullptr;
    TIsListReply isListReply = nullptr;
    // The lists begun and not yet ended, by stream and tid.
    std::vector<std::pair<unsigned, unsigned>> openLists;
    std::size_t nextExpected = 0;
    CPackage* ftcpPackage = nullptr;  // the FTCP layer's package: the one being handled
    int read = 0;                     // reads so far; a package is (read, window start)
    bool connected = false;
    int lost = 0;
    char reason[kReasonSize] = {};

    // The package of the current callbacks.
    int packageRead = -1;
    const char* packageStart = nullptr;
    TFTCPHeader header;
    int callbacks = 0;
    bool lastSeen = false;
    bool alone = false;    // a refusal or an empty reply: nothing else may follow
    bool refused = false;  // the package went to onInvalidPackage
};

inline TPass& Pass() {
    static TPass pass;
    return pass;
}

// A new pass over the packages the stream must carry to the handlers.
inline void StartPass(const std::vector<TReceived>& expected, CPackage* ftcpPackage,
                      TIsListReply isListReply = nullptr) {
    Pass() = TPass{};
    Pass().expected = &expected;
    Pass().ftcpPackage = ftcpPackage;
    Pass().isListReply = isListReply;
}

inline bool IsOpening(char chain) { return chain == 'S' || chain == 'F'; }
inline bool IsClosing(char chain) { return chain == 'S' || chain == 'L'; }

// One package handled, with or without callbacks: an 'F' package of a list reply
// begins a list (a refused one does not), an 'S' package is a whole reply of its
// own, and the first 'L' package after the 'F' ends the list with one isLast.
inline void FollowList(unsigned series, unsigned tid, char chain, bool refused, bool lastSeen) {
    TPass& p = Pass();
    if (p.isListReply == nullptr || !p.isListReply(series, tid)) return;
    const std::pair<unsigned, unsigned> key{series, tid};
    auto open = std::find(p.openLists.begin(), p.openLists.end(), key);
    if (chain == 'L' && open != p.openLists.end() && !lastSeen) std::abort();
    if (IsClosing(chain) && open != p.openLists.end()) p.openLists.erase(open);
    if (chain == 'F' && !refused && open == p.openLists.end()) p.openLists.push_back(key);
}

// Packages handed to a handler that made no callback at all.
inline void SkipSilent(std::size_t from, std::size_t to) {
    const std::vector<TReceived>& expected = *Pass().expected;
    for (std::size_t i = from; i < to; ++i) {
        FollowList(expected[i].series, expected[i].tid, expected[i].chain, false, false);
    }
}

// The package closed by the next one or by the end: its last callback carried isLast
// exactly when it closes a chain.
inline void ClosePackage() {
    TPass& p = Pass();
    if (p.callbacks > 0 && !p.refused && p.lastSeen != IsClosing(p.header.Chain)) std::abort();
    if (p.callbacks > 0) {
        FollowList(p.header.SequenceSeries, p.header.Tid, p.header.Chain, p.refused, p.lastSeen);
    }
    p.callbacks = 0;
    p.lastSeen = false;
    p.alone = false;
    p.refused = false;
}

// Every callback starts here.
inline void EnterCallback() {
    TPass& p = Pass();
    if (!p.connected || p.lost != 0) std::abort();
    CPackage* package = p.ftcpPackage;
    if (p.packageRead == p.read && p.packageStart == package->Address()) {
        if (p.alone || p.lastSeen) std::abort();  // nothing after those
        return;
    }
    ClosePackage();
    p.packageRead = p.read;
    p.packageStart = package->Address();
    p.header = static_cast<CFTCPPackage*>(package)->GetFTCPHeader();
    const TFTCPHeader& h = p.header;
    const auto* body = reinterpret_cast<const std::uint8_t*>(package->Address());
    const TReceived seen{h.SequenceSeries, h.Tid, static_cast<std::uint32_t>(h.SequenceNo), h.Chain,
                         std::vector<std::uint8_t>(body, body + package->Length())};
    std::size_t i = p.nextExpected;
    while (i < p.expected->size() && !((*p.expected)[i] == seen)) ++i;
    if (i == p.expected->size()) std::abort();
    SkipSilent(p.nextExpected, i);
    p.nextExpected = i + 1;
}

// The end of the pass: the last package closed, and the packages after it, which
// made no callback, followed.
inline void FinishPass() {
    ClosePackage();
    SkipSilent(Pass().nextExpected, Pass().expected->size());
}

inline void CheckFlags(bool isFirst, bool isLast) {
    TPass& p = Pass();
    if (isFirst != (p.callbacks == 0 && IsOpening(p.header.Chain))) std::abort();
    if (isLast && !IsClosing(p.header.Chain)) std::abort();
    ++p.callbacks;
    p.lastSeen = isLast;
}

inline void CheckRequest(int requestId) {
    if (requestId != Pass().header.URequestID) std::abort();
}

// A notice: one record, always there.
inline void CheckNotice(const void* record, bool isFirst, bool isLast) {
    if (record == nullptr) std::abort();
    CheckFlags(isFirst, isLast);
}

// A reply: the message exactly with isFirst; no record only in a reply that holds
// none, which then is the package's only callback: an opening package (with the
// message), or a closing 'L' package (with isLast).
inline void CheckReply(const void* rspMsg, const void* record, bool isFirst, bool isLast) {
    if ((rspMsg != nullptr) != isFirst) std::abort();
    const bool only = Pass().callbacks == 0;
    CheckFlags(isFirst, isLast);
    if (record == nullptr) {
        const bool emptyClose = isLast && Pass().header.Chain == 'L';
        if (!only || !(isFirst || emptyClose)) std::abort();
        Pass().alone = true;
    }
}

// A refusal: alone in its package, naming it, with the body as the stream holds it.
inline void CheckRefusal(unsigned tid, unsigned short series, unsigned sequenceNo,
                         unsigned short fieldCount, unsigned short bodyLength, const char* body) {
    EnterCallback();
    TPass& p = Pass();
    if (p.callbacks != 0) std::abort();
    ++p.callbacks;
    p.alone = true;
    p.refused = true;
    const TFTCPHeader& h = p.header;
    if (tid != h.Tid || series != h.SequenceSeries ||
        sequenceNo != static_cast<unsigned>(h.SequenceNo) || fieldCount != h.FieldCount)
        std::abort();
    const std::vector<std::uint8_t>& expected = (*p.expected)[p.nextExpected - 1].body;
    if (bodyLength != expected.size()) std::abort();
    if (bodyLength > 0 && (body == nullptr || std::memcmp(body, expected.data(), bodyLength) != 0))
        std::abort();
}

// The link ended, once, with a terminated reason.
inline void NoteLost(const char* reason) {
    TPass& p = Pass();
    if (!p.connected || ++p.lost > 1 || reason == nullptr) std::abort();
    const std::size_t length = strnlen(reason, sizeof p.reason);
    if (length == sizeof p.reason) std::abort();
    std::memcpy(p.reason, reason, length);
}

}  // namespace fuzz
