#pragma once
// The option board ("期权T型报价行情"): the options of one underlying as a T, one grid row per
// strike, the calls' columns left of the strike, the puts' mirrored on the right. A second tab
// shows the model's implied volatility and greeks in the same shape. Above the grid, the
// underlying's header and the call/put pressure.
//
// Threads. The UI thread builds the board and runs every handler; it alone touches widgets.
// The subscriber thread runs OnMarketData: it writes the grid's cells (under the grid's lock)
// and the header's texts into m_Header, which the UI thread shows from a queued call. The view
// mutex guards the board state both read (the strike list, the option codes, the layout, the
// tab, the remembered rows, the active model parameters and the header); it is taken before
// the grid's lock and never held while waiting for anything else.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/MarketDataSpiHandler.h"
#include "settingsdlg/ColSetDlg.h"
#include "settings/ColorFont.h"
#include "settings/GridColumns.h"
#include "ui/GridCtrl.h"
#include "ui/MessageWnd.h"

class CSystemData;
class CRatioStatic;
class QComboBox;
class QLabel;
class QMenu;

// What the board asks of the windows around it; either may be left empty. UI thread.
struct TOptionBoardHooks {
    // A bid or ask click: the option and a side (1 buy, 0 sell, 255 none) for the order pane.
    std::function<void(unsigned char side, CTqxInstrumentField* option)> SelectOrderInstrument;
    // A "询价" click: the RFQ dialog for the option, with the index of its exchange in the
    // board's exchange combo.
    std::function<void(const std::string& optionID, int exchangeIndex)> OpenRFQ;
};

// One set of model parameters of "m_GreeksParam" in "config.xml".
struct TGreeksParam {
    double rate = 0;  // the model's risk-free rate
    double hv = 0;    // the volatility of the greeks
};

class CqxOptionMdView : public CMessageWnd<QWidget>, public CMarketDataSpiHandler {
    Q_OBJECT

  public:
    enum : int {
        ID_COLUMN_SETTINGS = ID_GRID_COLUMN_SETTINGS,
        ID_AUTO_FIT = 32779,
    };
    enum : int { TAB_QUOTES = 0, TAB_RISK = 1 };
    // The parameter sets: 1 for the product "SR", 0 for every other.
    static constexpr int kSetOther = 0;
    static constexpr int kSetSR = 1;
    static constexpr const char* kConfigPath = "config.xml";

    // Set 0 and set 1 before "config.xml", then what it gives (bad items logged and skipped).
    static std::array<TGreeksParam, 2> LoadGreeksParams(const char* path = kConfigPath);

    // UI thread. `store` is the trading core's store (g_pSystemData when null).
    explicit CqxOptionMdView(QWidget* parent = nullptr, CSystemData* store = nullptr);
    // Stops the subscriber thread, saves the current tab's widths, clears g_pOptionBoardView.
    ~CqxOptionMdView() override;

    // UI thread, before OnInitialUpdate.
    TOptionBoardHooks& Hooks() { return m_Hooks; }
    // UI thread: fills the combos, builds the grid, starts the subscriber; 0, or -1 when the
    // subscriber could not start.
    int OnInitialUpdate();

    // Subscriber thread.
    void OnMarketData(CTqxDepthMarketDataField* quote) override;

    // UI thread: shows the T of an instrument's underlying (an option's, or the instrument's
    // own when it has options) on the board of g_pOptionBoardView.
    static void SelectUnderlying(const CTqxInstrumentField* instrument);

    // UI thread: the combo handlers, as a change of selection runs them.
    void OnExchangeChanged();
    void OnProductChanged();
    void OnUnderlyingChanged();
    void OnTabChanged();
    // UI thread: a left click on grid row `row`, column `column`.
    void OnGridClicked(int row, int column);
    void OnCommand(int id);
    QMenu* OpenContextMenu(const QPoint& globalPos, bool show = true);

    // UI thread: what the RFQ dialog lists from the board. The exchange combo's texts in
    // order ("全部" first), and the underlyings of exchange index `index` (every listed one
    // for 0), in the product combo's order.
    QStringList ExchangeNames() const;
    std::vector<std::string> UnderlyingsOf(int exchangeIndex) const;

