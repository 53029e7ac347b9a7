#pragma once
// The gold exchange's declaration business and the login control: the
// login-control request (3921 -> 3922), declaration quotes (883) on every
// trader's market flow, and trading-state notices (179) on every trader's
// private flow. Declaration orders themselves (hedge flag '4' or '5', no
// price) go through the order desk and rest until cancelled. Runs under the
// loop's mutex.

#include <string>
#include <vector>

#include "Book.h"
#include "FrontConnection.h"
#include "FrontSessions.h"
#include "ReceivedPackage.h"

struct CKTDeferDeliveryQuot;
struct CKTLoginCommand;

class CDeclarationDesk {
  public:
    CDeclarationDesk(CFrontSessions& sessions, CBook& book);

    // The trader named must be of the book and the password his, else 1002;
    // the echoed record has its password blanked. Every command is kept.
    void OnLoginCommand(CFrontConnection& c, const TReceivedPackage& p);
    void PushDeferQuote(const CKTDeferDeliveryQuot& quote);
    // The contract's trading state (the exchange's status code) as a notice.
    // False when the book has no such contract.
    bool SetContractState(const std::string& contractId, char status);

  private:
    CFrontSessions& m_Sessions;
    CBook& m_Book;
};
