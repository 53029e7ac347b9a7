#pragma once
// Sessions and login: each trader's numbered private and market flows, the
// answers every room sends with (dialog answers, table answers, list
// replies, flow packages), and the session requests themselves: login,
// logout, password change and Ready. Runs under the loop's mutex.

#include <map>
#include <string>
#include <vector>

#include "Book.h"
#include "Flow.h"
#include "FrontConnection.h"
#include "FrontLoop.h"
#include "MatchBook.h"
#include "OutPackage.h"
#include "ReceivedPackage.h"

class CFrontSessions {
  public:
    struct TTraderFlows {
        CFlow m_Private{3};
        CFlow m_Market{4, true};  // a replay needs only each instrument's newest quote
    };

    CFrontSessions(CFrontLoop& loop, CBook& book, const CMatchBook& matches);

    // Session requests.
    void OnLogin(CFrontConnection& c, const TReceivedPackage& p);
    void OnLogout(CFrontConnection& c, const TReceivedPackage& p);
    void OnPasswordChange(CFrontConnection& c, const TReceivedPackage& p);
    void OnReady(CFrontConnection& c, const TReceivedPackage& p);

    // Answers.
    void Send(CFrontConnection& c, const COutPackage& pkg, int contentLengthError = 0);
    // A dialog package answering req: the next dialog number, its request id and market.
    COutPackage Answer(CFrontConnection& c, const TReceivedPackage& req, unsigned int tid);
    void AddRspMsg(COutPackage& pkg, int errCode, const std::string& text);
    // The answer the package table's row of tid + 1 describes (none without a row).
    void SendTableAnswer(CFrontConnection& c, const TReceivedPackage& req, int errCode,
                         const std::string& text);
    void SendGeneric(CFrontConnection& c, const TReceivedPackage& req);
    // A list reply, split over 'F', 'C' and 'L' packages when one cannot hold it.
    void SendList(CFrontConnection& c, const TReceivedPackage& req, unsigned int tid,
                  const TFieldDesc* desc, const std::vector<const void*>& records);
    // Numbers the package on the trader's flow and sends it to the sessions that follow it.
    void PutOnFlow(const std::string& trader, unsigned short series, COutPackage pkg);
    // A notice on the dialog stream of every session of the trader, each with
    // the session's next dialog number.
    void SendToTrader(const std::string& trader, const COutPackage& pkg);
    // Writes nothing while held (a stalled link that stays open): dialog answers wait in the
    // connections, flow packages on their flows; the release sends what each session missed.
    void HoldWrites(bool hold);

    // The next dialog answer comes without its CFldRspMsg.
    void OmitRspMsgOnNextReply() noexcept { m_bOmitRspMsg = true; }
    // The next dialog answer's closing package goes out as 'F' (for 'S') or
    // 'C' (for 'L'), followed by an empty closing 'L' package.
    void CloseNextAnswerEmpty() noexcept { m_bCloseEmpty = true; }

    std::map<std::string, TTraderFlows>& Flows() noexcept { return m_Flows; }
    int GetFlowLastSeqNo(const std::string& trader, unsigned short series) const;

  private:
    void PushFlows(CFrontConnection& c);

    CFrontLoop& m_Loop;
    CBook& m_Book;
    const CMatchBook& m_Matches;
    std::map<std::string, TTraderFlows> m_Flows;
    bool m_bOmitRspMsg = false;
    bool m_bCloseEmpty = false;
};
