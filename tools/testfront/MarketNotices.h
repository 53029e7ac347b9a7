#pragma once
// The exchanges' notices the front passes on to every trader's private flow: a contract's
// status change (163) and a request for quote to the market makers (8003). Runs under the
// loop's mutex.

#include <string>

#include "Book.h"
#include "FrontSessions.h"

struct CKTRFQMM;

class CMarketNotices {
  public:
    CMarketNotices(CFrontSessions& sessions, CBook& book) : m_Sessions(sessions), m_Book(book) {}

    // The contract's new status code (its exchange from the book); false for a contract not
    // in the book.
    bool PushContractStatus(const std::string& contractId, char status);
    // The notice as given.
    void PushRFQNotice(const CKTRFQMM& notice);

  private:
    CFrontSessions& m_Sessions;
    CBook& m_Book;
};
