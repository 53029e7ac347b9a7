/*
 * Puts the front's rooms behind one interface for other threads and routes the packages the loop's
 * thread hands over. Public calls take the loop's mutex before they touch the book or a room, and
 * those that leave something to send then wake the loop or flush at once. Restore, if used, comes
 * before Start, which opens the record and book files before it listens; Stop ends the thread
 * before the last save. Handle runs on the loop's thread with the mutex already held: login and
 * Ready are let through first, and the rest needs a logged-in session.
 */
#include "TestFront.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"

CTestFront::CTestFront(CBook book, TTestFrontOptions options)
    : m_Options(std::move(options)), m_Book(std::move(book)) {
    FrontTexts();
    m_Orders.SetDropTradeNotice(m_Options.m_Day.m_nDropTradeNotice);
}

// Stops here, while the members the loop's thread works on are still alive.
CTestFront::~CTestFront() { Stop(); }

bool CTestFront::Restore(std::string* error) {
    std::lock_guard lock(m_Loop.Mutex());
    // This text stays the reason when no file is named, because the test below then ends before
    // Load can write its own.
    std::string why = "no saved book file given";
    // The running test comes first, so a file is never loaded over the book of a started front.
    if (m_bRunning || m_Options.m_StateFile.empty() || !m_State.Load(m_Options.m_StateFile, why)) {
        if (m_bRunning) why = "already started";
        if (error) *error = why;
        return false;
    }
    // Set again after the load, so this run's option holds whatever the load left in the order
    // desk.
    m_Orders.SetDropTradeNotice(m_Options.m_Day.m_nDropTradeNotice);
    // Start reads this to choose the recorded event and the day it begins with.
    m_bRestored = true;
    return true;
}

bool CTestFront::Start(int port, std::string* error) {
    {
        std::lock_guard lock(m_Loop.Mutex());
        std::string why;
        // A record that is already open is kept, so a second try after a failed Start does not
        // open it again.
        if (!m_Options.m_Day.m_RecordDir.empty() && !m_Record.IsOpen() &&
            !m_Record.Open(m_Options.m_Day.m_RecordDir, why)) {
            if (error) *error = why;
            return false;
        }
        if (!m_Options.m_StateFile.empty() && !m_State.Open(m_Options.m_StateFile, why)) {
            if (error) *error = why;
            return false;
        }
    }
    // Called with the mutex released. The files are open by now, so a bad path fails before any
    // client can connect.
    if (!m_Loop.Start(port, error)) return false;
    std::lock_guard lock(m_Loop.Mutex());
    m_bRunning = true;
    // Written before the day begins, so it stands ahead of whatever the day records.
    m_Record.Event(m_bRestored ? "restore" : "start");
    m_Day.Begin(m_bRestored ? m_State.RestoredDay() : CDayDesk::TSaved{});
    return true;
}

void CTestFront::Stop() {
    {
        std::lock_guard lock(m_Loop.Mutex());
        // Clearing the flag under the mutex lets the stop event and the book be written once,
        // though the destructor calls Stop again after an explicit one.
        if (m_bRunning) {
            m_bRunning = false;
            m_Record.Event("stop");
            m_Record.WriteBook(m_Book, m_Matches);
        }
    }
    // The mutex must be free here: this joins the front's thread, whose passes need the same
    // mutex, and holding it could leave both waiting for ever.
    m_Loop.Stop();
    // What no client was told yet is kept too, for a restart from the file.
    std::lock_guard lock(m_Loop.Mutex());
    // Saved after the join, so no further pass can change the book behind it. It does not depend
    // on m_bRunning, so a front that never started gets here too.
    m_State.Save(CFrontLoop::NowMs(), true);
}

int64_t CTestFront::GetDayMs() const {
    std::lock_guard lock(m_Loop.Mutex());
    return m_Day.Saved().m_nDayMs;
}

void CTestFront::SetDayHook(CDayDesk::THook hook) {
    std::lock_guard lock(m_Loop.Mutex());
    m_Day.SetHook(std::move(hook));
}

