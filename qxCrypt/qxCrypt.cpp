/*
 * Converts text to hex ciphertext and back through one shared AES-CBC helper. Both directions
 * check their arguments, work in fixed stack buffers and touch the caller's buffer only after the
 * cipher has succeeded, so a failure leaves it unwritten. Padding is done here with zero bytes,
 * not by OpenSSL.
 */
#include "qxCrypt.h"

#include <openssl/evp.h>

#include <cstring>

namespace {

constexpr int kBlock = 16;

// One CBC pass over whole blocks with an all-zero IV and no padding of OpenSSL's own.
bool AesCbc(const unsigned char* key, bool encrypt, const unsigned char* in, int len,
            unsigned char* out) {
    static const unsigned char iv[kBlock] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) return false;
    int n1 = 0;
    int n2 = 0;
    // The chain stops at the first failing call. Empty input skips the update and must yield 0
    // bytes; otherwise the output must be as long as the input.
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              (len == 0 || EVP_CipherUpdate(ctx, out, &n1, in, len) == 1) &&
              EVP_CipherFinal_ex(ctx, out + n1, &n2) == 1 && n1 + n2 == len;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

extern "C" {

int qx_GetCiphertextLen(int n) {
    if (n < 0) return -1;
    // A whole number of blocks gets no extra block: 16 gives 32 digits, 17 gives (17 / 16) * 32 +
    // 32 = 64, and 0 gives 0.
    if (n % kBlock == 0) return 2 * n;
    return (n / kBlock) * 32 + 32;
}

int qx_AES_Encrypt(const unsigned char* key, const char* plain, char* out) {
    if (key == nullptr || plain == nullptr || out == nullptr) return -1;
    // Bounded scan: a text that does not end within the limit is refused unread beyond it.
    const size_t textLen = strnlen(plain, QX_AES_MAX_PLAIN + 1);
    if (textLen > QX_AES_MAX_PLAIN) return -1;
    // Rounds up to whole blocks: 5 becomes 16, 16 stays 16. The zeroed array below supplies the
    // padding.
    const int len = static_cast<int>((textLen + kBlock - 1) / kBlock * kBlock);

    unsigned char data[QX_AES_MAX_PLAIN] = {};
    std::memcpy(data, plain, textLen);
    unsigned char cipher[QX_AES_MAX_PLAIN];
    if (!AesCbc(key, true, data, len, cipher)) return -1;

    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < len; ++i) {
        out[2 * i] = digits[cipher[i] >> 4];
        out[2 * i + 1] = digits[cipher[i] & 0x0F];
    }
    out[2 * len] = '\0';
    return 0;
}

int qx_AES_Decrypt(const unsigned char* key, const char* hex, char* out) {
    if (key == nullptr || hex == nullptr || out == nullptr) return -1;
    const size_t hexLen = strnlen(hex, QX_AES_MAX_HEX + 1);
    if (hexLen > QX_AES_MAX_HEX) return -1;

    // An odd number of digits is no whole number of bytes: a cut or damaged text.
    if (hexLen % 2 != 0) return -1;
    unsigned char data[QX_AES_MAX_HEX / 2] = {};
    for (size_t i = 0; i < hexLen; ++i) {
        const int v = HexValue(hex[i]);
        if (v < 0) return -1;
        // The even digit fills the high half and the odd one the low half: "4A" gives 0x40, then
        // 0x4A.
        data[i / 2] |= static_cast<unsigned char>(i % 2 == 0 ? v << 4 : v);
    }
    const int len = static_cast<int>(hexLen / 2);
    if (len % kBlock != 0) return -1;

    unsigned char plain[QX_AES_MAX_HEX / 2];
    if (!AesCbc(key, false, data, len, plain)) return -1;
    // The zero padding is copied too, so a reader that stops at the first zero byte sees the text
    // without it.
    std::memcpy(out, plain, len);
    out[len] = '\0';
    return 0;
}

}  // extern "C"
