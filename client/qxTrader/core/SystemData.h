#pragma once
// The terminal's central store: the session of the logged-in trader, the counters that number
// orders and requests, and every table of client records. The trading callbacks and the quote
// wrapper write into it; the main frame, the boards, the order windows and the engines read
// it and send their requests through it.
//
// Threads and locks. The trading reactor thread files returns, the quote thread updates the
// snapshots, the UI thread and the engines' threads send requests and subscribe, the queue
// workers and the windows read. Each table written from more than one thread has a lock of its
// own (named beside it); the reference tables share one reader-writer lock. A store operation
// takes at most one of these at a time and calls out (to the frame, the queues, the wrappers)
// only after releasing it, except that a subscription holds the subscription lock across the
// quote wrapper's SubQuot. Order: g_OrderMutex, then one store lock, then a wrapper's lock.
// The condition-order and stop-profit locks come before all of these: a condition order is
// tested and sent with its lock held, so that no change from a window overlaps the sending.
// Records handed out are never freed while the store exists; their fields may change in place.

#include <atomic>
#include <boost/noncopyable.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <cstdarg>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "core/ConditionOrder.h"
#include "core/DataSpiHandler.h"
#include "core/ExchangeRules.h"
#include "core/QuoteSlotTable.h"
#include "core/StoreQuoteHandler.h"
#include "core/QuoteSnapshot.h"
#include "core/StoreTables.h"
#include "core/TqxFields.h"
#include "core/TradeData.h"
#include "core/XmlDocumentFile.h"

class CTradeApiWrapper;
class CQuoteApiWrapper;
struct CKTQuot;
struct CKTDeferDeliveryQuot;
struct CKTAccountCap;
struct CKTRspMsg;
struct CKTOrderAction;
struct CKTMatch;
struct CKTMktStatus;
struct CKTRspInstrumentMarginRate;
struct CKTRFQMM;
struct CKTRFQ;
struct CKTRFQOrder;

// Bits of an increment's field mask.
enum : std::uint32_t {
    QUOT_INC_UPDATE_TIME = 0x2,
    QUOT_INC_PRE_VALUES = 0x20,
    QUOT_INC_DAY_VALUES = 0x200,
    QUOT_INC_LAST_PRICE = 0x80000,
    QUOT_INC_VOLUME = 0x100000,
    QUOT_INC_TURNOVER = 0x200000,
    QUOT_INC_OPEN_INTEREST = 0x400000,
    QUOT_INC_BID_PRICE1 = 0x800000,
    QUOT_INC_BID_VOLUME1 = 0x1000000,
    QUOT_INC_ASK_PRICE1 = 0x2000000,
    QUOT_INC_ASK_VOLUME1 = 0x4000000,
};

// Modes of the automatic cancel.
enum : int {
    AUTO_CANCEL_OFF = 0,
    AUTO_CANCEL_CANCEL = 1,
    AUTO_CANCEL_REORDER = 2,
};

class CSystemData : private boost::noncopyable {
  public:
    using TradeQueue = CDataSpiHandler<8192>;
    using ConditionQueue = CDataSpiHandler<1024>;
    using TradeHandler = CTHandler<TTradeData>;
    // Underlying id -> strike -> (call, put).
    using StrikeMap = std::map<double, std::pair<CTqxInstrumentField*, CTqxInstrumentField*>>;
    using OptionChainMap = std::map<std::string, StrikeMap, std::less<>>;

    static constexpr int kOrderChunk = 4096;
    static constexpr int kTradeChunk = 2048;

    // Takes the wrappers from g_pTradeApi and g_pQuoteApi and starts both queues' workers.
    CSystemData();
    // Stops both queues (no handler runs after), closes the publisher when StopMarketData did
    // not. The teardown has stopped the libraries and every subscriber before.
    ~CSystemData();

    // The stop-profit parameters' file, relative to the data folder.
    static constexpr const char* kStopProfitParamFile = "customize/stop_profit_param.xml";

    // --- Order references and request ids (any thread) ------------------------------------
    // The text (at most 8 characters); an empty or null text stores today's local date.
    void SetTradingDay(const char* tradingDay);
    // out holds at least 21 bytes; null out gives null and leaves the counter.
    char* GetNextOrderRef(char* out);
    // The login answer's largest reference: the counter moves up to it, and the character
    // range widens to every character it holds.
    void SetMaxOrderRef(const char* ref);
    // A reference in use by this session: the counter never stays below it.
    void UpdateMaxOrderRef(int sessionID, const char* ref);
    int NextRequestID() { return ++m_nRequestID; }