int CTestFront::GetPort() const {
    std::lock_guard lock(m_Loop.Mutex());
    return m_Loop.GetPort();
}

std::vector<TReceivedPackage> CTestFront::GetReceived() const {
    std::lock_guard lock(m_Loop.Mutex());
    // Copied while the lock is held; the caller's list does not grow with later packages.
    return m_Loop.Received();
}

bool CTestFront::WaitForReceived(
    const std::function<bool(const std::vector<TReceivedPackage>&)>& done,
    std::chrono::milliseconds limit) const {
    // A unique_lock, since the wait has to give the mutex up for the front's thread to receive
    // anything.
    std::unique_lock lock(m_Loop.Mutex());
    return m_Loop.WaitForReceived(lock, done, limit);
}

bool CTestFront::WaitForHandled(unsigned int tid, std::size_t count, std::chrono::milliseconds limit) const {
    // A pass records and handles its packages under the loop's lock, so what the wait sees
    // has been handled.
    return WaitForReceived(
        [tid, count](const std::vector<TReceivedPackage>& all) {
            // Counts over the whole kept list, not from the moment of the call: with one Ready
            // already there, count 1 returns at once and the next Ready needs count 2. The series
            // is not looked at.
            return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [tid](const TReceivedPackage& p) {
                       return p.Tid() == tid;
                   })) >= count;
        },
        limit);
}

void CTestFront::ClearReceived() {
    std::lock_guard lock(m_Loop.Mutex());
    m_Loop.ClearReceived();
}

int CTestFront::GetHeartbeatsReceived() const {
    std::lock_guard lock(m_Loop.Mutex());
    return m_Loop.GetHeartbeatsReceived();
}

int CTestFront::GetConnectionCount() const {
    std::lock_guard lock(m_Loop.Mutex());
    return static_cast<int>(m_Loop.ConnectionCount());
}

int CTestFront::GetAcceptedCount() const {
    std::lock_guard lock(m_Loop.Mutex());
    return m_Loop.GetAcceptedCount();
}

void CTestFront::SetReceiveHook(std::function<void(const TReceivedPackage&)> hook) {
    std::lock_guard lock(m_Loop.Mutex());
    m_Loop.SetReceiveHook(std::move(hook));
}

void CTestFront::SetTradingDay(const std::string& day) {
    std::lock_guard lock(m_Loop.Mutex());
    // Keeps at most the first 8 characters; a shorter text is taken as it is.
    m_Book.m_TradingDay = day.substr(0, 8);
}

void CTestFront::SetLoginRefusal(const std::string& trader, int errCode,
                                 const std::string& gbkText) {
    std::lock_guard lock(m_Loop.Mutex());
    // A trader the book does not hold is passed over without a sign to the caller.
    if (TBookTrader* t = m_Book.FindTrader(trader)) {
        t->m_nRefuseCode = errCode;
        t->m_RefuseText = gbkText;
    }
}

void CTestFront::SetPrice(const std::string& contractId, double price) {
    {
        std::lock_guard lock(m_Loop.Mutex());
        TBookContract* c = m_Book.FindContract(contractId);
        // Nothing moved, so this leaves without waking the loop.
        if (!c) return;
        m_Quotes.SetPrice(*c, price);
    }
    // Woken only after the inner block has released the mutex, so the thread can take it straight
    // away and send what was queued. The other calls that lock in an inner block follow the same
    // order.
    m_Loop.Wake();
}

void CTestFront::SetRequestRefusal(unsigned int tid, int errCode, const std::string& gbkText) {
    std::lock_guard lock(m_Loop.Mutex());
    m_Refusals.Set(tid, errCode, gbkText);
}

void CTestFront::SetNextFillQty(int n) {
    std::lock_guard lock(m_Loop.Mutex());
    m_Orders.SetNextFillQty(n);
}

void CTestFront::RefuseOrders(const std::string& contractId, int count, int errCode, const std::string& gbkText) {
    std::lock_guard lock(m_Loop.Mutex());
    m_Orders.RefuseOrders(contractId, count, errCode, gbkText);
}

