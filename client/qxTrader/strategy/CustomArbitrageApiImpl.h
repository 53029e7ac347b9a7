#pragma once
// The spread-arbitrage engine: its arbitrage instruments and groups, the live quote of each
// instrument, the routing of leg quotes and order events to the group threads, the only way
// by which a group sends orders, and the daily pause and start timer.
//
// Threads: the UI thread calls Init, Release and the management operations; the store's quote
// thread OnStoreQuote; the subscriber thread OnMarketData; the trade-data worker OnTradeData;
// the group threads ReqOrderInsert and ReqOrderAction; the timer thread OnTimer. One engine
// lock (m_Lock) guards the tables and the records in them; it is held across no wait (no join,
// no sleep, no file), and the quote thread only tries it.

#include <boost/noncopyable.hpp>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/MarketDataSpiHandler.h"
#include "core/StoreQuoteHandler.h"
#include "core/THandler.h"
#include "core/TradeData.h"
#include "strategy/ArbitrageGroupChanges.h"
#include "strategy/ArbitrageRecords.h"
#include "strategy/CustomArbitrageApi.h"
#include "strategy/CustomArbitrageThread.h"

class CSystemData;

// The GroupID the next added group takes; 1 at start.
extern int g_nNextArbitrageGroupID;

class CCustomArbitrageApiImpl;
// The engine once the trade login made it (UI thread); null before and after.
extern CCustomArbitrageApiImpl* g_pArbitrageApi;

