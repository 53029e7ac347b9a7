#pragma once
// The main quote board ("自定义行情"): one grid row per instrument of the trader's own list,
// kept current from the in-process quote distribution. A widget of its own, so that the main
// frame hosts it as a tab and a test builds it alone.
//
// Threads. The UI thread builds the board and runs every handler. The subscriber thread runs
// OnMarketData, which writes the quote's row into the grid's cells (never into a widget). The
// view mutex guards the rows (the own list, the row index, the cells' last texts) between the
// two; it is taken before the grid's lock and never held while waiting for anything else.

#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "boards/InstrumentDlg.h"
#include "boards/QuoteColumns.h"
#include "core/MarketDataSpiHandler.h"
#include "settingsdlg/ColSetDlg.h"
#include "settings/ColorFont.h"
#include "settings/GridColumns.h"
#include "settings/InstrumentIDMap.h"
#include "ui/GridCtrl.h"
#include "ui/MessageWnd.h"

class CSystemData;
class QMenu;

// What the board asks of the windows around it; each may be left empty (then the board does
// without). Called on the UI thread.
struct TQuoteBoardHooks {
    // A row click: the instrument and a side (1 buy, 0 sell, 255 none) for the order pane.
    std::function<void(unsigned char side, CTqxInstrumentField* instrument)> SelectOrderInstrument;
    // The selected row changed: the instrument alone for the order pane (null for none).
    std::function<void(CTqxInstrumentField* instrument)> ShowOrderInstrument;
    // The keyboard-order engine: whether it is on, switching it, whether a key is bound, and
    // the order of a bound key for the quote (false when there is no order pane).
    std::function<bool()> IsKeyboardOrderOn;
    std::function<void(bool on)> SetKeyboardOrderOn;
    std::function<bool(char key)> IsOrderKey;
    std::function<bool(char key, const CTqxDepthMarketDataField& quote)> OrderByKey;
    // The right-click menu of a row: the plug-in appends its items. `side` is 3 for a bid
    // column, 1 for an ask column, 0 otherwise; `quote` is null before the first quote.
    std::function<void(QMenu& menu, int side, const CTqxDepthMarketDataField* quote)> ExtendRowMenu;
    // The own list changed through the list dialog (the arbitrage board follows it).
    std::function<void()> OwnListChanged;
};

class CqxTraderView : public CMessageWnd<QWidget>, public CMarketDataSpiHandler {
    Q_OBJECT

  public:
    // Menu commands of the board.
    enum : int {
        ID_COLUMN_SETTINGS = ID_GRID_COLUMN_SETTINGS,
        ID_EXPORT_LIST = 32778,
        ID_AUTO_FIT = 32779,
        ID_SET_OWN_LIST = 32775,
        ID_DELETE_ROW = 32806,
    };

    // The own list's file, relative to the working folder.
    static constexpr const char* kOwnListPath = CInstrumentDlg::kListPath;

    // UI thread. `store` is the trading core's store (g_pSystemData when null).
    explicit CqxTraderView(QWidget* parent = nullptr, CSystemData* store = nullptr);
    // Stops the subscriber thread, then saves the column widths.
    ~CqxTraderView() override;

    // UI thread, before OnInitialUpdate.
    TQuoteBoardHooks& Hooks() { return m_Hooks; }

    // UI thread: starts the subscriber, builds the board, subscribes the list. 0, or the
    // first failure (each also shown as the Part's box).
    int OnInitialUpdate();

    // Subscriber thread: the quote's row, if the list has it.
    void OnMarketData(CTqxDepthMarketDataField* quote) override;

    // UI thread. The board the other windows reach (g_pQuoteBoardView).
    static int AddInstruments(std::vector<std::string>& ids);
    static int HotKeyOrder(char key);
    static int ToggleKeyboardOrder();

    // UI thread: the commands of the right-click menu.
    void OnCommand(int id);
    // UI thread: the menu of a right click on grid row `row`, column `column` (-1 when the
    // click hit no cell); shown at `globalPos` when `show`.
    QMenu* OpenContextMenu(int row, int column, const QPoint& globalPos, bool show = true);