void CTestFront::RefuseCancels(const std::string& contractId, int count, int errCode, const std::string& gbkText) {
    std::lock_guard lock(m_Loop.Mutex());
    m_Orders.RefuseCancels(contractId, count, errCode, gbkText);
}

void CTestFront::ScriptFills(const std::string& contractId, const std::vector<int>& quantities) {
    std::lock_guard lock(m_Loop.Mutex());
    m_Orders.ScriptFills(contractId, quantities);
}

void CTestFront::PushQuote(const CKTQuot& quote) { PushQuotes(&quote, 1); }

void CTestFront::PushQuotes(const CKTQuot* quotes, size_t count) {
    std::lock_guard lock(m_Loop.Mutex());
    m_Quotes.PublishQuotes(quotes, count);
    // Written from the calling thread under the same lock, once after all records are queued,
    // instead of waiting for the loop's next pass.
    m_Loop.FlushNow();
}

void CTestFront::StepPriceWalk() {
    {
        std::lock_guard lock(m_Loop.Mutex());
        m_Quotes.WalkOnce();
    }
    m_Loop.Wake();
}

void CTestFront::SetPriceWalk(std::chrono::milliseconds interval) {
    {
        std::lock_guard lock(m_Loop.Mutex());
        m_Quotes.SetWalk(interval);
    }
    m_Loop.Wake();
}

bool CTestFront::SetMultiCast(const std::string& group, int port) {
    auto sender = std::make_unique<CExpressSender>();
    // The socket is set up before the lock is taken: a slow set-up does not hold the front up, and
    // a failed one leaves the present sender in place.
    if (!sender->Open(group.c_str(), port, "127.0.0.1")) return false;
    std::lock_guard lock(m_Loop.Mutex());
    m_Quotes.SetMultiCast(std::move(sender));
    return true;
}

void CTestFront::PushDeferQuote(const CKTDeferDeliveryQuot& quote) {
    {
        std::lock_guard lock(m_Loop.Mutex());
        m_Declarations.PushDeferQuote(quote);
    }
    m_Loop.Wake();
}

bool CTestFront::SetContractState(const std::string& contractId, char status) {
    // Declared outside the block so the result outlives the lock and the wake can come before the
    // return.
    bool known;
    {
        std::lock_guard lock(m_Loop.Mutex());
        known = m_Declarations.SetContractState(contractId, status);
    }
    m_Loop.Wake();
    return known;
}

bool CTestFront::PushContractStatus(const std::string& contractId, char status) {
    bool known;
    {
        std::lock_guard lock(m_Loop.Mutex());
        known = m_MarketNotices.PushContractStatus(contractId, status);
    }
    m_Loop.Wake();
    return known;
}

void CTestFront::PushRFQNotice(const CKTRFQMM& notice) {
    {
        std::lock_guard lock(m_Loop.Mutex());
        m_MarketNotices.PushRFQNotice(notice);
    }
    m_Loop.Wake();
}

int CTestFront::GetFlowLastSeqNo(const std::string& trader, unsigned short series) const {
    std::lock_guard lock(m_Loop.Mutex());
    return m_Sessions.GetFlowLastSeqNo(trader, series);
}

// Fault switches.

void CTestFront::CloseConnections() {
    {
        std::lock_guard lock(m_Loop.Mutex());
        m_Faults.CloseConnections();
    }
    m_Loop.Wake();
}

void CTestFront::SetSilent(bool silent) {
    {
        std::lock_guard lock(m_Loop.Mutex());
        m_Loop.SetSilent(silent);
    }
    m_Loop.Wake();
}

void CTestFront::RefuseConnections(std::chrono::milliseconds period) {
    std::lock_guard lock(m_Loop.Mutex());
    m_Loop.RefuseFor(period);
}

void CTestFront::SendBadExtensionFrame() {
    {
        std::lock_guard lock(m_Loop.Mutex());
        m_Faults.SendBadExtensionFrame();
    }
    m_Loop.Wake();
}

void CTestFront::SendWrongContentLength() {
    {
        std::lock_guard lock(m_Loop.Mutex());
        m_Faults.SendWrongContentLength();
    }
    m_Loop.Wake();
}

