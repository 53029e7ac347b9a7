/*
 * Set replaces or erases the one map entry of a tid; Answer looks the request's tid up there and
 * sends nothing when it finds none.
 */
#include "RequestRefusals.h"

void CRequestRefusals::Set(unsigned int tid, int errCode, const std::string& gbkText) {
    if (errCode == 0)
        m_Refusals.erase(tid);
    else
        m_Refusals[tid] = {errCode, gbkText};
}

bool CRequestRefusals::Answer(CFrontConnection& c, const TReceivedPackage& p) {
    const auto found = m_Refusals.find(p.Tid());
    if (found == m_Refusals.end()) return false;
    m_Sessions.SendTableAnswer(c, p, found->second.m_nErrCode, found->second.m_Text);
    return true;
}
