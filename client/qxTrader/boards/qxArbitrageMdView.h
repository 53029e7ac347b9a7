#pragma once
// The arbitrage quote board ("套利行情"): one row per arbitrage instrument with the
// combination's best bid and ask and their volumes, as the engine computes them from the legs.
//
// Threads. The UI thread builds the board and runs every handler. The engine's threads reach
// it only through the notifier (OnArbitrageQuote), which keeps a copy of the quote and posts
// WM_ARBITRAGE_QUOTE; the quotes waiting are guarded by their own lock, and a newer quote of an
// instrument replaces the one still waiting.

#include <QWidget>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "settings/ColorFont.h"
#include "settings/GridColumns.h"
#include "settings/InstrumentIDMap.h"
#include "strategy/ArbitrageBoardNotifier.h"
#include "ui/GridCtrl.h"
#include "ui/MessageWnd.h"

class CCustomArbitrageApiImpl;
class QMenu;

// What the board asks of the windows around it (UI thread); each may be left empty.
struct TArbitrageBoardHooks {
    // "套利合约设置": the instrument dialog with the selected name (empty for none) and every
    // row's name in row order.
    std::function<void(const std::string& name, const std::vector<std::string>& names)> OpenInstrumentDialog;
    // "增加组合": a new group of the instrument.
    std::function<void(const std::string& name)> AddGroup;
};

class CqxArbitrageMdView : public CMessageWnd<QWidget>, public CArbitrageBoardNotifier {
    Q_OBJECT

  public:
    enum : int {
        ID_INSTRUMENT_SETTINGS = 32783,
        ID_DELETE_INSTRUMENT = 32807,
        ID_ADD_GROUP = 32784,
        ID_EXPORT_LIST = 32778,
        ID_AUTO_FIT = 32779,
    };
    // Kinds of WM_ARBITRAGE_INSTRUMENT_CHANGED.
    enum : int { INSTRUMENT_ADDED = 1, INSTRUMENT_DELETED = 2, INSTRUMENT_MODIFIED = 3 };

    static constexpr const char* kLayoutPath = "customize/ArbitrageMD_col.xml";
    static constexpr const char* kListPath = "customize/CustomArbitrageInstrument.xml";

    // UI thread. `engine`: g_pArbitrageApi when null.
    explicit CqxArbitrageMdView(CCustomArbitrageApiImpl* engine = nullptr, QWidget* parent = nullptr);
    // Leaves the engine's slot, then saves the column widths.
    ~CqxArbitrageMdView() override;

    TArbitrageBoardHooks& Hooks() { return m_Hooks; }
    // UI thread: look, layout, rows; enters the engine's slot (when no board is in it) and asks
    // for every instrument's quote. 0.
    int OnInitialUpdate();

    // The notifier (any thread, see the header of the notifier).
    void OnArbitrageQuote(const TArbitrageMarketDataField& quote) override;

    // Any thread: posts WM_ARBITRAGE_INSTRUMENT_CHANGED with the name (kinds 1 and 3) or the row
    // (kind 2); the board takes a copy.
    void PostInstrumentChanged(int kind, const std::string& name, int row = 0);

    // UI thread. The selected instrument's name, empty when the selected row is no data row or
    // not in the list.
    std::string GetSelectedInstrument() const;
    // The row of the name, 0 when it has none.
    int RowOf(const std::string& name) const;
    // Every row's name in row order.
    std::vector<std::string> Names() const;
    // A click on a row, as the grid reports it.
    void SelectRow(int row);
    void OnCommand(int id);
    // The menu of a right click on grid row `row` (-1 when the click hit no cell).
    QMenu* OpenContextMenu(int row, const QPoint& globalPos, bool show = true);
    CGridCtrl& Grid() { return *m_pGrid; }

  private:
    struct TInstrumentChange {
        int kind;
        std::string name;
        int row;
    };
    void ApplyLook();
    void FillRows();
    void StyleRow(int row);
    void WriteQuote(int row, const TArbitrageMarketDataField& quote, bool compare);
    void WriteCell(int row, int column, const QString& text, QRgb colour);
    void RefreshQuotes();
    void DeleteSelected();
    void SaveWidths();
    LRESULT OnQuote(WPARAM, LPARAM);
    LRESULT OnInstrumentChanged(WPARAM, LPARAM);
    LRESULT OnQuoteRefresh(WPARAM, LPARAM);
    LRESULT OnGridSettingsChanged(WPARAM, LPARAM);
    QRgb Colour(COLORREF colour) const;

    CCustomArbitrageApiImpl* m_pEngine;
    CGridCtrl* m_pGrid;
    TArbitrageBoardHooks m_Hooks;
    TColorFont m_Look{};
    TGridColumnInfoMap m_Layout;
    std::vector<unsigned> m_Kinds;  // by grid column, from m_Layout
    TInstrumentIDMap m_List;        // row number -> name; row n is grid row n
    int m_nSelectedRow = -1;
    static constexpr QRgb kNoColour = 0;  // alpha 0: no colour a cell is given
    std::vector<QRgb> m_ShownColours;     // text colour of each cell, by row * columns + column
    bool m_bInSlot = false;

    std::mutex m_PostLock;  // what follows
    std::map<std::string, TArbitrageMarketDataField> m_PendingQuotes;
    bool m_bQuotePosted = false;
    std::vector<TInstrumentChange> m_PendingChanges;
};
