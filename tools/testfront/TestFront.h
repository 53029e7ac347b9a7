#pragma once
// The loopback trading front: accepts any number of clients on its own
// thread and answers them from a book. Tests start it in-process; the
// program qxTestFront runs it as a process. It routes each package to the
// room that answers it: the loop (listener and thread), the sessions and
// login, the order desk (with the account book of positions and funds), the
// book answers, the quote desk and the fault switches; each room knows only
// the rooms below it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AccountBook.h"
#include "Book.h"
#include "BookAnswers.h"
#include "DayDesk.h"
#include "DeclarationDesk.h"
#include "ExpressSender.h"
#include "FaultSwitches.h"
#include "Flow.h"
#include "FrontConnection.h"
#include "FrontLoop.h"
#include "FrontOptions.h"
#include "FrontRecord.h"
#include "FrontSessions.h"
#include "FrontState.h"
#include "FrontTexts.h"
#include "Listener.h"
#include "MarketNotices.h"
#include "MatchBook.h"
#include "OrderDesk.h"
#include "OutPackage.h"
#include "QuoteDesk.h"
#include "ReceivedPackage.h"
#include "RequestRefusals.h"

class CTestFront {
  public:
    explicit CTestFront(CBook book, TTestFrontOptions options = {});
    ~CTestFront();
    CTestFront(const CTestFront&) = delete;
    CTestFront& operator=(const CTestFront&) = delete;

    // Makes the book again from the options' saved book file, before Start: the orders,
    // trades, positions, funds, flows and the day go on where the file left them.
    bool Restore(std::string* error = nullptr);
    // Listens (port 0: a free one) and starts the front's thread; with a saved book file,
    // writes it whole, and with a day, starts its clock (where Restore left it).
    bool Start(int port, std::string* error = nullptr);
    // Closes every connection and the listener and joins the thread; the record gets its
    // stop and the book's trades, positions and funds.
    void Stop();
    // Called on the front's thread for each event of the day as it is recorded.
    void SetDayHook(CDayDesk::THook hook);
    // The moment of the day the front last played (ms after 21:00 of the eve).
    int64_t GetDayMs() const;
    int GetPort() const;

