#pragma once
// The user-strategy host: loads the strategy library "libCustomTactic.so", gives it the
// terminal as IMarket, and feeds its ITacticEngine quotes, its own orders' trade data and the
// quote board's menu.
//
// Threads: the UI thread builds, initialises, releases and deletes the host and calls the menu
// and widget members; the host's quote subscriber thread calls OnMarketData (and the
// strategy's OnQuot); the store's trade-data worker OnTradeData, which only hands a copy to
// the host's private queue without waiting; that queue's worker calls OnTrade, OnOrder and
// OnOrderAction. IMarket is called from any thread. The strategy is called under no lock.
//
// A strategy that throws is logged and called no more. One that does not come back from a
// queue call within 2 s of Release is given up on: the host then keeps the library loaded,
// calls no ShutTacticEngine, and must be deleted through Delete, which keeps it alive.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DataSpiHandler.h"
#include "core/MarketDataSpiHandler.h"
#include "core/THandler.h"
#include "core/TradeData.h"
#include "strategy/sdk/CustomTactic.h"

class CSystemData;
class CTacticGuard;
class CCustomTacticTradeSpiHandler;
struct CTqxTradingCodeField;

// The library's file name.
inline constexpr const char* kTacticLibraryName = "libCustomTactic.so";
// How long Release waits for a strategy call in progress on the queue.
inline constexpr std::chrono::milliseconds kTacticCallPatience{2000};

class CCustomTacticApi : public IMarket, public CMarketDataSpiHandler, public CTHandler<TTradeData> {
  public:
    // libraryPath: the library's absolute path (DefaultLibraryPath in the terminal); store:
    // g_pSystemData when null.
    explicit CCustomTacticApi(std::string libraryPath, CSystemData* store = nullptr);
    // Releases a host not released, then ShutTacticEngine and unloads the library, unless the
    // strategy was given up on (see Delete).
    ~CCustomTacticApi() override;

    // The library beside the running executable.
    static std::string DefaultLibraryPath();
    // Deletes the host, or, when a strategy call was given up on, releases it and keeps it
    // (and the library) for the rest of the process.
    static void Delete(CCustomTacticApi* host);

    // UI thread. 0, or -1 (logged): library not loaded, "InitTacticEngine" missing, or null.
    int Init();
    // UI thread: stops the data flow to the strategy; 0. A second call does nothing.
    int Release();
    // True when a strategy call outlived Release.
    bool GaveUp() const { return m_bGaveUp; }
    // Any thread, after Release: whether the queue's worker has ended (also one given up on).
    bool QueueWorkerEnded() const { return !m_pQueue || m_pQueue->WorkerEnded(); }
    // Any thread: the trading-code map becomes the one trading code.
    void SelectTradingCode(const CTqxTradingCodeField& code);
    // Any thread: the host's record of the instrument, made (from the store's snapshot when
    // there is one) when missing; nothing is subscribed.
    const CKTQuot* GetQuot(const char* instrumentID);
    // True while there is a strategy that may be called.
    bool HasEngine() const;

    // --- UI thread ------------------------------------------------------------------------
    // The strategy's window inside parent, or null (logged) when it has none.
    QWidget* CreateTacticFrame(QWidget* parent);
    void OnQuoteMenu(QMenu* menu, int side);
    void OnMenuCommand(int commandID);

    // --- IMarket (any thread) -------------------------------------------------------------
    void WriteLog(int level, const char* text) override;
    const CKTQuot* SubscribeQuot(const char* instrumentID) override;
    bool InsertOrder(char* orderRef, const char* remark, const char* account, const char* instrumentID,
                     char direction, char offset, double price, int volume, char timeFlag) override;
    bool CancelOrderBySysID(const char* exchange, const char* orderSysID) override;
    bool CancelOrderByRef(const char* orderRef) override;
    const TTacticTradingCodes* GetTradingCodes() override;
    const TTacticContracts* GetContracts() override;
    const CTqxInvestorPositionField* GetPosition(const char* account, const char* instrumentID,
                                                 const char* clientID, char direction, char hedgeFlag) override;
    const char* GetClientID(const char* exchange, const char* account) override;
    const char* GetUserID() override;
    bool InsertOrderEx(char* orderRef, const char* remark, const char* account, const char* instrumentID,
                       char direction, char offset, double price, int volume, int reserved,
                       char timeFlag) override;
    bool CopyQuot(const CKTQuot* record, CKTQuot& out) override;

    // --- Data paths -----------------------------------------------------------------------
    void OnMarketData(CTqxDepthMarketDataField* quote) override;
    int OnTradeData(TTradeData* data) override;

  private:
    using TQueue = CDataSpiHandler<8192>;

    // Why the order may not be sent, or null.
    const char* CheckOrder(const char* orderRef, const char* remark, const char* account, const char* instrumentID,
                           char direction, char offset, double price, int volume);
    // Under m_QuoteLock: the record, made when missing.
    CKTQuot& QuoteRecord(const char* instrumentID);
    bool SendCancel(CTqxInputOrderActionField& action);
    void BuildContracts();
    // Makes `next` the current trading-code map unless it equals it; the old one is kept.
    const TTacticTradingCodes* SwapTradingCodes(std::shared_ptr<TTacticTradingCodes> next);
    void* Symbol(const char* name);

    CSystemData* m_pStore;
    const std::string m_strLibraryPath;
    void* m_hLibrary = nullptr;
    std::shared_ptr<CTacticGuard> m_pGuard;
    // Instrument id -> record; records are never removed while the host lives.
    std::mutex m_QuoteLock;
    std::map<std::string, std::unique_ptr<CKTQuot>> m_Quotes;
    std::unique_ptr<TQueue> m_pQueue;
    std::unique_ptr<CCustomTacticTradeSpiHandler> m_pTradeSpi;
    std::mutex m_MapLock;  // guards the trading-code maps
    std::shared_ptr<TTacticTradingCodes> m_pTradingCodes;
    std::vector<std::shared_ptr<TTacticTradingCodes>> m_OldTradingCodes;  // handed out before
    std::unique_ptr<TTacticContracts> m_pContracts;
    bool m_bHandlerRegistered = false;  // UI thread
    bool m_bReleased = false;           // UI thread
    bool m_bGaveUp = false;             // UI thread
    std::atomic<bool> m_bPushRefused{false};  // the store's worker: the last push was refused
};
