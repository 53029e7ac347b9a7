#pragma once
// The account panes' forms: positions (with one-key close and reverse), trades, funds (which
// owns the local account feed), the message log and the RFQ notices. Each is one grid
// configured by its kind's column layout; the frame's refresh thread calls RefreshRows, which
// fills the rows from the store under the grid's lock.

#include <QColor>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "core/TqxFields.h"
#include "core/FrameViews.h"
#include "settings/GridColumns.h"
#include "trading/AccountFeed.h"
#include "ui/MessageWnd.h"

class CGridCtrl;
class CSystemData;
class QMenu;
class QString;
struct CTqxInstrumentField;

// The orders a reverse of the position sends, in order: the closes of what can be closed
// (today's and yesterday's apart where the exchange splits them), then the opening order of
// the volume closed. Prices: the limit on the side of the trade for the closes, `openPrice`
// for the opening order. Empty when nothing can be closed.
std::vector<CTqxInputOrderField> MakeReverseOrders(const CTqxInvestorPositionField& position,
                                                   const CTqxDepthMarketDataField& quote, const char* userID,
                                                   const char* clientID);
// The one closing order of one-key close for the position, or false when there is nothing to
// close or no price: today's closable part first where the exchange splits them.
bool MakeOneKeyCloseOrder(const CTqxInvestorPositionField& position, const CTqxDepthMarketDataField& quote,
                          int priceType, const char* userID, CTqxInputOrderField& out);

// The "期权内涵价值" cell of a position: "0.000" for a future, a short option or one out of
// the money; "-" when the underlying has no price (no quote: null); else total volume x
// difference x volume multiple.
QString PositionIntrinsicValue(const CTqxInvestorPositionField& position, const CTqxInstrumentField* instrument,
                               const CTqxDepthMarketDataField* underlying);

// The background of that cell for an option that expires soon: red with fewer than 2
// weekdays to its expiry (the trading day and the expiry both counted), orange with 2 to 5;
// none (nullopt) for a future, a later expiry or a date that cannot be read.
std::optional<QRgb> PositionIntrinsicBackground(const CTqxInstrumentField* instrument, int tradingDay);

class CAccountGridDialog : public CMessageWnd<QWidget>, public CPublicDialog {
  public:
    // The funds form starts the account feed with `feed` (address, port).
    CAccountGridDialog(int kind, CSystemData* store, AccountFeed::Options feed = {}, QWidget* parent = nullptr);
    ~CAccountGridDialog() override;

    QWidget* Form() override { return this; }
    bool HasWindow() const override { return m_bWindow.load(); }
    int RefreshRows(int count) override;

    int Kind() const { return m_nKind; }
    CGridCtrl& Grid() { return *m_pGrid; }
    // Positions: "一键平仓" and "反手" of the focused row (grid row, from 1).
    void OneKeyClose();
    void Reverse(int gridRow);
    // Positions: a click and a double click on a grid row, as "order_click" says: fill the
    // order pane (through `orderFromPosition`) or send the position's close.
    void OnPositionClick(int gridRow);
    void OnPositionDoubleClick(int gridRow);
    // Set by the frame: hands a position to the order pane. UI thread.
    std::function<void(const CTqxInvestorPositionField& position)> orderFromPosition;
    // Trades: "汇总" (true) or "明细"; a press on the shown one does nothing.
    void SetSummary(bool summary);
    bool IsSummary() const { return m_bSummary; }
    // Funds: the feed, null when it could not start.
    AccountFeed* Feed() { return m_pFeed.get(); }
    // RFQ notices: "应价", the two-sided quote dialog for the notice of the grid row, modal.
    void AnswerNotice(int gridRow);
    // Positions: "行权" for the option position of the grid row, modal; nothing for another.
    void ExerciseOption(int gridRow);
    // The context menu at `pos` (a position's menu offers "行权" for an option); shown
    // unless `popup` is false.
    QMenu* ContextMenu(const QPoint& pos, bool popup = true);
    // The layout file again (WM_GRID_SETTINGS_CHANGED), the rows filled in it.
    void ReloadLayout();

  private:
    void FillPositions();
    void FillTrades();
    void FillTradeSummary();
    void FillFunds();
    // Funds: the group of an account, by the exchange of its trading code.
    char FundsGroup(const char* accountID);
    void FillMessages();
    void FillRfqNotices();
    void SendFeed();
    bool SendOrder(CTqxInputOrderField& order);
    // The position of a grid row as the store has it now; false when gone or empty.
    bool LivePosition(int gridRow, CTqxInvestorPositionField& out);
    void QuickClose(const CTqxInvestorPositionField& position);

    int m_nKind;
    CSystemData* m_pStore;
    CGridCtrl* m_pGrid;
    TGridColumnInfoMap m_Layout;
    std::atomic<bool> m_bWindow{false};
    bool m_bSummary = false;     // trades: under the grid's lock
    int m_nTradeCount = 0;       // trades: the count of the last refresh, under the grid's lock
    int m_nLastCount = 0;        // the count of the last refresh, under the grid's lock
    // Positions: the position of each grid row (from 1), filled with the rows.
    std::vector<CTqxInvestorPositionField> m_RowPositions;  // under the grid's lock
    // Funds: one entry per account, updated under the grid's lock.
    std::map<std::string, std::shared_ptr<TSendCapital>> m_SendCapitals;
    std::map<std::string, char> m_FundsGroups;
    std::unique_ptr<AccountFeed> m_pFeed;
};
