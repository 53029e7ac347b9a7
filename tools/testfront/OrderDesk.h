#pragma once
// Orders and matching: order insert and cancel with their answers and
// private-flow notices, and the trades a crossing price makes. Runs under
// the loop's mutex.

#include <string>

#include "Book.h"
#include "FrontConnection.h"
#include "FrontSessions.h"
#include "MatchBook.h"
#include "ReceivedPackage.h"

class COrderDesk {
  public:
    COrderDesk(CFrontSessions& sessions, CBook& book, CMatchBook& matches);

    void OnInsertOrder(CFrontConnection& c, const TReceivedPackage& p);
    void OnCancelOrder(CFrontConnection& c, const TReceivedPackage& p);
    // Sets the front's price; queued orders it crosses trade at their limit.
    void MovePrice(TBookContract& contract, double price);

  private:
    void Trade(CMatchBook::TOrder& order, double price);
    void PutStatus(const CMatchBook::TOrder& order);

    CFrontSessions& m_Sessions;
    CBook& m_Book;
    CMatchBook& m_Matches;
    int m_nNextOrderNo = 0;
    int m_nNextMatchNo = 0;
};
