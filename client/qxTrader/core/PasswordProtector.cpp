/*
 * Seals a password into hexadecimal text and opens it again. Protect and Unprotect read the key
 * from disk on each call and wipe their copy when they return, so the object itself keeps just the
 * path and the reason of a refusal. Protect lets LoadKey fall through to CreateKey when there is
 * no key file; Unprotect does not, since a new key could open nothing. Both rely on one layout: 12
 * bytes of nonce, the cipher text at the password's own length, 16 bytes of tag.
 */
#include "core/PasswordProtector.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glog/logging.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kKeyBytes = 32;
// GCM's default nonce length in OpenSSL, so neither direction sets one; another value here would
// need that call in both.
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr char kHex[] = "0123456789ABCDEF";

std::string ToHex(const unsigned char* bytes, std::size_t n) {
    std::string text;
    text.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0xF]);
    }
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Takes both letter cases. An odd length or a foreign character gives false, and out may then be
// partly filled. "4F" gives 4 << 4 | 15 = 79.
bool FromHex(std::string_view text, std::vector<unsigned char>& out) {
    if (text.size() % 2 != 0) return false;
    out.resize(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Clears a key on every way out.
struct TKeyBytes {
    unsigned char Bytes[kKeyBytes]{};
    ~TKeyBytes() { OPENSSL_cleanse(Bytes, sizeof Bytes); }
};

}  // namespace

CPasswordProtector::CPasswordProtector(std::string keyPath) : m_KeyPath(std::move(keyPath)) {}

bool CPasswordProtector::CreateKey() {
    TKeyBytes fresh;
    if (RAND_bytes(fresh.Bytes, sizeof fresh.Bytes) != 1) {
        LOG(ERROR) << "无法生成口令密钥";
        return false;
    }
    // 64 digits and a newline; LoadKey reads the digits and ignores what follows them.
    const std::string text = ToHex(fresh.Bytes, sizeof fresh.Bytes) + "\n";
    // A temporary file of this process's own (two terminals may start at once), linked into
    // place only once it is whole.
    std::string temp = m_KeyPath + ".XXXXXX";
    // The temporary name differs from the key path in its suffix alone, so both lie in one folder,
    // as a hard link needs one file system.
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    bool ok = out >= 0 && ::fchmod(out, 0600) == 0 &&
              ::write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Flushed before the link below, so that the key's name does not appear ahead of its bytes.
    if (out >= 0 && (::fsync(out) != 0 || ::close(out) != 0)) ok = false;
    // A link, not a rename: a key another process made meanwhile wins.
    if (ok && ::link(temp.c_str(), m_KeyPath.c_str()) != 0 && errno != EEXIST) ok = false;
    // After a successful link the file lives on under the key path; otherwise this removes it.
    if (out >= 0) ::unlink(temp.c_str());
    if (!ok) LOG(ERROR) << "无法写入口令密钥文件(" << m_KeyPath << ")";
    return ok;
}

bool CPasswordProtector::LoadKey(bool create, unsigned char (&key)[32]) {
    int fd = ::open(m_KeyPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT && create) {
        if (!CreateKey()) return false;
        // Opened again by name instead of using the bytes just made, because the file may hold
        // another process's key.
        fd = ::open(m_KeyPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        // A missing file is not logged: for Unprotect it is an ordinary case. A symbolic link
        // fails the open through O_NOFOLLOW and is logged here.
        if (errno != ENOENT) LOG(ERROR) << "无法读取口令密钥文件(" << m_KeyPath << ")";
        return false;
    }
    struct stat info {};
    char text[2 * kKeyBytes + 2]{};
    // Asked of the open descriptor, not of the path, so the owner and mode belong to the very file
    // that is read.
    const bool statOk = ::fstat(fd, &info) == 0;
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    // No bit for group or others may be set: 0644 & 077 is 044 and refused, 0600 & 077 is 0 and
    // passes.
    if (!statOk || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0) {
        // A folder copied with "cp -r" leaves the key readable by others: say why, once.
        if (m_KeyRefusal.empty()) {
            char why[320];
            std::snprintf(why, sizeof why,
                          "口令密钥文件(%s)不属于当前用户或权限过宽，不使用：权限%04o，属主uid %u，"
                          "当前用户uid %u（应为当前用户所有、权限0600）",
                          m_KeyPath.c_str(), static_cast<unsigned>(info.st_mode & 07777),
                          static_cast<unsigned>(info.st_uid), static_cast<unsigned>(::geteuid()));
            m_KeyRefusal = why;
            LOG(ERROR) << m_KeyRefusal;
        }
        OPENSSL_cleanse(text, sizeof text);
        return false;
    }
    std::vector<unsigned char> bytes;
    // The signed comparison matters: a failed read gives -1, which as an unsigned number would
    // pass for a long text.
    const bool ok = n >= static_cast<ssize_t>(2 * kKeyBytes) &&
                    FromHex(std::string_view(text, 2 * kKeyBytes), bytes);
    OPENSSL_cleanse(text, sizeof text);
    if (!ok) {
        LOG(ERROR) << "口令密钥文件(" << m_KeyPath << ")内容无效";
        return false;
    }
    std::memcpy(key, bytes.data(), kKeyBytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return true;
}

bool CPasswordProtector::Protect(std::string_view plain, std::string& out) {
    TKeyBytes key;
    if (!LoadKey(true, key.Bytes)) return false;
    // An 8-character password takes 12 + 8 + 16 = 36 bytes, so 72 digits of text.
    std::vector<unsigned char> blob(kNonceBytes + plain.size() + kTagBytes);
    // A new nonce for each call: GCM breaks down when one is used twice under the same key. The
    // same password therefore gives a different text each time.
    if (RAND_bytes(blob.data(), kNonceBytes) != 1) return false;
    Ctx ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    int tail = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Bytes,
                                        blob.data()) == 1;
    ok = ok && EVP_EncryptUpdate(ctx.get(), blob.data() + kNonceBytes, &n,
                                 reinterpret_cast<const unsigned char*>(plain.data()),
                                 static_cast<int>(plain.size())) == 1;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), blob.data() + kNonceBytes + n, &tail) == 1;
    // The tag exists only after the final step, and goes behind the cipher text, which is as long
    // as the password.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes,
                                   blob.data() + kNonceBytes + plain.size()) == 1;
    if (!ok) {
        LOG(ERROR) << "口令加密失败";
        return false;
    }
    out = ToHex(blob.data(), blob.size());
    return true;
}

