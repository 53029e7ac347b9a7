#pragma once
// Book answers: the list replies of the queries the book and the match book
// answer (trading codes, clients, futures and option contracts, margin and
// commission rates, positions, funds, market status, the trader's orders
// and trades). Runs under the loop's mutex.

#include "AccountBook.h"
#include "Book.h"
#include "FrontConnection.h"
#include "FrontSessions.h"
#include "MatchBook.h"
#include "ReceivedPackage.h"

class CBookAnswers {
  public:
    CBookAnswers(CFrontSessions& sessions, const CBook& book, const CMatchBook& matches,
                 CAccountBook& accounts);

    // Answers the query; false when the package is no query of the book.
    bool OnQuery(CFrontConnection& c, const TReceivedPackage& p);

  private:
    CFrontSessions& m_Sessions;
    const CBook& m_Book;
    const CMatchBook& m_Matches;
    CAccountBook& m_Accounts;
};
