/*
 * Shows the engine's arbitrage quotes in a grid whose data rows are numbered by the keys of
 * m_List. OnArbitrageQuote and PostInstrumentChanged may run on other threads, so they only store
 * data under m_PostLock and post a message; the handlers take that data out on the UI thread and
 * then touch the grid. OnInitialUpdate must follow the constructor, as it loads the layout, builds
 * the list and enters the notifier slot. A change of the list goes through FillRows, which drops
 * the shown prices, so RefreshQuotes then has the engine compute them again.
 */
#include "boards/qxArbitrageMdView.h"

#include <glog/logging.h>

#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>
#include <boost/make_shared.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "boards/BoardGrid.h"
#include "core/WindowMessages.h"
#include "settings/XmlStore.h"
#include "strategy/CustomArbitrageApiImpl.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

constexpr int kGridId = 1099;

// Each value is the index of its entry in kBoardColumns, so both must keep the same order. Where a
// kind stands in the grid depends on the layout and is looked up in m_Kinds.
enum : unsigned {
    COLUMN_NAME = 0,
    COLUMN_BID = 1,
    COLUMN_BID_VOLUME = 2,
    COLUMN_ASK = 3,
    COLUMN_ASK_VOLUME = 4,
    COLUMN_FORMULA = 5,
};

// The prices have room for a negative spread of six decimals.
const TGridColumnDef kBoardColumns[] = {
    {"\xCC\xD7\xC0\xFB\xBA\xCF\xD4\xBC\xC3\xFB\xB3\xC6", false, 180},  // 套利合约名称
    {"\xC2\xF2\xBC\xDB", true, 120},                                  // 买价
    {"\xC2\xF2\xC1\xBF", true, 80},                                   // 买量
    {"\xC2\xF4\xBC\xDB", true, 120},                                  // 卖价
    {"\xC2\xF4\xC1\xBF", true, 80},                                   // 卖量
    {"\xBC\xDB\xB8\xF1\xBC\xC6\xCB\xE3\xB9\xAB\xCA\xBD", false, 150},  // 价格计算公式
};

// WriteQuote compares these texts, so a move that does not reach the sixth decimal counts as no
// change.
QString PriceText(double price) { return QString::asprintf("%.6lf", price); }

}  // namespace

CqxArbitrageMdView::CqxArbitrageMdView(CCustomArbitrageApiImpl* engine, QWidget* parent)
    : CMessageWnd<QWidget>(parent), m_pEngine(engine != nullptr ? engine : g_pArbitrageApi),
      m_pGrid(new CGridCtrl(this)) {
    AssertOnUiThread("CqxArbitrageMdView::CqxArbitrageMdView");
    setWindowTitle(QStringLiteral("套利行情"));
    m_pGrid->setObjectName(QStringLiteral("grid%1").arg(kGridId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pGrid);
    m_Look = MakeDefaultColorFont();
    SetBoardGridSwitches(*m_pGrid);
    // The view counts data rows from 0, the board from 1 because its row 0 is the header: a click
    // on model row 0 selects board row 1.
    connect(m_pGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { SelectRow(index.row() + 1); });
    connect(m_pGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_pGrid->indexAt(pos);
        // The position arrives in viewport coordinates, so the viewport does the mapping and not
        // the grid.
        OpenContextMenu(index.isValid() ? index.row() + 1 : -1, m_pGrid->viewport()->mapToGlobal(pos));
    });
    OnMessage(WM_ARBITRAGE_QUOTE, &CqxArbitrageMdView::OnQuote);
    OnMessage(WM_ARBITRAGE_INSTRUMENT_CHANGED, &CqxArbitrageMdView::OnInstrumentChanged);
    OnMessage(WM_ARBITRAGE_QUOTE_REFRESH, &CqxArbitrageMdView::OnQuoteRefresh);
    OnMessage(WM_GRID_SETTINGS_CHANGED, &CqxArbitrageMdView::OnGridSettingsChanged);
}

CqxArbitrageMdView::~CqxArbitrageMdView() {
    AssertOnUiThread("CqxArbitrageMdView::~CqxArbitrageMdView");
    // No quote of the engine runs into the board once this returns.
    if (m_bInSlot) g_ArbitrageBoardSlot.Clear(this);
    // The layout is still empty when OnInitialUpdate never ran, and then there are no widths to
    // save.
    if (!m_Layout.empty()) SaveWidths();
}

QRgb CqxArbitrageMdView::Colour(COLORREF colour) const { return BoardColour(colour); }

