// The store's side of a password change: what was asked for is kept under the request id until
// the server answers, so that an accepted change becomes the account's password.

#include <glog/logging.h>

#include <cstring>  // explicit_bzero
#include <string>

#include "core/FixedString.h"
#include "core/SystemData.h"

void CSystemData::ForgetPendingPassword(int requestID) {
    std::lock_guard<std::mutex> lock(m_PasswordLock);
    const auto found = m_PendingPasswords.find(requestID);
    if (found == m_PendingPasswords.end()) return;
    explicit_bzero(found->second.NewPassword, sizeof found->second.NewPassword);
    m_PendingPasswords.erase(found);
}

void CSystemData::OnPasswordUpdateAnswer(int requestID, int errorID) {
    bool quoteChanged = false;
    std::string quotePassword;
    {
        std::lock_guard<std::mutex> lock(m_PasswordLock);
        const auto found = m_PendingPasswords.find(requestID);
        if (found == m_PendingPasswords.end()) return;
        TPendingPassword& pending = found->second;
        if (errorID == 0) {
            if (pending.Trading) {
                CopyFixedString<40>(Password, pending.NewPassword);
            } else {
                CopyFixedString<40>(QuotePassword, pending.NewPassword);
                quoteChanged = true;
                quotePassword = pending.NewPassword;
            }
            LOG(INFO) << (pending.Trading ? "交易账户" : "行情账户") << "密码已更新";
        }
        explicit_bzero(pending.NewPassword, sizeof pending.NewPassword);
        m_PendingPasswords.erase(found);
    }
    if (quoteChanged && m_QuotePasswordChanged) m_QuotePasswordChanged(quotePassword);
    explicit_bzero(quotePassword.data(), quotePassword.size());
}
