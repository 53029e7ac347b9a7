// The express datagram reader on any bytes; its own checks abort on a wrong result.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kquotapi/ExpressDatagram.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader prints a line for every unknown message type.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) { return CExpressDatagram::FuzzOne(d, n); }