// Copies the look into m_Look, from which the cell colours are taken later. Without a stored look
// the defaults are used and also saved.
void CqxArbitrageMdView::ApplyLook() {
    if (const TColorFont* look = GetColorFont()) {
        m_Look = *look;
    } else {
        m_Look = MakeDefaultColorFont();
        SaveColorFont(boost::make_shared<TColorFont>(m_Look));
    }
    ApplyBoardLook(*m_pGrid, m_Look);
}

// The order matters: FillRows needs the look and m_Kinds, and the slot has to be taken before
// RefreshQuotes because the results come back through it.
int CqxArbitrageMdView::OnInitialUpdate() {
    AssertOnUiThread("CqxArbitrageMdView::OnInitialUpdate");
    ApplyLook();
    OpenGridLayout(kLayoutPath, std::span<const TGridColumnDef>(kBoardColumns), m_Layout, *m_pGrid, false);
    m_Kinds = LayoutKinds(m_Layout, COLUMN_FORMULA + 1);
    for (int p = 0; p < static_cast<int>(m_Kinds.size()); ++p) m_pGrid->SetItemFormat(0, p, Qt::AlignCenter);

    // The trader's order first, as far as the engine still defines it; the others after, by name.
    TInstrumentIDMap loaded;
    if (LoadInstrumentIDMap(loaded, kListPath) != 0) {
        LOG(INFO) << "从文件(" << kListPath << ")读取套利合约设置失败，显示所有套利合约。";
        // Drops whatever a failed load may have left, so that the list is built from the engine's
        // names alone.
        loaded.clear();
    }
    const TArbitrageInstrumentMap defined =
        m_pEngine != nullptr ? m_pEngine->GetArbitrageInstruments() : TArbitrageInstrumentMap{};
    m_List.clear();
    // Appends a name under the next free row number and skips one already listed. A saved order B,
    // X, A with A, B, C defined gives B = 1, A = 2, C = 3.
    const auto add = [this](const std::string& name) {
        if (m_List.right.find(name) == m_List.right.end())
            m_List.insert(TInstrumentIDMap::value_type(static_cast<unsigned>(m_List.size() + 1), name));
    };
    for (const auto& entry : loaded.left)
        if (defined.count(entry.second) != 0) add(entry.second);
    for (const auto& [name, def] : defined) add(name);
    FillRows();
    // A board already in the slot stays there. m_bInSlot remembers whether this board entered, so
    // the destructor clears the slot only in that case.
    if (!g_ArbitrageBoardSlot.IsSet()) {
        g_ArbitrageBoardSlot.Set(this);
        m_bInSlot = true;
    }
    RefreshQuotes();
    return 0;
}

// Gives odd rows the first background colour and even rows the second. Takes no lock itself;
// FillRows holds the grid's.
void CqxArbitrageMdView::StyleRow(int row) {
    const QRgb back = Colour(row % 2 == 1 ? m_Look.backColor1 : m_Look.backColor2);
    for (int c = 0; c < m_pGrid->GetColumnCount(); ++c) {
        m_pGrid->SetItemBkColour(row, c, back);
        m_pGrid->SetItemFgColour(row, c, Colour(m_Look.texColor));
        m_pGrid->SetItemFormat(row, c, Qt::AlignCenter);
    }
}

// Rebuilds all data rows from m_List. Price and volume cells stay empty, which WriteQuote takes as
// having no earlier price, so the first quote appears in the plain text colour.
void CqxArbitrageMdView::FillRows() {
    std::lock_guard grid(m_pGrid->Lock());
    m_ShownColours.clear();  // StyleRow gives every cell its colour anew
    m_pGrid->DeleteNonFixedRows();
    // One more than the list, for the header in row 0.
    m_pGrid->SetRowCount(static_cast<int>(m_List.size()) + 1);
    for (const auto& entry : m_List.left) {
        const int row = static_cast<int>(entry.first);
        StyleRow(row);
        for (int c = 0; c < static_cast<int>(m_Kinds.size()); ++c) {
            if (m_Kinds[static_cast<size_t>(c)] == COLUMN_NAME) m_pGrid->SetItemTextGbk(row, c, entry.second);
        }
        CTqxArbitrageInstrumentGroupField def;
        // An instrument the engine does not return keeps an empty formula cell.
        if (m_pEngine != nullptr && m_pEngine->GetArbitrageInstrument(entry.second, def)) {
            for (int c = 0; c < static_cast<int>(m_Kinds.size()); ++c)
                if (m_Kinds[static_cast<size_t>(c)] == COLUMN_FORMULA) m_pGrid->SetItemTextGbk(row, c, def.PriceFormula);
        }
    }
}

