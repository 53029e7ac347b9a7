// The express datagram reader on any bytes. FuzzOne runs the whole reader with its
// own checks; around it, the increment form may only mark members the messages
// can carry, and marks nothing without a change.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kquotapi/QuotExpressDatagram.h"
#include "kquotapi/KQuotAPIStruct.h"

namespace {

constexpr unsigned kKnownBits = QUOT_CHG_GenTime | QUOT_CHG_ContractID | QUOT_CHG_PreDay |
                                QUOT_CHG_DayPrices | QUOT_CHG_LastPrice | QUOT_CHG_MatchTotQty |
                                QUOT_CHG_Turnover | QUOT_CHG_OpenInterest | QUOT_CHG_BidPrice1 |
                                QUOT_CHG_BidQty1 | QUOT_CHG_AskPrice1 | QUOT_CHG_AskQty1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader prints a line for every unknown message type.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
    CQuotExpressDatagram::FuzzOne(d, n);
    CKTQuot quote;
    unsigned mask = 0;
    const bool read = CQuotExpressDatagram::DecodeIncrement(d, n, quote, mask);
    if (read != (n >= CQuotExpressDatagram::kHeaderSize)) std::abort();
    if ((mask & ~kKnownBits) != 0) std::abort();
    const CKTQuot untouched;
    if (mask == 0 && std::memcmp(&quote, &untouched, sizeof quote) != 0) std::abort();
    return 0;
}
