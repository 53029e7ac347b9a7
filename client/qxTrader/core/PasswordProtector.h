#pragma once
// The protected form of a stored password: AES-256-GCM under a random key of this user,
// written as upper-case hexadecimal text (nonce, cipher text, tag). The key lives in a file of
// mode 0600 in the data folder, made on first use; a file that others may read is refused.

#include <string>
#include <string_view>

class CPasswordProtector {
  public:
    // The key file, relative to the data folder.
    static constexpr const char* kKeyFile = "password.key";

    explicit CPasswordProtector(std::string keyPath = kKeyFile);

    // False (logged) when no key can be had; out is then untouched.
    bool Protect(std::string_view plain, std::string& out);
    // False when the text is not a protected form made under this user's key (it is then
    // taken as the password itself); out is then untouched. Never makes a key.
    bool Unprotect(std::string_view text, std::string& out);
    // True for a text of the protected form's shape, which no password can be (longer than
    // any password): one that Unprotect refuses was made under a key that is not at hand
    // (refused, missing, another user's) and must be kept as it is.
    static bool IsProtectedForm(std::string_view text);

    // Why the key file was refused (its mode and owner), empty while it was not. Logged once.
    const std::string& KeyRefusal() const { return m_KeyRefusal; }

  private:
    // 32 key bytes; create makes and writes a key when there is none yet.
    bool LoadKey(bool create, unsigned char (&key)[32]);
    // Makes the key file once: a key another process made meanwhile wins.
    bool CreateKey();

    std::string m_KeyPath;
    std::string m_KeyRefusal;
};