void CTestFront::SendUnknownTid(unsigned int tid) {
    {
        std::lock_guard lock(m_Loop.Mutex());
        m_Faults.SendUnknownTid(tid);
    }
    m_Loop.Wake();
}

void CTestFront::OmitRspMsgOnNextReply() {
    std::lock_guard lock(m_Loop.Mutex());
    m_Sessions.OmitRspMsgOnNextReply();
}

void CTestFront::CloseNextAnswerEmpty() {
    std::lock_guard lock(m_Loop.Mutex());
    m_Sessions.CloseNextAnswerEmpty();
}

// Called by the loop's thread with the mutex held.
void CTestFront::RecordResumes(const CFrontConnection& c, const TReceivedPackage& p) {
    CFldDissemination d;
    // Each call searches the body from its start for the next dissemination field; the first miss
    // ends the loop.
    for (int i = 0; p.GetField(d, i); ++i) {
        const unsigned short series = d.m_Record.SeqSeries;
        if (series != SERIES_Private && series != SERIES_Market) continue;
        // The number the client sent is put beside the flow's last one, so a pair such as 5 and 8
        // shows how far apart they were.
        m_Record.Resume(c.m_Trader, c.m_Client, series, d.m_Record.StorageSeqNo,
                        m_Sessions.GetFlowLastSeqNo(c.m_Trader, series));
    }
}

// Called by the loop's thread with the mutex held.
void CTestFront::Handle(CFrontConnection& c, const TReceivedPackage& p) {
    // Packages of other series get no answer.
    if (p.Series() != SERIES_Dialog) return;
    switch (p.Tid()) {
        case TID_ReqTraderLogin:
            m_Sessions.OnLogin(c, p);
            return;
        case TID_ReqReady:
            // Noted before OnReady runs, so the flow numbers are those from before the Ready was
            // handled. Without a login there is no trader to note them for.
            if (m_Record.IsOpen() && c.m_bLoggedIn) RecordResumes(c, p);
            m_Sessions.OnReady(c, p);
            return;
        default:
            break;
    }
    // The gate for all that follows: the desks below are reached only by logged-in sessions. The
    // refusal is a normal table answer and the connection is not closed here.
    if (!c.m_bLoggedIn) {
        m_Sessions.SendTableAnswer(c, p, kErrNotLoggedIn, FrontTexts().m_NotLoggedIn);
        return;
    }
    switch (p.Tid()) {
        case TID_ReqTraderLogout:
            m_Sessions.OnLogout(c, p);
            return;
        case TID_ReqTraderPwdUpd:
            m_Sessions.OnPasswordChange(c, p);
            return;
        case TID_ReqTraderInsertOrders:
            // The order is decoded only when a record is open. It is noted before the desk sees
            // it, so an order the desk then refuses is on record too; a package without the field
            // is not noted but still reaches the desk.
            if (CFldOrder order; m_Record.IsOpen() && p.GetField(order))
                m_Record.Order(c.m_Trader, order.m_Record, m_Day.IsOpen());
            m_Orders.OnInsertOrder(c, p);
            return;
        case TID_ReqTraderCancelOrder:
            m_Orders.OnCancelOrder(c, p);
            return;
        case TID_ReqTraderCancelAllOrder:
            m_Orders.OnCancelAll(c, p);
            return;
        case TID_ReqTraderInsertRFQOrders:
            m_Orders.OnInsertQuote(c, p);
            return;
        case TID_ReqSubQuot:
            m_Quotes.OnSubscribe(c, p);
            return;
        case TID_ReqUnSubQuot:
            m_Quotes.OnUnsubscribe(c, p);
            return;
        case TID_ReqLoginCommand:
            m_Declarations.OnLoginCommand(c, p);
            return;
        default:
            // Only tids without a case above get here, so a refusal set for one of those has no
            // effect. A refusal goes first, then the book's answer, and the generic answer is sent
            // when neither took the request.
            if (m_Refusals.Answer(c, p)) return;
            if (!m_BookAnswers.OnQuery(c, p)) m_Sessions.SendGeneric(c, p);
    }
}