// Text and colour are compared separately, because a repeated price keeps its text but still has
// to lose its up or down colour. The caller holds the grid lock.
void CqxArbitrageMdView::WriteCell(int row, int column, const QString& text, QRgb colour) {
    // Only a changed cell is written, so that a quote repaints only what it changed.
    const size_t at = static_cast<size_t>(row) * m_Kinds.size() + static_cast<size_t>(column);
    // With six columns, row 2 column 3 is entry 15. New entries get kNoColour, which differs from
    // the colours given to cells, so the first write to a cell sets its colour.
    if (at >= m_ShownColours.size()) m_ShownColours.resize(at + 1, kNoColour);
    if (m_pGrid->GetItemText(row, column) != text) m_pGrid->SetItemText(row, column, text);
    if (m_ShownColours[at] != colour) {
        m_pGrid->SetItemFgColour(row, column, colour);
        m_ShownColours[at] = colour;
    }
}

// Writes the bid and ask cells of one row and leaves name and formula alone. With compare false
// prices take the text colour, as after a changed definition, where the old price is no measure
// for the new one.
void CqxArbitrageMdView::WriteQuote(int row, const TArbitrageMarketDataField& quote, bool compare) {
    std::lock_guard grid(m_pGrid->Lock());
    const QRgb text = Colour(m_Look.texColor);
    for (int c = 0; c < static_cast<int>(m_Kinds.size()); ++c) {
        const unsigned kind = m_Kinds[static_cast<size_t>(c)];
        if (kind == COLUMN_BID || kind == COLUMN_ASK) {
            const bool bid = kind == COLUMN_BID;
            const double price = bid ? quote.BidPrice : quote.AskPrice;
            // A side without volume has no price: what it shows would come from an empty leg side.
            const int volume = bid ? quote.BidVolume : quote.AskVolume;
            if (!std::isfinite(price) || volume <= 0) {
                WriteCell(row, c, QStringLiteral("-"), text);
                continue;
            }
            const QString shown = m_pGrid->GetItemText(row, c);
            const QString now = PriceText(price);
            QRgb colour = text;
            // Coloured only against a real earlier price: an empty cell or "-" gives no direction,
            // and an equal text returns to the plain colour. From "-2.000000" a price of -1.5 is a
            // rise, since the signed values are compared.
            if (compare && !shown.isEmpty() && shown != QStringLiteral("-") && now != shown) {
                const double before = std::atof(shown.toLatin1().constData());
                colour = price > before ? Colour(m_Look.upColor) : Colour(m_Look.downColor);
            }
            WriteCell(row, c, now, colour);
        } else if (kind == COLUMN_BID_VOLUME || kind == COLUMN_ASK_VOLUME) {
            const int volume = kind == COLUMN_BID_VOLUME ? quote.BidVolume : quote.AskVolume;
            WriteCell(row, c, volume > 0 ? QString::number(volume) : QStringLiteral("-"), text);
        }
    }
}

// Keeps at most one quote message on its way. Three quotes of A and one of B arriving before the
// UI thread runs make one message and two waiting entries, the last of A and that of B.
void CqxArbitrageMdView::OnArbitrageQuote(const TArbitrageMarketDataField& quote) {
    bool post = false;
    {
        std::lock_guard lock(m_PostLock);
        m_PendingQuotes[quote.InstrumentName] = quote;
        post = !m_bQuotePosted;
        m_bQuotePosted = true;
    }
    // Posted after the lock is released, so OnQuote does not have to wait for this thread.
    if (post) ::PostMessage(this, WM_ARBITRAGE_QUOTE, 0, 0);
}

LRESULT CqxArbitrageMdView::OnQuote(WPARAM, LPARAM) {
    std::map<std::string, TArbitrageMarketDataField> quotes;
    {
        std::lock_guard lock(m_PostLock);
        quotes.swap(m_PendingQuotes);
        // Has to be reset under the same lock as the swap. Otherwise a quote could be stored after
        // the swap while the flag still said posted, and it would wait without a message.
        m_bQuotePosted = false;
    }
    for (const auto& [name, quote] : quotes) {
        // A quote may arrive for a name that has no row, for example after its deletion; RowOf
        // then gives 0 and the quote is dropped.
        const int row = RowOf(name);
        if (row > 0 && row < m_pGrid->GetRowCount()) WriteQuote(row, quote, true);
    }
    return 0;
}