    // Every package received so far, in arrival order.
    std::vector<TReceivedPackage> GetReceived() const;
    // Waits until `done` holds for the received packages or the limit passes.
    bool WaitForReceived(const std::function<bool(const std::vector<TReceivedPackage>&)>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Waits until `count` packages of `tid` have been received and handled: a Ready, say,
    // after which the front sends that session its quotes.
    bool WaitForHandled(unsigned int tid, std::size_t count,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    void ClearReceived();
    int GetHeartbeatsReceived() const;
    int GetConnectionCount() const;  // open now
    int GetAcceptedCount() const;    // accepted since start
    // Called on the front's thread for each package received (the program's log).
    void SetReceiveHook(std::function<void(const TReceivedPackage&)> hook);

    // Book changes while running.
    void SetTradingDay(const std::string& day);
    void SetLoginRefusal(const std::string& trader, int errCode, const std::string& gbkText);
    // Moves an instrument's price: queued orders it crosses trade at their
    // limit, and every trader's market flow gets a quote.
    void SetPrice(const std::string& contractId, double price);
    // The next trade fills at most n lots (a partial fill); the rest of its
    // order stays queued (status '4') and can be cancelled or trade later.
    void SetNextFillQty(int n);
    // The contract's next `count` orders are refused with errCode (dialog and private answer
    // 82 with the code and the text, no notice), or its next `count` cancels (answer 114 with
    // the code; the order keeps resting). An empty text is the front's usual one; count 0
    // lifts the refusal.
    void RefuseOrders(const std::string& contractId, int count, int errCode, const std::string& gbkText = {});
    void RefuseCancels(const std::string& contractId, int count, int errCode, const std::string& gbkText = {});
    // The contract's next orders, one quantity each in turn: at most that many lots trade
    // when the order comes in at a crossing price (the rest stays queued), 0 leaves it
    // resting until a later price crosses it. An empty list lifts the script.
    void ScriptFills(const std::string& contractId, const std::vector<int>& quantities);
    // Pushes the record whole, as given, as a quote (tid 579) on every trader's
    // market flow (sessions get it when they subscribed its ContractID or never
    // subscribed) and to the multicast group. The book's price does not move.
    void PushQuote(const CKTQuot& quote);
    // The same for several records; what they add up to goes out in one write.
    void PushQuotes(const CKTQuot* quotes, size_t count);
    // One step of the demo walk: every book instrument with a price and a tick
    // moves by up to two ticks, staying near its starting price and above 0;
    // its quote is pushed as SetPrice does.
    void StepPriceWalk();
    // A walk step every `interval` on the front's thread; 0 stops it.
    void SetPriceWalk(std::chrono::milliseconds interval);
    // From now on each quote SetPrice pushes also goes, as one datagram holding its
    // frame, to the multicast group:port out of 127.0.0.1. False when the socket
    // cannot be set up.
    bool SetMultiCast(const std::string& group, int port);
    // The gold exchange's declarations: a declaration quote (883) on every
    // trader's market flow, and a contract's trading state (179, the
    // exchange's status code, e.g. '7' delivery or '9' neutral declarations)
    // on every trader's private flow; false for a contract not in the book.
    void PushDeferQuote(const CKTDeferDeliveryQuot& quote);
    bool SetContractState(const std::string& contractId, char status);
    // The exchanges' notices on every trader's private flow: a contract's status change
    // (163; false for a contract not in the book) and a request for quote to the market
    // makers (8003, the record as given).
    bool PushContractStatus(const std::string& contractId, char status);
    void PushRFQNotice(const CKTRFQMM& notice);
    // Last number on a trader's private (3) or market (4) flow.
    int GetFlowLastSeqNo(const std::string& trader, unsigned short series) const;

    // Fault switches; each acts on every open connection.
    void CloseConnections();
    void SetSilent(bool silent);  // read and record, but send nothing at all
    void RefuseConnections(std::chrono::milliseconds period);
    void SendBadExtensionFrame();                  // a frame with ExtensionLen 1
    void SendWrongContentLength();                 // a package whose ContentLength is one too many
    void SendUnknownTid(unsigned int tid = 7986);  // a dialog package of a tid no table holds
    void OmitRspMsgOnNextReply();                  // the next answer comes without its CFldRspMsg
    // The closing package of the next answer is sent as an opening ('S' as
    // 'F') or middle ('L' as 'C') one, followed by a closing 'L' package
    // without fields.
    void CloseNextAnswerEmpty();
    // From now on every request of the tid that the front answers from its package table
    // (not login, Ready, orders, cancels, quotes or the book's queries) gets that answer with
    // errCode and the text; errCode 0 lifts it.
    void SetRequestRefusal(unsigned int tid, int errCode, const std::string& gbkText);

  private:
    // The loop's handler: routes each package to its room.
    class CRouter final : public CFrontLoop::THandler {
      public:
        explicit CRouter(CTestFront& front) : m_Front(front) {}
        void OnPackage(CFrontConnection& c, const TReceivedPackage& p) override {
            m_Front.Handle(c, p);
        }
        int64_t NextDueMs() const override { return m_Front.m_Quotes.NextDueMs(); }
        void OnPass(int64_t nowMs) override {
            m_Front.m_Quotes.OnPass(nowMs);
            m_Front.m_Day.OnPass();
        }
        void BeforeWrite() override { m_Front.m_State.Save(CFrontLoop::NowMs()); }

      private:
        CTestFront& m_Front;
    };

    void Handle(CFrontConnection& c, const TReceivedPackage& p);
    void RecordResumes(const CFrontConnection& c, const TReceivedPackage& p);

    TTestFrontOptions m_Options;
    CBook m_Book;
    CMatchBook m_Matches;
    CAccountBook m_Accounts{m_Book};
    CRouter m_Router{*this};
    CFrontLoop m_Loop{m_Options, m_Router};
    CFrontSessions m_Sessions{m_Loop, m_Book, m_Matches};
    COrderDesk m_Orders{m_Sessions, m_Book, m_Matches, m_Accounts};
    CBookAnswers m_BookAnswers{m_Sessions, m_Book, m_Matches, m_Accounts};
    CQuoteDesk m_Quotes{m_Options, m_Loop, m_Sessions, m_Book, m_Orders};
    CFaultSwitches m_Faults{m_Loop, m_Sessions};
    CDeclarationDesk m_Declarations{m_Sessions, m_Book};
    CMarketNotices m_MarketNotices{m_Sessions, m_Book};
    CRequestRefusals m_Refusals{m_Sessions};
    CFrontRecord m_Record;
    CDayDesk m_Day{m_Options.m_Day, m_Loop,     m_Book,          m_Matches, m_Quotes,
                   m_Declarations,  m_MarketNotices, m_Faults, m_Record};
    CFrontState m_State{m_Book, m_Matches, m_Accounts, m_Sessions, m_Orders, m_Quotes, m_Day};
    bool m_bRestored = false;
    bool m_bRunning = false;
};