class CCustomArbitrageApiImpl : public CqxCustomArbitrageApi,
                                public CMarketDataSpiHandler,
                                public CStoreQuoteHandler,
                                public CTHandler<TTradeData> {
  public:
    // store: the process's store (g_pSystemData when null).
    explicit CCustomArbitrageApiImpl(CSystemData* store = nullptr);
    ~CCustomArbitrageApiImpl() override;

    // True when the formula uses only digits, + - * / . ( ) and the tokens T1 and T2, and
    // gives a bid below its ask for test quotes of the two legs; leg1Direction is the sign
    // ('+' or '-') of leg 1. A rejection is logged.
    static bool CheckPriceFormula(const std::string& formula, char leg1Direction);
    // Whole combinations that volumes a (leg 1) and b (leg 2) make with ratios r1 and r2, in
    // leg-1 units.
    static int CalcCombinationVolume(int a, int b, double r1, double r2);

    // --- CqxCustomArbitrageApi ------------------------------------------------------------
    // UI thread: stops the timer, the handlers and the subscriber, then stops and joins every
    // group thread, saves the groups and empties the tables.
    void Release() override;
    int Init() override;
    int Reserved1() override { return 0; }
    const char* GetUserID() override;
    int WriteLog(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void Reserved2() override {}
    int ReqOrderInsert(boost::shared_ptr<CTqxInputOrderField> order) override;
    int ReqOrderAction(boost::shared_ptr<CTqxInputOrderActionField> action) override;
    int ReqQryTradingAccount(CTqxQryTradingAccountField* query) override;
    std::map<std::string, CTqxTradingAccountField>* QryTradingAccount(CTqxQryTradingAccountField* query) override;
    int ReqQryInstrument(CTqxQryInstrumentField* query) override;
    std::map<std::string, CTqxInstrumentField>* QryInstrument(CTqxQryInstrumentField* query) override;

    // --- Quote and trade paths --------------------------------------------------------------
    // The store's quote thread: the leg quote goes straight to the running groups whose
    // trigger price it meets, and they are woken, when the engine's lock is free at once (else
    // the subscriber does it all).
    void OnStoreQuote(const CTqxDepthMarketDataField& quote, std::uint32_t version) override;
    // Subscriber thread: queues the quote to the groups on its legs and wakes them, those whose
    // trigger price it meets first (unless OnStoreQuote did them), and shows it on the board.
    void OnMarketData(CTqxDepthMarketDataField* quote) override;
    int OnTradeData(TTradeData* data) override;
    // Any thread: recomputes the instrument's quote from the store's leg snapshots. 0; -1
    // unknown or a formula failure; -2 / -3 no snapshot of leg 1 / leg 2.
    int CalcArbitrageQuote(const std::string& name);
    // A consistent copy of the instrument's live quote; false when unknown.
    bool GetArbitrageQuote(const std::string& name, TArbitrageMarketDataField& out);

    // --- Management (UI thread) ---------------------------------------------------------------
    int AddArbitrageInstrument(CTqxArbitrageInstrumentGroupField& def);
    int DeleteArbitrageInstrument(const std::string& name);
    // Checks the new definition before it replaces the old one: on -2 the old one stays.
    int ModifyArbitrageInstrument(CTqxArbitrageInstrumentGroupField& def);
    // A copy of the definition; false when unknown.
    bool GetArbitrageInstrument(const std::string& name, CTqxArbitrageInstrumentGroupField& out);
    bool IsLegOfArbitrageInstrument(const std::string& name, const std::string& instrumentID);
    // A copy of every definition, by name.
    TArbitrageInstrumentMap GetArbitrageInstruments();
    // The new GroupID, or -1 / -2. The group's thread is configured, then started.
    int AddGroup(TArbitrageGroupPtr group);
    // 0 (also for an unknown id), -1. Stops the thread and joins it.
    int DeleteGroup(int groupID);
    int RunGroup(int groupID, bool run);
    int PauseResumeGroup(int groupID);
    int ModifyGroup(TArbitrageGroupPtr group);
    // The pause slots (Stop_Time0 ..) and start slots (auto_time1 ..), "hh:mm:ss" or empty;
    // 0, -1 unknown group or a text that is not a time of day.
    int SetGroupTimes(int groupID, const std::string (&stops)[kArbitrageTimeSlots],
                      const std::string (&starts)[kArbitrageTimeSlots]);
    // A copy of the record; false when unknown.
    bool GetGroup(int groupID, CTqxArbitrageGroupInstanceField& out);
    // Every group's GroupID, in GroupID order.
    std::vector<int> GetGroupIDs();
    // The group's thread (owned by the engine until the group is deleted), or null.
    CCustomArbitrageThread* GetGroupThread(int groupID);
    // The groups' changes waiting for the run view.
    CArbitrageGroupChanges& GroupChanges() { return m_GroupChanges; }
    int GetLeg1Volume(const CTqxArbitrageGroupInstanceField& group, int& volume);
    bool CheckEntryVolume(const std::string& name, int volume);
    int SaveArbitrageInstruments();
    int SaveArbitrageGroups();
    int LoadArbitrageGroups(const std::string& path);
    int WriteGroupFile(const std::string& path);

    // --- Timer --------------------------------------------------------------------------------
    // Timer thread (tests call it directly): fires the set times whose time of day lies in
    // (previous, now]: a running group's pause, a timer-paused group's resume.
    void OnTimer(std::time_t previous, std::time_t now);
    // Ticks handled by the timer thread (tests wait on it).
    unsigned long TimerTicks();

    static std::string InstrumentFilePath();
    std::string GroupFilePath();

  private:
    int CheckArbitrageInstrument(const CTqxArbitrageInstrumentGroupField& def, bool exists);
    void IndexInstrument(const CTqxArbitrageInstrumentGroupField& def);
    void UnindexInstrument(const CTqxArbitrageInstrumentGroupField& def);
    // board: the board is told the new quote.
    int CalcArbitrageQuoteLocked(const std::string& name, bool board = true);
    // Outside m_Lock: the store hands this engine its legs' quotes on its quote thread.
    void RouteStoreQuotes();
    int GetLeg1VolumeLocked(const CTqxArbitrageGroupInstanceField& group, int& volume);
    bool CheckEntryVolumeLocked(const std::string& name, int volume);
    int CreateGroupThread(const TArbitrageGroupPtr& group, std::unique_ptr<CCustomArbitrageThread>& out);
    void StartTimer();
    void StopTimer();
    void TimerLoop();
    struct TSaveEntry {
        CTqxArbitrageGroupInstanceField Group;
        int BuyVolume;
        int StrategyPhase;
    };
    // Under m_Lock: copies of the groups as the file keeps them, in GroupID order.
    std::vector<TSaveEntry> GroupFileEntries();

    CSystemData* m_pStore;
    CArbitrageGroupChanges m_GroupChanges;  // before the threads, which tell it
    std::mutex m_Lock;
    TArbitrageInstrumentMap m_mapInstruments;                 // m_Lock
    TArbitrageGroupSet m_Groups;                              // m_Lock
    // Each leg's arbitrage instruments, and the version of its last quote that OnStoreQuote
    // routed (0: none).
    struct TLegIndex {
        std::set<std::string> Names;
        std::uint32_t RoutedVersion = 0;
    };
    std::map<std::string, TLegIndex, std::less<>> m_mapLegIndex;  // m_Lock
    std::map<std::string, boost::shared_ptr<TArbitrageMarketDataField>> m_mapQuotes;  // m_Lock
    std::map<int, std::unique_ptr<CCustomArbitrageThread>> m_Threads;                 // m_Lock
    // Each arbitrage instrument's groups as the quote path checks them: their trigger prices
    // and threads side by side, remade after the groups changed (m_Lock).
    struct TQuoteRoute {
        TArbitrageTriggers Triggers;
        int GroupID;
        CCustomArbitrageThread* Thread;
    };
    std::map<std::string, std::vector<TQuoteRoute>> m_mapQuoteRoutes;  // m_Lock
    bool m_bQuoteRoutesStale = true;                                   // m_Lock
    void MakeQuoteRoutes();  // under m_Lock
    // The subscriber thread's list of groups to wake after a quote; while it wakes them it
    // holds m_QuoteWakeLock, which DeleteGroup takes before it frees a thread.
    std::vector<CCustomArbitrageThread*> m_QuoteWakes;
    std::vector<CCustomArbitrageThread*> m_QuoteRest;  // the groups that do not act on the quote
    std::mutex m_QuoteWakeLock;
    std::mutex m_OrderRefMutex;
    std::map<std::string, int> m_mapOrderRefGroup;  // m_OrderRefMutex
    std::map<std::string, CTqxInstrumentField> m_mapInstrumentCopy;
    std::map<std::string, CTqxTradingAccountField> m_mapAccountCopy;
    bool m_bTradeHandlerRegistered = false;
    bool m_bLoadingGroups = false;
    bool m_bStarted = false;  // UI thread: from Init to Release  // UI thread: no save per group while the file is read

    std::mutex m_TimerLock;
    std::condition_variable m_TimerWake;
    bool m_bTimerStop = false;          // m_TimerLock
    unsigned long m_nTimerTicks = 0;    // m_TimerLock
    std::thread m_TimerThread;
};
