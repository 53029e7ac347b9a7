#pragma once
// Refusals by tid: while one is set, every request of that tid gets its table answer with
// the refusal's ErrCode and text instead of the front's usual answer. Runs under the loop's
// mutex.

#include <map>
#include <string>

#include "FrontConnection.h"
#include "FrontSessions.h"
#include "ReceivedPackage.h"

class CRequestRefusals {
  public:
    explicit CRequestRefusals(CFrontSessions& sessions) : m_Sessions(sessions) {}

    // errCode 0 lifts the refusal of the tid.
    void Set(unsigned int tid, int errCode, const std::string& gbkText);
    // True when the request was refused (and answered).
    bool Answer(CFrontConnection& c, const TReceivedPackage& p);

  private:
    struct TRefusal {
        int m_nErrCode;
        std::string m_Text;
    };
    CFrontSessions& m_Sessions;
    std::map<unsigned int, TRefusal> m_Refusals;
};
