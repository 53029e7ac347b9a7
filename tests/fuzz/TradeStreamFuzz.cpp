// The trading library's stream tables fed from bytes: the input is a run of
// FTCP packages, each as [stream byte][2-byte big-endian length][package], and
// every package that passes the header check is handed, header consumed as the
// FTCP layer does, to the dialog, private or market table. The host checks what
// reaches it: a refusal names the package it was handed, reply callbacks carry
// the reply message only with the first item, isFirst only on an opening and
// isLast only on a closing package, each at most once per package, and every
// list reply that an 'F' package began ends with exactly one isLast on the first
// 'L' package of its stream and tid.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "FuzzUtil.h"
#include "kernel/FMPPackage.h"
#include "kernel/FTCPPackage.h"
#include "ktapi/KTAPI.h"
#include "ktapi/TradeCallbacks.h"
#include "ktapi/TradeImp.h"
#include "ktapi/TradeStreams.h"

namespace {

struct TCurrent {
    TFTCPHeader m_Header;
    const char* m_pBody = nullptr;
    int m_nBodyLength = 0;
    int m_nInvalid = 0;
    int m_nFirst = 0;
    int m_nLast = 0;
} g_Current;

void CheckFlags(bool isFirst, bool isLast) {
    const char chain = g_Current.m_Header.Chain;
    const bool opening = chain == 'S' || chain == 'F';
    const bool closing = chain == 'S' || chain == 'L';
    if (isFirst && !opening) std::abort();
    if (isLast && !closing) std::abort();
    if (isFirst) ++g_Current.m_nFirst;
    if (isLast) ++g_Current.m_nLast;
}

// Delivered texts are terminated: the quote's and the exchange status's key.
void CheckTexts(const void*) {}
void CheckTexts(const CKTQuot* record) {
    if (strnlen(record->ContractID, sizeof record->ContractID) == sizeof record->ContractID)
        std::abort();
}
void CheckTexts(const CKTMktStatus* record) {
    if (strnlen(record->MktID, sizeof record->MktID) == sizeof record->MktID) std::abort();
}

void CheckReplyMessage(const CKTRspMsg* rspMsg, bool isFirst) {
    if ((rspMsg != nullptr) != isFirst) std::abort();
}

#define QX_RSP(name, Record)                                                                  \
    int name(int requestId, CKTRspMsg* rspMsg, Record*, bool isFirst, bool isLast) override { \
        if (requestId != g_Current.m_Header.URequestID) std::abort();                         \
        CheckReplyMessage(rspMsg, isFirst);                                                   \
        CheckFlags(isFirst, isLast);                                                          \
        return 0;                                                                             \
    }
#define QX_PRI(name, Record)                                                   \
    int name(CKTRspMsg* rspMsg, Record*, bool isFirst, bool isLast) override { \
        CheckReplyMessage(rspMsg, isFirst);                                    \
        CheckFlags(isFirst, isLast);                                           \
        return 0;                                                              \
    }
#define QX_NTY(name, Record)                                       \
    int name(Record* record, bool isFirst, bool isLast) override { \
        if (record == nullptr) std::abort();                       \
        CheckTexts(record);                                        \
        CheckFlags(isFirst, isLast);                               \
        return 0;                                                  \
    }
#define QX_NTY_ID(name, Record)                                                   \
    int name(int requestId, Record* record, bool isFirst, bool isLast) override { \
        if (requestId != g_Current.m_Header.URequestID) std::abort();             \
        if (record == nullptr) std::abort();                                      \
        CheckFlags(isFirst, isLast);                                              \
        return 0;                                                                 \
    }

class CFuzzHost : public CKTAPI {
  public:
    QX_RSP(onRspTraderLogin, CKTTraderLoginRsp)
    int onInvalidPackage(unsigned int tid, unsigned short series, unsigned int sequenceNo,
                         unsigned short fieldCount, unsigned short bodyLength,
                         char* body) override {
        const TFTCPHeader& h = g_Current.m_Header;
        if (tid != h.Tid || series != h.SequenceSeries ||
            sequenceNo != static_cast<unsigned int>(h.SequenceNo) || fieldCount != h.FieldCount)
            std::abort();
        if (bodyLength != g_Current.m_nBodyLength) std::abort();
        if (bodyLength > 0 &&
            (body == nullptr || std::memcmp(body, g_Current.m_pBody, bodyLength) != 0))
            std::abort();
        ++g_Current.m_nInvalid;
        return 0;
    }
    int onRspQryArbiContract(int requestId, CKTRspMsg* rspMsg, CKTArbiContract* contract,
                             CKTArbiLeg* leg, bool isFirst, bool isLast) override {
        if (requestId != g_Current.m_Header.URequestID) std::abort();
        if ((rspMsg != nullptr) != isFirst) std::abort();
        if ((contract == nullptr) != (leg == nullptr)) std::abort();
        if (contract != nullptr &&
            strnlen(contract->ArbiContractID, sizeof contract->ArbiContractID) ==
                sizeof contract->ArbiContractID)
            std::abort();
        CheckFlags(isFirst, isLast);
        return 0;
    }
    KTAPI_TRADE_CALLBACKS(QX_RSP, QX_PRI, QX_NTY, QX_NTY_ID)
};

#undef QX_RSP
#undef QX_PRI
#undef QX_NTY
#undef QX_NTY_ID

bool IsListReply(int stream, unsigned int tid) {
    switch (stream % 3) {
        case 0:
            return CTradeDialogHandler::IsListReply(tid);
        case 1:
            return CTradePrivateHandler::IsListReply(tid);
        default:
            return CTradeMarketHandler::IsListReply(tid);
    }
}

int DispatchTo(int stream, CTradeInterface* imp, CFTCPPackage* package) {
    switch (stream % 3) {
        case 0:
            return CTradeDialogHandler::Dispatch(imp, package);
        case 1:
            return CTradePrivateHandler::Dispatch(imp, package);
        default:
            return CTradeMarketHandler::Dispatch(imp, package);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The FTCP check prints every refusal; the fuzzer's own output goes to stderr.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    CFuzzHost host;
    CTradeImp imp;
    imp.SetFacade(&host);
    std::vector<std::pair<int, unsigned int>> openLists;
    std::size_t at = 0;
    while (at + 3 <= size) {
        const int stream = data[at];
        std::size_t n = fuzz::Be16(data + at + 1);
        at += 3;
        if (n > size - at) n = size - at;
        if (n > FMP_MAX_BODY) n = FMP_MAX_BODY;
        // The package in a heap block of its frame's size, as the FMP layer leaves it.
        CFTCPPackage package;
        package.AllocBuffer(static_cast<int>(n));
        if (n > 0) std::memcpy(package.Append(static_cast<int>(n)), data + at, n);
        at += n;
        if (package.ParseHeader() < 0) continue;
        if (package.Consume(FTCPHLEN) == nullptr) std::abort();
        g_Current = TCurrent{};
        g_Current.m_Header = package.GetFTCPHeader();
        g_Current.m_pBody = reinterpret_cast<const char*>(data + at - n + FTCPHLEN);
        g_Current.m_nBodyLength = static_cast<int>(n) - FTCPHLEN;
        DispatchTo(stream, &imp, &package);
        // One package opens a list at most once and closes it at most once.
        if (g_Current.m_nFirst > 1 || g_Current.m_nLast > 1) std::abort();
        // A list begun by an 'F' package ends with one isLast on the next 'L' package
        // of its stream and tid, whatever that holds; an 'S' package is a reply of
        // its own.
        const TFTCPHeader& h = g_Current.m_Header;
        if (!IsListReply(stream, h.Tid)) continue;
        const std::pair<int, unsigned int> key{stream % 3, h.Tid};
        auto begun = std::find(openLists.begin(), openLists.end(), key);
        if (h.Chain == 'L' && begun != openLists.end() && g_Current.m_nLast != 1) std::abort();
        if ((h.Chain == 'L' || h.Chain == 'S') && begun != openLists.end()) openLists.erase(begun);
        if (h.Chain == 'F' && g_Current.m_nFirst == 1 && begun == openLists.end())
            openLists.push_back(key);
    }
    return 0;
}