// Looks at the shape alone and needs no key. The shortest form, of an empty password, has 2 * (12
// + 16) = 56 digits.
bool CPasswordProtector::IsProtectedForm(std::string_view text) {
    std::vector<unsigned char> blob;
    return text.size() >= 2 * (kNonceBytes + kTagBytes) && FromHex(text, blob);
}

bool CPasswordProtector::Unprotect(std::string_view text, std::string& out) {
    std::vector<unsigned char> blob;
    if (text.size() < 2 * (kNonceBytes + kTagBytes) || !FromHex(text, blob)) return false;
    TKeyBytes key;
    if (!LoadKey(false, key.Bytes)) return false;
    // Cannot wrap below zero, as the size test above leaves at least 28 bytes.
    const std::size_t length = blob.size() - kNonceBytes - kTagBytes;
    std::string plain(length, '\0');
    Ctx ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    int tail = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Bytes,
                                        blob.data()) == 1;
    ok = ok && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n,
                                 blob.data() + kNonceBytes, static_cast<int>(length)) == 1;
    // Must come before the final step, which compares this tag with the one it computes.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes,
                                   blob.data() + kNonceBytes + length) == 1;
    // The tag is checked here: a wrong key or a changed text fails.
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + n,
                                   &tail) == 1;
    if (!ok) {
        // Decrypted bytes are already in the buffer before the tag is checked; they are wiped and
        // do not reach the caller.
        OPENSSL_cleanse(plain.data(), plain.size());
        return false;
    }
    out = std::move(plain);
    return true;
}