// Unlike quotes, changes are queued one by one in order, since each has to be applied. The kind in
// LPARAM is not read by the handler, which works from the queue.
void CqxArbitrageMdView::PostInstrumentChanged(int kind, const std::string& name, int row) {
    {
        std::lock_guard lock(m_PostLock);
        m_PendingChanges.push_back({kind, name, row});
    }
    ::PostMessage(this, WM_ARBITRAGE_INSTRUMENT_CHANGED, 0, static_cast<LPARAM>(kind));
}

// One run applies all waiting changes in the order they were posted; the messages of the others
// then find the queue empty and do nothing.
LRESULT CqxArbitrageMdView::OnInstrumentChanged(WPARAM, LPARAM) {
    std::vector<TInstrumentChange> changes;
    {
        std::lock_guard lock(m_PostLock);
        changes.swap(m_PendingChanges);
    }
    bool refresh = false;
    for (const TInstrumentChange& change : changes) {
        if (change.kind == INSTRUMENT_ADDED) {
            // A name already listed keeps its row; a new one goes to the end.
            if (RowOf(change.name) > 0) continue;
            m_List.insert(TInstrumentIDMap::value_type(static_cast<unsigned>(m_List.size() + 1), change.name));
            FillRows();
            refresh = true;
        } else if (change.kind == INSTRUMENT_DELETED) {
            // Renumbers while copying, so the rows stay 1..n without gaps: removing row 2 from A,
            // B, C leaves A = 1, C = 2. A row number that matches nothing leaves the list as it
            // was.
            TInstrumentIDMap rest;
            for (const auto& entry : m_List.left)
                if (static_cast<int>(entry.first) != change.row)
                    rest.insert(TInstrumentIDMap::value_type(static_cast<unsigned>(rest.size() + 1), entry.second));
            m_List = std::move(rest);
            FillRows();
            refresh = true;
        } else if (change.kind == INSTRUMENT_MODIFIED) {
            const int row = RowOf(change.name);
            if (row <= 0) continue;
            TArbitrageMarketDataField quote;
            // Shows the quote the engine holds now; the refresh below brings the newly computed
            // one.
            if (m_pEngine != nullptr && m_pEngine->GetArbitrageQuote(change.name, quote)) WriteQuote(row, quote, false);
            CTqxArbitrageInstrumentGroupField def;
            if (m_pEngine != nullptr && m_pEngine->GetArbitrageInstrument(change.name, def)) {
                for (int c = 0; c < static_cast<int>(m_Kinds.size()); ++c)
                    if (m_Kinds[static_cast<size_t>(c)] == COLUMN_FORMULA) m_pGrid->SetItemTextGbk(row, c, def.PriceFormula);
            }
            refresh = true;
        }
    }
    // One refresh serves the whole batch, after the last FillRows has emptied the price cells.
    if (refresh) RefreshQuotes();
    return 0;
}

void CqxArbitrageMdView::RefreshQuotes() {
    // Each result comes back through the notifier.
    if (m_pEngine == nullptr) return;
    // Asks for every instrument the engine defines, listed here or not; OnQuote ignores results
    // without a row.
    for (const auto& [name, def] : m_pEngine->GetArbitrageInstruments()) m_pEngine->CalcArbitrageQuote(name);
}

LRESULT CqxArbitrageMdView::OnQuoteRefresh(WPARAM, LPARAM) {
    RefreshQuotes();
    return 0;
}

LRESULT CqxArbitrageMdView::OnGridSettingsChanged(WPARAM, LPARAM) {
    ApplyLook();
    std::lock_guard grid(m_pGrid->Lock());
    // Starts below the header and repeats the banding of StyleRow with the new colours, without
    // rebuilding rows or losing prices.
    for (int row = 1; row < m_pGrid->GetRowCount(); ++row) {
        const QRgb back = Colour(row % 2 == 1 ? m_Look.backColor1 : m_Look.backColor2);
        for (int c = 0; c < m_pGrid->GetColumnCount(); ++c) m_pGrid->SetItemBkColour(row, c, back);
    }
    return 0;
}

std::string CqxArbitrageMdView::GetSelectedInstrument() const {
    // The keys are unsigned, so the initial -1 would turn into a huge number; 0 is no key and
    // finds nothing.
    auto it = m_List.left.find(static_cast<unsigned>(std::max(0, m_nSelectedRow)));
    if (m_nSelectedRow < 1 || m_nSelectedRow >= m_pGrid->GetRowCount() || it == m_List.left.end()) return {};
    return it->second;
}

// 0 is free to mean "no row" because numbering starts at 1.
int CqxArbitrageMdView::RowOf(const std::string& name) const {
    auto it = m_List.right.find(name);
    return it == m_List.right.end() ? 0 : static_cast<int>(it->second);
}