    // --- Requests (UI and engine threads; ReLogin* also the reactor threads) ---------------
    // Fills BrokerID and RequestID, sends, files the local order; 0 sent, else the error.
    int ReqOrderInsert(CTqxInputOrderField* order);
    int ReqOrderAction(CTqxInputOrderActionField* action);
    // Through the trading wrapper when trading is non-zero, else the quote wrapper.
    int ReqUserPasswordUpdate(CTqxUserPasswordUpdateField* update, int requestID, char trading);
    int ReLoginTrader();
    int ReLoginQuote();

    // --- Password changes (sent from the UI thread; answered on the reactor threads) --------
    // A change that the server accepts is the account's password from then on: the next
    // automatic re-login uses it, also when the answer came after the dialog stopped waiting.
    // The answer callbacks of both wrappers: applies a pending change of that request id on
    // success, forgets it either way.
    void OnPasswordUpdateAnswer(int requestID, int errorID);
    // Quote reactor thread, after the quote account took its new password (GBK): whoever
    // keeps that account's password elsewhere (the broker file) updates it. Set before the
    // quote login; empty: nothing else keeps it.
    std::function<void(const std::string& newPassword)> m_QuotePasswordChanged;
    // A request for quote and a two-sided quote: numbered, sent, filed with the send result.
    void ReqInsertRFQ(CKTRFQ* rfq);
    void ReqInsertRFQOrder(CKTRFQOrder* order);
    // Files or updates the record (kinds 14, 15; 16, 18, 19) and tells the frame's RFQ queue.
    void UpdateRFQRecord(int kind, CKTRFQ* rfq, int errorID, const char* errorText);
    void UpdateRFQOrderRecord(int kind, CKTRFQOrder* order, int errorID, const char* errorText);
    bool IsRFQOrderProcessed(const CKTRFQOrder* order);
    // Cancels the filed two-sided quote (a copy of its record, display instrument id): the
    // library's result, -1 without a trading library.
    int ReqCancelRFQOrder(const TRFQOrderRecord& quote);
    // Files a local order unless the server's notice filed it first; 0.
    int InsertOrderRecord(CTqxOrderField* record, int errorID, const char* errorText);
    int OnOrderActionSent(CTqxInputOrderActionField* action, int errorID, const char* errorText);
    // Under g_OrderMutex; null when not filed.
    CTqxOrderField* FindOrder(const char* orderRef, int sessionID, int frontID);