    CGridCtrl& Grid() { return *m_pGrid; }
    CTqxInstrumentField* SelectedInstrument() const { return m_pSelectedInstrument; }
    int RightClickedRow() const { return m_nRightClickedRow; }
    // A copy of the own list, under the view mutex.
    TInstrumentIDMap OwnList();

  private:
    // One shown cell as last written, so that a quote rewrites only what changed.
    struct TShownCell {
        char text[kQuoteCellSize]{};
        double value = 0;  // atof of text
        QRgb fore = 0;
    };
    struct TBoardRow {
        std::string id;
        CTqxInstrumentField* instrument = nullptr;
        const char* priceFormat = "%.2lf";
        char exchange = 0;
        const char* exchangeName = nullptr;
        int slot = -1;  // the store's slot of the instrument; -1 for a blank row
        // By grid column; empty until the row's first quote (ShownCells): a 20,000-row
        // board writes no cells for rows that were never quoted.
        std::vector<TShownCell> cells;
    };

    int InitBoard();
    void ApplyLook();
    void FitNewLayout();
    // Callers hold the view mutex.
    void FillRows(bool reapplyLook);
    // The rows as made: their index, texts and last quotes, shown.
    void ShowRows();
    void WriteQuoteCells(int row, const CTqxDepthMarketDataField& quote);
    // The row's shown cells, made now when the row has none.
    std::vector<TShownCell>& ShownCells(TBoardRow& row) const;
    // A shown cell's text (as a cell holds it, at most kQuoteCellSize - 1 bytes) and colour,
    // made or not.
    std::string_view ShownText(const TBoardRow& row, size_t column) const;
    // `plain`: the text colour of a row not quoted yet, converted once by the caller.
    static QRgb ShownFore(const TBoardRow& row, size_t column, QRgb plain) {
        return row.cells.empty() ? plain : row.cells[column].fore;
    }
    // The quote into the row's last texts; into grid row `r` as well unless it is 0.
    void TakeQuote(TBoardRow& row, const CTqxDepthMarketDataField& quote, int r);
    // The rows from `first` on, from their last texts, as one block of the grid.
    void WriteRowsFrom(int first);
    void IndexRows();
    void RowsFromOwnList();
    int SaveOwnList(const TInstrumentIDMap& list);
    // The board holds the quotes of its own list, and only those (UI thread, outside the
    // view mutex).
    void HoldOwnListQuotes();
    int AddOwnInstruments(std::vector<std::string>& ids);
    int OrderByKey(char key);
    int SwitchKeyboardOrder();
    void SortByColumn(int column);
    void DeleteRightClickedRow();
    void OpenOwnListDialog();
    void AutoFit();
    void SaveWidths();
    LRESULT OnGridSettingsChanged(WPARAM, LPARAM);
    void OnRowClicked(int row, int column);
    void OnSelectionChanged(int row);
    unsigned KindAt(int column) const;
    QRgb Colour(COLORREF colour) const;

    CSystemData* m_pStore;
    CGridCtrl* m_pGrid;
    TQuoteBoardHooks m_Hooks;
    TColorFont m_Look{};
    TGridColumnInfoMap m_Layout;
    std::vector<unsigned> m_Kinds;  // by grid column, from m_Layout

    std::mutex m_ViewMutex;  // guards what follows, to the sort state
    TInstrumentIDMap m_OwnList;
    std::vector<TBoardRow> m_Rows;  // grid row r is m_Rows[r - 1]
    std::vector<int> m_RowOfSlot;   // the store's slot -> grid row (0: none)
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;

    CTqxInstrumentField* m_pSelectedInstrument = nullptr;
    int m_nRightClickedRow = 0;
    std::atomic<bool> m_bClosing{false};
};

// The board, from its first update on; null before and after.
extern CqxTraderView* g_pQuoteBoardView;