    CGridCtrl& Grid() { return *m_pGrid; }
    QComboBox* ExchangeCombo() const { return m_pExchange; }
    QComboBox* ProductCombo() const { return m_pProduct; }
    QComboBox* UnderlyingCombo() const { return m_pUnderlying; }
    QComboBox* TabCombo() const { return m_pTab; }
    // The grid column of the strike, and of layout position `p` on a side.
    int StrikeColumn() const;
    int SideColumn(int p, bool put) const;
    // The header's statics by their control id (1204, 1205, 1114, 1111, 1112, 1207, 1209,
    // 1210), as last shown; and the two bars (1206, 1208).
    QLabel* Static(int id) const;
    CRatioStatic* BalanceBar() const { return m_pBalance; }
    CRatioStatic* PressureBar() const { return m_pPressure; }
    // Under the view mutex: what the subscriber has left for the header, shown now (the
    // queued call does the same).
    void ShowHeaderNow();
    // Under the view mutex.
    int LastPriceRow();
    int PreSettlementRow();
    int DaysToExpiry();
    TGreeksParam ActiveParams();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    struct TStrike {
        double strike = 0;
        CTqxInstrumentField* call = nullptr;
        CTqxInstrumentField* put = nullptr;
    };
    // One option's volumes for the pressure.
    struct TBook {
        int bid = 0;
        int ask = 0;
    };
    // The header as the subscriber formats it; shown by the UI thread.
    struct THeader {
        char last[32] = "";
        char change[48] = "";
        QRgb changeColour = 0;
        char bid[48] = "";
        char ask[48] = "";
        char volume[24] = "";
        float balance = 0;
        char pressureBuy[24] = "";
        char pressureSell[8] = "";
        float pressure = 0;
    };

    void MakeWidgets();
    // The products of exchange index `index` (every exchange's for 0).
    std::set<std::string> ProductsOf(int exchangeIndex) const;
    void FillExchanges();
    // UI thread, under the view mutex.
    void BuildColumns();
    void PaintRows(int first);
    // "执行价" and the chain's expiry (month and day) when it has one.
    std::string StrikeTitle() const;
    void ShowUnderlying();
    // Under the view mutex (and, for the writers, the grid's lock).
    void WriteOptionCells(int code, const CTqxDepthMarketDataField* s);
    void WriteRiskCells(int code, const CTqxDepthMarketDataField* s);
    void WriteCells(int code, const CTqxDepthMarketDataField* s);
    void UpdateHeader(const CTqxDepthMarketDataField& s);
    void UpdatePressure();
    int NearestStrikeRow(double price) const;
    void ShadeRows();
    void ReadStrikeColours();
    void PostHeader();
    void SaveWidths();
    void AutoFit();
    LRESULT OnGridSettingsChanged(WPARAM, LPARAM);
    int ExchangeIndexOf(const CTqxInstrumentField& option) const;
    QRgb Colour(COLORREF colour) const;

    CSystemData* m_pStore;
    TOptionBoardHooks m_Hooks;
    TColorFont m_Look{};
    int m_nTradingDay = 0;
    std::array<TGreeksParam, 2> m_Params{};
    QRgb m_StrikeColour = 0;
    QRgb m_StrikeText = 0;

    QComboBox* m_pExchange = nullptr;  // 1199
    QComboBox* m_pProduct = nullptr;   // 1203
    QComboBox* m_pUnderlying = nullptr;  // 1200
    QComboBox* m_pTab = nullptr;       // 1201
    CGridCtrl* m_pGrid = nullptr;      // 1202
    std::map<int, QLabel*> m_Statics;
    CRatioStatic* m_pBalance = nullptr;   // 1206
    CRatioStatic* m_pPressure = nullptr;  // 1208

    // Built at the first update; UI thread only.
    std::vector<std::string> m_ExchangeCodes;  // by exchange index - 1
    std::map<int, std::set<std::string>> m_ProductsOf;  // exchange index -> product ids
    std::map<std::string, std::set<std::string>> m_UnderlyingsOf;  // product id -> underlyings

    std::mutex m_ViewMutex;  // guards what follows
    int m_nTab = TAB_QUOTES;
    TGridColumnInfoMap m_Layout;
    std::vector<unsigned> m_Kinds;  // by layout position; the last is the strike
    std::string m_sUnderlying;
    const char* m_pPriceFormat = "%.0lf";
    std::vector<TStrike> m_Strikes;  // grid row r is m_Strikes[r - 1]
    std::unordered_map<std::string, int> m_CodeOf;  // option id -> row * 2 (+ 1 for the put)
    std::vector<TBook> m_Books;  // by code
    TBook m_UnderlyingBook;
    double m_dUnderlyingLast = 0;
    double m_dUnderlyingPreSettlement = 0;
    int m_nDays = 0;
    char m_szExpiry[8] = "";
    int m_nPreRow = 0;
    int m_nLastRow = 0;
    int m_nActiveSet = -1;
    THeader m_Header;

    // The header's pace (UI thread): shown at most once a frame.
    static constexpr qint64 kHeaderFrameMs = 16;
    QTimer m_HeaderTimer;
    QElapsedTimer m_HeaderClock;
    std::atomic<bool> m_bHeaderPosted{false};
    std::atomic<bool> m_bClosing{false};
};

// The board, from its first update until it goes; null before and after.
extern std::atomic<CqxOptionMdView*> g_pOptionBoardView;