    // --- Message log (any thread) ---------------------------------------------------------
    void AddMsgInfo(int type, int level, int requestID, int errorID, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    // Valid while the store exists; null past the count.
    TMsgInfo* GetMsgInfo(int index);
    TMsgInfo* GetMsgInfoByRequestID(int requestID);
    int GetMsgInfoCount();

    // --- Stop-profit parameters (UI, engine and trading callback threads) -----------------
    // A filed instrument keeps its Running and takes every other value; tells the frame.
    // Changes come from the window thread; every change is made under the parameter lock.
    void SetStopProfitParam(std::shared_ptr<TStopProfitParam> param);
    // A copy of the instrument's parameter, or null: the caller's own, safe on any thread.
    std::shared_ptr<TStopProfitParam> GetStopProfitParam(const char* instrumentID);
    // Copies of every parameter, by instrument.
    std::vector<TStopProfitParam> GetStopProfitParams();
    // 0, or -1 for an unknown instrument. A deleted record stays allocated, since windows may
    // still hold its address from a posted message.
    int SetStopProfitParamRunning(const char* instrumentID, bool running);
    int DeleteStopProfitParam(const char* instrumentID);
    // Reads the file's parameters (all disabled); false when it cannot be read or parsed.
    bool LoadStopProfitParams(const std::string& path);
    // Writes every parameter through a temporary file; false when that fails.
    bool SaveStopProfitParams(const std::string& path);

    // --- Returns (the trading callback thread; the lookups any thread) --------------------
    // True when the order is filed with a status above '0' (its notice was handled).
    bool IsOrderProcessed(const CTqxOrderField* order);
    // Files or updates the order from its notice; the filed order keeps its ArbitrageID and
    // OrderType; `errorText` is the front's GBK text. 0.
    int OnRtnOrder(CTqxOrderField* order, int errorID, const char* errorText);
    CTqxOrderField* FindOrderBySysID(const char* exchangeCode, const char* orderSysID);
    // A cancel notice or answer: the cancelled order, or null when nothing was done.
    CTqxOrderField* OnRtnOrderAction(const CKTRspMsg* rsp, const CKTOrderAction* action);
    int OnRspQryTrade(const CTqxTradeField* trade);
    int OnRtnTrade(const CKTMatch* match);
    // A trading-state notice; exchanges '3' and 'C' count for the whole exchange. 0.
    int OnRtnInstrumentStatus(const CKTMktStatus* status);
    int UpdateInstrumentMarginRate(const CKTRspInstrumentMarginRate* rate);
    // A request for quote from the market, filed once by (RFQID, exchange).
    void AddRFQNotice(const CKTRFQMM* notice);
    // Row 1 is the newest notice; null for 0 or past the count.
    TRFQNotice* GetRFQNoticeAt(int row);
    // An opening order's notice: its ordered volume. The traded volume is fed by the trades
    // alone, so no fill is counted twice.
    // A notice of an order that is done (all traded, cancelled) files nothing.
    void NoteOpeningOrder(const char* orderSysID, int volumeTotalOriginal, char orderStatus);
    // The traded part of an opening order, for its stop-profit order.
    struct TOpeningFill {
        char Exchange;
        char Direction;  // of the opening order
        char HedgeFlag;
        const char* AccountID;
        const char* ClientID;
        const char* InstrumentID;  // display id
        const char* OrderRef;
        const char* OrderSysID;
        const char* UserID;
        int Traded;
        double Turnover;
    };
    // Files a stop-profit order closing the traded part when the instrument's stop-profit
    // parameter is active: AddStopProfitOrder's result, or -1 when none is filed.
    int AddOpeningStopProfit(const TOpeningFill& fill);

    // --- Reference data -------------------------------------------------------------------
    int AddExchange(std::shared_ptr<CTqxExchangeField> exchange);
    const char* GetExchangeName(const char* exchangeCode);
    int AddInvestor(std::shared_ptr<CTqxInvestorField> investor);
    // 0 filed or updated in place (the filed record keeps its address); -1 when a CME or LME
    // id cannot be shown.
    int AddFutureInstrument(std::shared_ptr<CTqxInstrumentField> instrument);
    // An option: its UnderlyingInstrID names the series on entry and points to the store's
    // copy afterwards. 0, or -1 when it could not be filed.
    int AddInstrument(std::shared_ptr<CTqxInstrumentField> instrument);
    CTqxInstrumentField* GetInstrument(const char* displayID);
    const char* GetExchangeInstrumentID(const char* displayID);
    const char* GetDisplayInstrumentID(const char* exchangeInstrumentID);
    const char* GetPriceFormat(const char* displayID);
    // Files a trading code; a second one of the same exchange and code is not filed (-1).
    int AddTradingCode(std::shared_ptr<CTqxTradingCodeField> code);
    const char* GetClientID(const char* exchangeCode, const char* accountID);
    const char* GetClientIDByInstrument(const char* accountID, const char* displayID);
    const char* GetAccountIDByClientID(const char* exchangeCode, const char* clientID);
    void GetAccountIDs(const char* exchangeCode, std::vector<CTqxTradingCodeField*>& codes);
    int GetUserSessionID(const char* userID);
    // Under the reference lock: the option chains as the option board reads them.
    template <typename Reader>
    void ReadOptionChains(Reader&& reader) {
        std::shared_lock<std::shared_mutex> lock(m_RefLock);
        reader(static_cast<const OptionChainMap&>(m_OptionChains));
    }

    // --- Records the store allocates: valid until the store is destroyed ------------------
    CTqxOrderField* NewOrderRecord();
    CTqxTradeField* NewTradeRecord();

    // --- Lookups that file what they do not find ------------------------------------------
    TOrderVolume* GetOrderVolume(const char* orderSysID);
    void RemoveOrderVolume(const char* orderSysID);
    char GetInstrumentStatus(const char* exchangeCode, const char* instrumentID);
    CTqxInstrumentStatusField* GetInstrumentStatusRecord(const char* displayID);

    // --- Condition and stop-profit orders -------------------------------------------------
    // Makes the condition-order engine of every store made afterwards; the store registers it
    // on its condition queue. Null: no engine.
    using ConditionEngineFactory = std::unique_ptr<TradeHandler> (*)(CSystemData& store);
    static void SetConditionEngineFactory(ConditionEngineFactory factory);
    // Files the record unless its OrderID is filed and tells the frame; 0. A waiting price
    // condition subscribes its compare instrument, whose quotes then reach the engine.
    int AddConditionOrder(std::shared_ptr<TConditionOrder> order);
    // A window's edit: the record filed under the copy's OrderID is replaced by the copy in
    // one step, only while it still waits. 0; -1 unknown; -2 no longer waiting (nothing done).
    int ReplaceConditionOrder(std::shared_ptr<TConditionOrder> copy);
    // Files the record and tells the frame; 0, or -1 (logged) when its OrderID is filed.
    int AddStopProfitOrder(std::shared_ptr<TStopProfitOrder> order);
    // Sends the record as a limit order: the result of ReqOrderInsert, or -1 when unknown
    // or (a condition order) already sent. A condition order is marked sent, or failed when
    // the send failed; a stop-profit order only when it was sent.
    int SendConditionOrder(std::uint32_t orderID);
    int SendStopProfitOrder(double price, std::uint32_t orderID, int volume);
    TConditionOrder* FindConditionOrder(std::uint32_t orderID);
    // A copy of the record filed under the id, read under the table's lock; false when none.
    bool CopyConditionOrder(std::uint32_t orderID, TConditionOrder& out);
    TStopProfitOrder* FindStopProfitOrder(std::uint32_t orderID);
    // The stop-profit order whose closing order is (orderRef, userID), or null.
    std::shared_ptr<TStopProfitOrder> FindStopProfitOrderByClose(const char* orderRef,
                                                                 const char* userID);
    // The store's own records, in OrderID order.
    std::vector<std::shared_ptr<TStopProfitOrder>> GetStopProfitOrders();
    // Carries a closing order's system id and status to its stop-profit order, under the
    // order lock: 0, or -1 when no stop-profit order sent it.
    int UpdateStopProfitClose(const char* orderRef, const char* userID, const char* orderSysID,
                              char orderStatus);
    // 0, or -1 for an unknown id. A removed record stays allocated, since windows may still
    // hold its address from a posted message.
    int DeleteConditionOrder(std::uint32_t orderID);
    // A stop-profit order is deleted only while it waits, in one step with the engine's
    // send: 0, or -1 when unknown or already sent.
    int DeleteStopProfitOrder(std::uint32_t orderID);
    // Counts every change of the stop-profit orders the day's file keeps (filed, sent,
    // deleted, a closing order's status). The hook, when set, is called after each one, on
    // the changing thread, which may hold the order lock (the engine's send): it may only
    // wake a thread of its own, never call the store.
    std::uint64_t StopProfitOrderVersion() const { return m_nStopProfitOrderVersion.load(); }
    void SetStopProfitOrderHook(std::function<void()> hook);

    // --- Automatic cancel and re-order ----------------------------------------------------
    // UI thread (and the destructor). Mode 0 stops the worker and forgets every order it held;
    // it returns at once, since the worker only ever waits on its event. Mode 1 cancels each
    // order that still rests `seconds` after its first resting notice; mode 2 also sends the
    // volume a confirmed cancel removed again, at the base price of `basePriceType` moved by
    // `ticks` in the order's direction (mode 1 keeps the price settings as they were).
    void SetAutoCancel(int mode, int seconds, int basePriceType, int ticks);
    // The millisecond tick the automatic cancel measures ages with, of the steady clock.
    static std::uint32_t AutoCancelTick();

    // --- Trade-data queues ----------------------------------------------------------------
    int RegisterTradeHandler(TradeHandler* handler, const char* name);
    int UnRegisterTradeHandler(TradeHandler* handler, const char* name);
    // The condition-order engine's handler, one of that queue's ordinary handlers.
    int RegisterConditionHandler(TradeHandler* handler);
    int UnRegisterConditionHandler(TradeHandler* handler);

    // --- Quotes ---------------------------------------------------------------------------
    // Makes the publisher on g_pZmqContext and binds it to the quote endpoint; 0, or -1 (the
    // store then publishes nothing).
    int OpenPublisher();
    // Quote thread: update the instrument's snapshot and publish it.
    int OnQuot(const CKTQuot* quote);
    int OnQuotIncrement(const CKTQuot* quote, std::uint32_t mask);
    // The published record (its fields change as quotes arrive; CQuoteSnapshot::Read gives a
    // consistent copy), null before the instrument's first quote.
    CTqxDepthMarketDataField* GetDepthMarketData(const char* displayID);
    // A consistent copy of the instrument's snapshot; false before its first quote. version:
    // where the copy's version goes (CQuoteSnapshot::Version), when given.
    bool ReadDepthMarketData(const char* displayID, CTqxDepthMarketDataField& out,
                             std::uint32_t* version = nullptr);
    // Any thread: the handler that takes these instruments' quotes on the quote thread itself,
    // before the subscribers are handed them (null: none). When this returns, the handler it
    // replaces is not called any more.
    void SetStoreQuoteHandler(CStoreQuoteHandler* handler, std::vector<std::string> displayIDs);
    // The login's choice for both libraries: their reactors poll without sleeping. Set by the
    // trading wrapper's Init, read by whoever may spin as well.
    void SetBusyPolling(bool on) { m_bBusyPolling.store(on, std::memory_order_relaxed); }
    bool BusyPolling() const { return m_bBusyPolling.load(std::memory_order_relaxed); }
    // Any thread: the instrument's slot, filed now when it has none. Every snapshot published
    // for the instrument carries it (CQuoteSnapshot::IndexOf), so a consumer can index its rows
    // by slot once and find a quote's row without looking its id up.
    unsigned QuoteSlot(const char* displayID);
    // The same for a known instrument, without looking its id up.
    unsigned QuoteSlot(const CTqxInstrumentField& instrument);
    // ReadDepthMarketData by slot (QuoteSlot): false before the slot's first quote.
    bool ReadSlotQuote(unsigned slot, CTqxDepthMarketDataField& out);
    int SubscribeQuote(const char* displayID);
    int SubscribeQuotes(const std::vector<std::string>& displayIDs);
    void SubscribeInterestQuotes();
    int ReSubscribeQuotes();
    // True when the instrument was not of interest yet.
    bool AddInterestInstrument(const char* displayID);
    bool IsInterestInstrument(std::string_view displayID);
    int GetSubscriptionCount(const char* exchangeInstrumentID);
    // A window or engine that may give its quotes back holds them under its own key: `holder`
    // now needs exactly these instruments. New ones are subscribed (one count each), dropped
    // ones give their count back, and an instrument whose count reaches 0 is unsubscribed at
    // the front. Subscriptions made without a holder (positions, the interest list, the
    // engines) are never given back. Returns SubscribeQuotes' result for the new ones.
    int SetQuoteHolding(const void* holder, const std::vector<std::string>& displayIDs);
    // One instrument a window shows: its id and, when the window has it, the store's record of
    // it (then the id is not looked up again). The id's text stays the caller's.
    struct TShownInstrument {
        std::string_view DisplayID;
        const CTqxInstrumentField* Instrument = nullptr;
    };
    // The same for a window that has the records: a board of 20,000 rows hands them all.
    int SetShownQuoteHolding(const void* holder, const std::vector<TShownInstrument>& instruments);
    void ReleaseQuoteHolding(const void* holder) { SetShownQuoteHolding(holder, {}); }
    // Any thread: the records (null for an id the store does not know) and slots (QuoteSlot)
    // of many ids at once, under one hold of each lock. Ids that come in order are each found
    // next to the one before, without a search from the top.
    void GetInstrumentSlots(const std::vector<std::string_view>& displayIDs, std::vector<CTqxInstrumentField*>& instruments,
                            std::vector<unsigned>& slots);
    // Releases the quote library, then publishes the stop value and closes the publisher.
    int StopMarketData();
    // Quote thread.
    int OnDeferDeliveryQuot(const CKTDeferDeliveryQuot* quote);

    // Positions and funds. The records stay filed for the store's life; the pointers the
    // lookups return stay valid, their members are read and written under m_PositionLock.
    int UpdateInvestorPosition(std::shared_ptr<CTqxInvestorPositionField> position);
    CTqxInvestorPositionField* FindInvestorPosition(const char* accountID, const char* displayID,
                                                    const char* clientID, char direction,
                                                    char hedgeFlag);
    double GetPositionVolume(const char* accountID, const char* displayID, const char* clientID,
                             char direction);
    int GetPositionCount();
    CTqxInvestorPositionField* GetPositionAt(int n);
    double CalcOptionMarketValue(const char* accountID);
    int UpdateTradingAccount(std::shared_ptr<CTqxTradingAccountField> account);
    int UpdateAccountCap(const CKTAccountCap* notice);
    // True when the funds of the notice's member and account are filed.
    bool HasTradingAccount(const CKTAccountCap& notice);
    CTqxTradeField* GetTradeAt(int i);
    TTradeSummary* GetTradeSummaryAt(int n);

    // --- Members, in declaration order ----------------------------------------------------
    CTradeApiWrapper* m_TraderApi;
    CQuoteApiWrapper* m_MdApi;
    TradeQueue m_TradeDataQueue;

  private:
    std::mutex m_ChunkLock;  // guards the two chunk cursors and the chunk list
    CTqxOrderField* m_OrderNext = nullptr;
    CTqxOrderField* m_OrderEnd = nullptr;
    CTqxTradeField* m_TradeNext = nullptr;
    CTqxTradeField* m_TradeEnd = nullptr;
    std::vector<std::unique_ptr<CTqxOrderField[]>> m_OrderChunks;
    std::vector<std::unique_ptr<CTqxTradeField[]>> m_TradeChunks;

  public:
    std::atomic<int> m_nAutoCancelMode{AUTO_CANCEL_OFF};
    std::atomic<int> m_nAutoCancelTimeout{0};  // milliseconds
    std::atomic<int> m_nAutoCancelPriceType{0};  // 0 last, 1 opposite best, else own side's best
    std::atomic<int> m_nAutoCancelTicks{0};
    struct TAutoCancelEntry {
        CTqxOrderField* Order;
        std::uint32_t Tick;  // AutoCancelTick when it was queued (later for a failed send)
    };
    struct TAutoReorder {
        CTqxOrderField* Order;
        int Volume;  // what the confirmed cancel removed
    };
    // Guards the queue, the two sets, the re-orders and the stop flag; never held while a
    // request is sent or g_OrderMutex is taken.
    std::mutex m_AutoCancelLock;
    std::deque<TAutoCancelEntry> m_AutoCancelQueue;  // in the order they came to rest
    std::set<CTqxOrderField*> m_AutoCancelHeld;  // queued or with a cancel awaiting its answer
    struct TAutoCancelSent {
        std::uint32_t Tick;  // AutoCancelTick when the cancel last went out
        bool Again;          // sent again after its answer did not come
    };
    std::map<CTqxOrderField*, TAutoCancelSent> m_AutoCancelSent;  // cancel sent, answer awaited
    // How long a sent cancel's answer is awaited before the cancel goes out again while the
    // order still rests (the answer may be lost with a connection).
    std::atomic<int> m_nAutoCancelAnswerWaitMs{5000};
    std::deque<TAutoReorder> m_AutoReorders;     // for the worker to send
    bool m_bAutoCancelStop = false;
    std::condition_variable m_AutoCancelEvent;
    // A clock set by a test wakes the worker out of its wait for the oldest order's time.
    CClockWaiter m_AutoCancelClock{m_AutoCancelLock, m_AutoCancelEvent};
    std::thread m_AutoCancelThread;  // the UI thread's: started and joined by SetAutoCancel
    std::atomic<char> m_bSubscribeReady{0};
    std::shared_mutex m_InterestLock;  // guards m_InterestInstruments and m_ConditionInstruments
    std::set<std::string, std::less<>> m_InterestInstruments;
    // The instruments waiting condition and stop-profit orders test, with how many test each.
    std::map<std::string, int, std::less<>> m_ConditionInstruments;
    char TradingDay[9]{};
    char BrokerID[11]{};
    char BrokerName[81]{};
    char UserID[16]{};
    char Password[41]{};
    char QuoteUserID[16]{};
    char QuotePassword[41]{};
    // Guards Password and QuotePassword once logged in (a re-login reads them on a reactor
    // thread) and m_PendingPasswords.
    std::mutex m_PasswordLock;
    struct TPendingPassword {
        bool Trading;
        char NewPassword[41];
    };
    std::map<int, TPendingPassword> m_PendingPasswords;
    int FrontID = 0;
    std::mutex m_SessionLock;  // guards m_UserSessions and m_nSessionCount
    std::map<std::string, int, std::less<>> m_UserSessions;
    int m_nSessionCount = 0;
    int SessionID = 0;
    std::mutex m_OrderRefLock;
    char m_szOrderRef[21] = "000000000000";
    char m_chOrderRefMin = '0';
    char m_chOrderRefMax = '9';
    char SHFETime[9]{};
    char DCETime[9]{};
    char CZCETime[9]{};
    char FFEXTime[9]{};
    std::atomic<int> m_nRequestID{0};

    // Guards the reference tables: exchanges, investors, instruments, display ids, option
    // chains and trading codes.
    std::shared_mutex m_RefLock;
    TExchangeTable m_Exchanges;
    TInvestorTable m_Investors;
    TInstrumentTable m_Instruments;
    struct TDisplayIDText {
        char Text[kDisplayIDLength + 1]{};
    };
    std::map<std::string, TDisplayIDText, std::less<>> m_DisplayIDs;
    std::mutex m_MarginRateLock;  // guards m_MarginRates
    TMarginRateTable m_MarginRates;
    TOrderTable m_Orders;  // g_OrderMutex
    std::mutex m_TradeLock;  // guards m_Trades and m_TradeSummary
    TTradeTable m_Trades;
    TTradeSummaryTable m_TradeSummary;
    std::recursive_mutex m_PositionLock;  // guards m_Positions, m_TradingAccounts and their records
    TPositionTable m_Positions;
    TTradingAccountTable m_TradingAccounts;
    // Guards m_ConditionOrders; held while the engine tests and sends, so recursive.
    std::recursive_mutex m_ConditionOrderLock;
    TConditionOrderTable m_ConditionOrders;
    ConditionQueue m_ConditionQueue;
    std::mutex m_StopProfitParamLock;  // guards m_StopProfitParams and m_StopProfitParamLoad
    std::map<std::string, std::shared_ptr<TStopProfitParam>, std::less<>> m_StopProfitParams;
    // How the parameters' file was found: a damaged one is kept aside before it is replaced.
    TXmlLoadResult m_StopProfitParamLoad = XML_MISSING;
    std::vector<std::shared_ptr<TStopProfitParam>> m_RemovedStopProfitParams;  // the lock above
    std::mutex m_OrderVolumeLock;  // guards m_OrderVolumes
    std::map<std::string, TOrderVolume, std::less<>> m_OrderVolumes;
    std::recursive_mutex m_StopProfitOrderLock;  // guards m_StopProfitOrders, as the above
    TStopProfitOrderTable m_StopProfitOrders;
    // Looked up under the shared lock, filed under the exclusive one (the quote thread for a
    // first quote, a window for the slot of an instrument it shows).
    std::shared_mutex m_SnapshotLock;
    CQuoteSlotTable m_Snapshots;
    std::mutex m_DeferQuoteLock;  // taken for filing a new deferred quote
    std::map<std::string, std::shared_ptr<CKTDeferDeliveryQuot>, std::less<>> m_DeferQuotes;
    std::mutex m_SubscriptionLock;  // guards m_Subscriptions
    std::map<std::string, int, std::less<>> m_Subscriptions;
    // Taken before m_SubscriptionLock; guards m_QuoteHoldings (display ids by holder).
    std::mutex m_QuoteHoldingLock;
    std::map<const void*, std::set<std::string, std::less<>>> m_QuoteHoldings;
    std::mutex m_InstrumentStatusLock;  // guards m_InstrumentStatus
    TInstrumentStatusTable m_InstrumentStatus;
    TTradingCodeTable m_TradingCodes;

    int m_nMsgIndex = 0;
    std::mutex m_MsgLock;
    std::map<int, std::shared_ptr<TMsgInfo>> m_MsgByIndex;
    std::map<int, std::shared_ptr<TMsgInfo>> m_MsgByRequest;
    std::atomic<char> m_bInitDataReady{0};
    std::atomic<char> m_bMarginUpdated{0};
    std::atomic<void*> m_pPubSocket{nullptr};
    // The quote thread calls the handler under m_StoreQuoteLock, for the ids it names only.
    std::atomic<bool> m_bStoreQuotes{false};
    std::mutex m_StoreQuoteLock;
    CStoreQuoteHandler* m_pStoreQuoteHandler = nullptr;                  // m_StoreQuoteLock
    std::set<std::string, std::less<>> m_StoreQuoteIDs;                  // m_StoreQuoteLock
    std::atomic<bool> m_bBusyPolling{false};
    std::map<std::string, char, std::less<>> m_AccountExchange;
    OptionChainMap m_OptionChains;  // m_RefLock
    TRFQTable m_RFQs;               // g_RFQMutex
    std::mutex m_RFQNoticeLock;  // guards m_RFQNotices
    TRFQNoticeTable m_RFQNotices;
    TRFQOrderTable m_RFQOrders;  // g_RFQOrderMutex
    char m_Rights[10]{};
    // Filled while the wrappers are initialised, before any quote or subscription; read-only
    // afterwards.
    std::set<char> m_MultiCastExchanges;
    std::map<char, bool> m_QuoteSources;

  private:
    // The order-return thread: a resting order enters the queue once.
    void QueueAutoCancel(CTqxOrderField* order);
    // The order-return thread: the answer to a cancel the worker sent. A confirmed cancel in
    // mode 2 hands the volume it removed to the worker.
    void OnAutoCancelAnswer(CTqxOrderField* order, int errorID, int cancelledVolume);
    void AutoCancelThreadProc();
    void SendAutoReorder(const TAutoReorder& reorder);

    CQuoteSnapshot& SnapshotFor(const CKTQuot& quote);
    CQuoteSnapshot& FiledSnapshot(std::string_view key);
    unsigned FiledSlot(std::string_view key);
    // An instrument to subscribe: its exchange id and exchange (0: unknown, not subscribed).
    struct TQuoteCandidate {
        char Id[81];
        char Exchange;
    };
    int SubscribeCandidates(std::vector<TQuoteCandidate>& candidates);
    // Each instrument's candidate; its id is looked up only when its record is not given.
    std::vector<TQuoteCandidate> CandidatesOf(const TShownInstrument* first, std::size_t count);
    void PublishSnapshot(CQuoteSnapshot& snapshot);
    // The instrument's exchange code, 0 when the instrument is unknown.
    char InstrumentExchange(const char* displayID);
    // False when the exchange's quotes come without subscription; else its source flag.
    bool SourceFlag(char exchange, char& flag) const;
    void NotifyDeferredDialogs(CKTDeferDeliveryQuot* quote);
    void ForgetPendingPassword(int requestID);
    // Under the record's table lock: counts the instrument a waiting order tests (delta 1)
    // or no longer tests (-1).
    void WatchConditionInstrument(const char* displayID, int delta);
    // The instrument a waiting record tests, null when it tests none.
    static const char* TestedInstrument(const TConditionOrder& order);
    // Under the condition lock, for a record just filed: counts the instrument it tests and
    // returns it for the subscription, or "".
    std::string WatchFiledCondition(const TConditionOrder& order);
    // After the lock: subscribes the tested instrument and tells the frame.
    void OnConditionFiled(TConditionOrder* filed, const std::string& subscribe);

    // Condition and stop-profit orders taken out of their tables.
    std::vector<std::shared_ptr<TConditionOrder>> m_RemovedConditionOrders;  // m_ConditionOrderLock
    std::vector<std::shared_ptr<TStopProfitOrder>>
        m_RemovedStopProfitOrders;  // m_StopProfitOrderLock
    void NoteStopProfitOrderChange();
    std::atomic<std::uint64_t> m_nStopProfitOrderVersion{0};
    std::mutex m_StopProfitHookLock;
    std::function<void()> m_StopProfitOrderHook;  // m_StopProfitHookLock

    // Registered on m_ConditionQueue; goes after the queue has stopped.
    std::unique_ptr<TradeHandler> m_ConditionEngine;
};

// What of a position may be closed today and of yesterday's: the free volumes; 0 and 0 for null.
void GetClosableVolume(int& today, int& yesterday, const CTqxInvestorPositionField* position);

// The cancel request of an order: its broker, investor, numbers, price, references, exchange,
// user and instrument with the delete flag; everything else zero.
CTqxInputOrderActionField MakeCancelRequest(const CTqxOrderField& order);

// The funds members of a library funds record (answer or notice), as both fill them.
void FillFunds(CTqxTradingAccountField& account, const CKTAccountCap& funds);