std::vector<std::string> CqxArbitrageMdView::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : m_List.left) names.push_back(entry.second);
    return names;
}

// The number is stored even when it is no data row; GetSelectedInstrument then returns an empty
// name. The grid's own selection counts from 0.
void CqxArbitrageMdView::SelectRow(int row) {
    m_nSelectedRow = row;
    if (row > 0 && row < m_pGrid->GetRowCount()) m_pGrid->selectRow(row - 1);
}

// A right click on a data row selects it first, so the commands act on the row under the cursor; a
// click elsewhere keeps the selection.
QMenu* CqxArbitrageMdView::OpenContextMenu(int row, const QPoint& globalPos, bool show) {
    AssertOnUiThread("CqxArbitrageMdView::OpenContextMenu");
    if (row > 0 && row < m_pGrid->GetRowCount()) SelectRow(row);
    auto* menu = new QMenu(QStringLiteral("套利右键菜单"), this);
    // popup returns at once, so the menu has to outlive this call; it deletes itself on closing.
    // With show false it is handed back unopened and, unless closed, lives as long as the board,
    // its parent.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this, menu](int id, const QString& text) { return AddBoardCommand(*menu, this, id, text); };
    add(ID_INSTRUMENT_SETTINGS, QStringLiteral("套利合约设置"));
    add(ID_DELETE_INSTRUMENT, QStringLiteral("删除选中合约"));
    add(ID_ADD_GROUP, QStringLiteral("增加组合"));
    menu->addSeparator();
    add(ID_AUTO_FIT, QStringLiteral("自动调整列宽"));
    add(ID_EXPORT_LIST, QStringLiteral("导出列表"))->setEnabled(m_pGrid->IsExportDone());
    if (show) menu->popup(globalPos);
    return menu;
}

// A hook is tested before the call because calling an empty std::function throws. The settings
// dialog accepts an empty name, while adding a group needs a selected instrument.
void CqxArbitrageMdView::OnCommand(int id) {
    AssertOnUiThread("CqxArbitrageMdView::OnCommand");
    switch (id) {
        case ID_INSTRUMENT_SETTINGS:
            if (m_Hooks.OpenInstrumentDialog) m_Hooks.OpenInstrumentDialog(GetSelectedInstrument(), Names());
            break;
        case ID_DELETE_INSTRUMENT:
            DeleteSelected();
            break;
        case ID_ADD_GROUP: {
            const std::string name = GetSelectedInstrument();
            if (name.empty()) {
                ShowMessageBox(this, QStringLiteral("请选择套利合约"));
                break;
            }
            if (m_Hooks.AddGroup) m_Hooks.AddGroup(name);
            break;
        }
        case ID_AUTO_FIT:
            m_pGrid->AutoSizeColumns();
            // Stores the fitted widths at once instead of waiting for the destructor.
            SaveWidths();
            break;
        case ID_EXPORT_LIST:
            ExportGridWithDialog(this, *m_pGrid, QStringLiteral("套利行情"));
            break;
        default:
            break;
    }
}

void CqxArbitrageMdView::DeleteSelected() {
    const std::string name = GetSelectedInstrument();
    const int row = m_nSelectedRow;
    // Name and row are read before this reset. The selection is given up even when the deletion
    // fails; after a success the same number would belong to the next instrument, and a second
    // command would delete that one.
    m_nSelectedRow = 0;
    if (name.empty() || m_pEngine == nullptr) return;
    // The engine goes first: the list and the rows change only when it reports 0.
    if (m_pEngine->DeleteArbitrageInstrument(name) != 0) {
        ShowMessageBox(this, QStringLiteral("删除套利合约失败"));
        return;
    }
    // Closes the gap by renumbering, as the grid row must equal the key.
    TInstrumentIDMap rest;
    for (const auto& entry : m_List.left)
        if (static_cast<int>(entry.first) != row)
            rest.insert(TInstrumentIDMap::value_type(static_cast<unsigned>(rest.size() + 1), entry.second));
    m_List = std::move(rest);
    FillRows();
    RefreshQuotes();
    ShowMessageBox(this, QStringLiteral("删除套利合约成功"), QMessageBox::Information);
}

// A failed save is only logged, as this also runs from the destructor.
void CqxArbitrageMdView::SaveWidths() {
    if (SaveGridWidths(kLayoutPath, m_Layout, *m_pGrid) != 0)
        LOG(ERROR) << "保存套利行情列宽度到文件(" << kLayoutPath << ")失败";
}
