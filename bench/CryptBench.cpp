/*
 * Times an AES round trip on texts of 16 and 64 characters; the hex text that encryption writes is
 * what decryption reads.
 */
#include "qxCrypt.h"

#include <benchmark/benchmark.h>

#include <string>

// A password-sized text through encrypt and decrypt.
static void BM_EncryptDecrypt(benchmark::State& state) {
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string plain(static_cast<size_t>(state.range(0)), 'p');
    // Two hex digits for each byte, plus the terminator.
    char hex[QX_AES_MAX_PLAIN * 2 + 1];
    char out[QX_AES_MAX_HEX / 2 + 1];
    for (auto _ : state) {
        qx_AES_Encrypt(key, plain.c_str(), hex);
        qx_AES_Decrypt(key, hex, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_EncryptDecrypt)->Arg(16)->Arg(64);
