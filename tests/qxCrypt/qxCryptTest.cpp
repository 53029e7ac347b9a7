/*
 * Checks the AES-128 hex encryption and its decryption from three sides: a published one-block
 * answer, the openssl command line, and a round trip back to the text. Tests reach the encryption
 * mainly through a helper that sizes the buffer from qx_GetCiphertextLen, so a wrong length shows
 * up there too. Buffers are filled with a marker byte before a call, which makes a missing
 * terminator or a stray write visible. The texts go in as C strings without a length, so they must
 * hold no zero byte.
 */
#include "qxCrypt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const unsigned char kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
// The bytes of kKey as hex digits for openssl's -K option; the two must change together or the
// comparison fails.
const char* kKeyHex = "2b7e151628aed2a6abf7158809cf4f3c";

// Gives the hex text without its terminator. The buffer has one byte more than the computed length
// and starts as '#', so a '\0' in the last place shows that the call ended its text exactly there:
// 3 bytes give 32 digits and the terminator at index 32.
std::string Encrypt(const std::string& plain) {
    std::string out(qx_GetCiphertextLen(static_cast<int>(plain.size())) + 1, '#');
    EXPECT_EQ(qx_AES_Encrypt(kKey, plain.c_str(), out.data()), 0);
    EXPECT_EQ(out.back(), '\0');
    out.pop_back();
    return out;
}

// The reference: the openssl command line over the zero-padded text.
std::string OpensslEncrypt(const std::string& plain) {
    std::string padded = plain;
    // Rounds up to whole blocks, which -nopad requires: 17 bytes become 32, while 16 stay 16 and 0
    // stay 0.
    padded.resize((plain.size() + 15) / 16 * 16, '\0');
    // The process id keeps test processes running side by side from overwriting each other's file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("qxcrypt-ref-" + std::to_string(::getpid()) + ".bin");
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // openssl reads them.
    std::ofstream(path, std::ios::binary).write(padded.data(), padded.size());
    // od's -An drops the offsets, whose digits would otherwise be collected as ciphertext, and -v
    // prints repeated rows in full instead of a '*'.
    const std::string cmd = std::string("openssl enc -aes-128-cbc -nopad -K ") + kKeyHex +
                            " -iv 00000000000000000000000000000000 -in " + path.string() +
                            " | od -An -v -tx1";
    FILE* p = popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr);
    std::string hex;
    for (int c; p != nullptr && (c = fgetc(p)) != EOF;) {
        // od prints lower-case pairs between spaces; what is kept is upper case, the form Encrypt
        // returns.
        if (std::isxdigit(c)) hex.push_back(static_cast<char>(std::toupper(c)));
    }
    if (p != nullptr) pclose(p);
    std::filesystem::remove(path);
    return hex;
}

TEST(CipherLength, RoundsTwiceTheLengthUpToABlock) {
    // 17 bytes need two blocks, 32 bytes and so 64 digits. Zero is a valid length giving 0, a
    // negative one gives -1.
    const struct { int n, len; } cases[] = {
        {0, 0}, {1, 32}, {15, 32}, {16, 32}, {17, 64}, {32, 64}, {33, 96}, {256, 512}, {-1, -1}};
    for (const auto& c : cases) EXPECT_EQ(qx_GetCiphertextLen(c.n), c.len) << c.n;
}

TEST(Encrypt, KnownAnswerOfOneBlock) {
    // First block of the AES-128 CBC example of NIST SP 800-38A; with a zero IV it is ECB.
    const char plain[] = "\x6b\xc1\xbe\xe2\x2e\x40\x9f\x96\xe9\x3d\x7e\x11\x73\x93\x17\x2a";
    EXPECT_EQ(Encrypt(plain), "3AD77BB40D7A3660A89ECAF32466EF97");
}

TEST(Encrypt, MatchesTheOpensslCommandAroundBlockSizes) {
    const std::string gbk = "\xD6\xD0\xCE\xC4\xC6\xDA\xBB\xF5";  // GBK bytes of a Chinese text
    for (size_t n : {1u, 3u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 255u, 256u}) {
        std::string plain;
        // Mixes bytes above 0x7f with letters and puts no zero byte in, so the whole length n
        // reaches the cipher: i = 0 gives 0xD6, i = 1 gives 'b'.
        for (size_t i = 0; i < n; ++i) plain.push_back(i % 3 == 0 ? gbk[i % gbk.size()] : 'a' + i % 26);
        EXPECT_EQ(Encrypt(plain), OpensslEncrypt(plain)) << "length " << n;
    }
}

TEST(Encrypt, EmptyTextGivesEmptyHex) {
    // Filled beforehand, so a '\0' in front can come only from the call.
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(qx_AES_Encrypt(kKey, "", out), 0);
    EXPECT_EQ(out[0], '\0');
}

