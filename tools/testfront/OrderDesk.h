#pragma once
// Orders and matching: order insert, cancel and cancel-all with their
// answers and private-flow notices, the trades a crossing price makes, and
// the position and funds notices of what they change. Runs under the loop's
// mutex.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "AccountBook.h"
#include "Book.h"
#include "FrontConnection.h"
#include "FrontSessions.h"
#include "MatchBook.h"
#include "ReceivedPackage.h"

class COrderDesk {
  public:
    COrderDesk(CFrontSessions& sessions, CBook& book, CMatchBook& matches, CAccountBook& accounts);

    void OnInsertOrder(CFrontConnection& c, const TReceivedPackage& p);
    void OnCancelOrder(CFrontConnection& c, const TReceivedPackage& p);
    // 7985: every resting order of the session's trader (of the record's
    // exchange and trading code where it names them); no answer, notices only.
    void OnCancelAll(CFrontConnection& c, const TReceivedPackage& p);
    // 8017: a two-sided quote is taken with a system number (nothing trades), answered on the
    // dialog and on the trader's private flow; its cancel gets the generic answer.
    void OnInsertQuote(CFrontConnection& c, const TReceivedPackage& p);
    // Sets the front's price; queued orders it crosses trade at their limit.
    void MovePrice(TBookContract& contract, double price);
    // The next trade fills at most n lots; the rest of its order stays queued.
    void SetNextFillQty(int n) { m_nNextFillQty = n; }
    // The contract's next `count` orders (inserts) or cancels are refused with errCode and
    // the text (the front's usual text of that refusal when empty); count 0 lifts it.
    void RefuseOrders(const std::string& contract, int count, int errCode, const std::string& gbkText);
    void RefuseCancels(const std::string& contract, int count, int errCode, const std::string& gbkText);
    // The contract's next orders, one quantity each in turn: at most that many lots trade
    // when it is filed at a crossing price, 0 files it resting. Empty lifts the script.
    void ScriptFills(const std::string& contract, const std::vector<int>& quantities);
    // The n-th trade of the day (from 1; 0: none) is booked, but its notice (99) never goes
    // out and no query shows it: a fault planted for a soak to find.
    void SetDropTradeNotice(int n) { m_Counters.m_nDropTradeNotice = n; }

    // The numbers the desk hands out, kept with the saved book.
    struct TCounters {
        int m_nNextOrderNo = 0;
        int m_nNextMatchNo = 0;
        int m_nNextQuoteNo = 0;
        int m_nTradeCount = 0;  // trades of the day
        int m_nDropTradeNotice = 0;
    };
    TCounters& Counters() noexcept { return m_Counters; }

  private:
    // At most `most` lots (0: what SetNextFillQty asked for, else the whole rest).
    void Trade(CMatchBook::TOrder& order, double price, int most = 0);
    // The scripted quantity of the contract's next order, -1 without a script.
    int TakeScriptedFill(const std::string& contract);
    void PutStatus(const CMatchBook::TOrder& order);
    // The order's position (627) on the trader's private flow.
    void PutPosition(const CMatchBook::TOrder& order);
    // The order's funds (643) on the dialog stream of the trader's sessions.
    void SendFunds(const CMatchBook::TOrder& order);
    // The answer `tid` with the record, to the asker and on the trader's private flow.
    template <class Field>
    void AnswerTwice(CFrontConnection& c, const TReceivedPackage& p, unsigned int tid, Field& fld, int err,
                     const std::string& text);
    // Cancels a resting order: its status, what it froze, the notices.
    void Cancel(CMatchBook::TOrder& order, const std::string& byTrader);

    CFrontSessions& m_Sessions;
    CBook& m_Book;
    CMatchBook& m_Matches;
    CAccountBook& m_Accounts;
    TCounters m_Counters;
    int m_nNextFillQty = 0;  // 0: trades fill the whole rest
    struct TRefusal {
        int m_nCount = 0;
        int m_nErrCode = 0;
        std::string m_Text;
    };
    using TRefusals = std::map<std::string, TRefusal>;  // by contract
    static void SetRefusal(TRefusals& refusals, const std::string& contract, int count, int errCode,
                           const std::string& gbkText);
    // True when the contract's refusal takes this request (one fewer left).
    static bool TakeRefusal(TRefusals& refusals, const std::string& contract, int& errCode, std::string& text);
    TRefusals m_OrderRefusals;
    TRefusals m_CancelRefusals;
    std::map<std::string, std::deque<int>> m_FillScripts;  // by contract
};