TEST(Encrypt, OneBlockForSixteenTwoForSeventeen) {
    EXPECT_EQ(Encrypt(std::string(16, 'q')).size(), 32u);
    EXPECT_EQ(Encrypt(std::string(17, 'q')).size(), 64u);
}

TEST(RoundTrip, DecryptGivesTheTextFollowedByZeros) {
    // 128 bytes is the longest text whose 256 hex digits decrypt in one call.
    const std::string texts[] = {"abc", "", "0123456789abcdef", "0123456789abcdefg",
                                 "\xBD\xBB\xD2\xD7\xC3\xDC\xC2\xEB", std::string(128, 'z')};
    for (const auto& text : texts) {
        const std::string hex = Encrypt(text);
        // Two digits make one byte, plus one place for the terminator.
        char out[QX_AES_MAX_HEX / 2 + 1];
        std::memset(out, 'x', sizeof out);
        ASSERT_EQ(qx_AES_Decrypt(kKey, hex.c_str(), out), 0) << text;
        // Reading as a C string stops at the first zero and so drops the padding. For "abc" the 32
        // digits give 16 bytes: 3 of text, zeros at 3 to 15, the terminator at 16.
        EXPECT_EQ(std::string(out), text);
        for (size_t i = text.size(); i < hex.size() / 2; ++i) EXPECT_EQ(out[i], '\0') << i;
        EXPECT_EQ(out[hex.size() / 2], '\0');
    }
}

TEST(Decrypt, LowerCaseHexDecryptsLikeUpperCase) {
    std::string hex = Encrypt("abc");
    for (char& c : hex) c = static_cast<char>(std::tolower(c));
    char out[17];
    ASSERT_EQ(qx_AES_Decrypt(kKey, hex.c_str(), out), 0);
    EXPECT_STREQ(out, "abc");
}

TEST(Refusals, ReturnMinusOneAndWriteNothing) {
    const std::string tooLongPlain(257, 'a');
    // An even number of digits, so this row does not depend on the odd-length rule.
    const std::string tooLongHex(258, 'A');
    const std::string hex = Encrypt("abc");
    const std::string oddAfter = hex + "1";
    const std::string oddBefore = "1" + hex;
    const std::string oddShort = hex.substr(1);
    const struct {
        const char* what;
        bool encrypt;
        const unsigned char* key;
        const char* in;
        bool nullOut;
    } cases[] = {
        {"encrypt, null key", true, nullptr, "abc", false},
        {"encrypt, null text", true, kKey, nullptr, false},
        {"encrypt, null output", true, kKey, "abc", true},
        {"encrypt, 257 bytes", true, kKey, tooLongPlain.c_str(), false},
        {"decrypt, null key", false, nullptr, hex.c_str(), false},
        {"decrypt, null text", false, kKey, nullptr, false},
        {"decrypt, null output", false, kKey, hex.c_str(), true},
        {"decrypt, 258 digits", false, kKey, tooLongHex.c_str(), false},
        {"decrypt, not a hex digit", false, kKey, "3AD77BB40D7A3660A89ECAF32466EFZ7", false},
        {"decrypt, part of a block", false, kKey, "3AD77BB40D7A3660", false},
        // an odd number of digits is no whole number of bytes
        {"decrypt, 33 digits, one behind", false, kKey, oddAfter.c_str(), false},
        {"decrypt, 33 digits, one in front", false, kKey, oddBefore.c_str(), false},
        {"decrypt, 31 digits", false, kKey, oddShort.c_str(), false},
        {"decrypt, 1 digit", false, kKey, "7", false},
    };
    for (const auto& c : cases) {
        // Larger than the 545 bytes that 257 characters would need as ciphertext with terminator,
        // so even such a write would land inside the compared buffer.
        char out[600];
        std::memset(out, '#', sizeof out);
        char* o = c.nullOut ? nullptr : out;
        const int r = c.encrypt ? qx_AES_Encrypt(c.key, c.in, o) : qx_AES_Decrypt(c.key, c.in, o);
        EXPECT_EQ(r, -1) << c.what;
        EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '#')) << c.what;
    }
}

TEST(Limits, LongestInputsAreAccepted) {
    const std::string hex = Encrypt(std::string(256, 'k'));
    ASSERT_EQ(hex.size(), 512u);
    // The longest hex text a decryption takes is 256 digits: the first 128 bytes.
    char out[129];
    // 256 digits end on a block border, and CBC decrypts a block from itself and the one before
    // it, so the cut-off rest is not needed.
    ASSERT_EQ(qx_AES_Decrypt(kKey, hex.substr(0, 256).c_str(), out), 0);
    EXPECT_EQ(std::string(out), std::string(128, 'k'));
}

}  // namespace
