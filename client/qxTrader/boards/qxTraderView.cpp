/*
 * Shows the user's own list of instruments as a grid with live quotes. The list file gives
 * m_OwnList, that gives m_Rows, and IndexRows ties each row to its slot in the store, so that a
 * delivered quote finds its row without comparing ids. Quotes arrive in OnMarketData beside the UI
 * thread, which loads, sorts and edits the rows; both go through m_ViewMutex, and where the grid's
 * lock is needed too it is taken second. After a change of the rows' order or number the index
 * must be rebuilt before the mutex is released. Edits of the list refill or trim the rows first,
 * then renew the store's quote holding once the mutex is free.
 */
#include "boards/qxTraderView.h"

#include <glog/logging.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "boards/BoardGrid.h"
#include "boards/InstrumentDlg.h"
#include "core/CoreGlobals.h"
#include "core/MainFrameService.h"
#include "core/SystemData.h"
#include "core/WindowMessages.h"
#include "settings/XmlStore.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

// Set as the last step of OnInitialUpdate and cleared by the destructor. A plain pointer, so it
// and the static entries at the end of the file belong to the UI thread.
CqxTraderView* g_pQuoteBoardView = nullptr;

namespace {

constexpr int kGridId = 1061;

QRgb ToRgb(COLORREF colour) { return BoardColour(colour); }

// Whether a column sorts by value.
bool IsNumericKind(unsigned kind) {
    // The size check comes first, so a kind outside the table sorts as text instead of reading
    // past the table's end.
    const auto columns = g_GridColumnTables[GRID_CUSTOM_QUOTE].Columns();
    return kind < columns.size() && columns[kind].numeric;
}

// The side a click on a column of `kind` hands to the order pane: buy from the ask side,
// sell from the bid side, none elsewhere.
unsigned char ClickSide(unsigned kind) {
    if (kind == QUOTE_COLUMN_ASK || kind == QUOTE_COLUMN_ASK_VOLUME) return 1;
    if (kind == QUOTE_COLUMN_BID || kind == QUOTE_COLUMN_BID_VOLUME) return 0;
    return 255;
}

}  // namespace

CqxTraderView::CqxTraderView(QWidget* parent, CSystemData* store)
    : CMessageWnd<QWidget>(parent), m_pStore(store != nullptr ? store : g_pSystemData), m_pGrid(new CGridCtrl(this)) {
    AssertOnUiThread("CqxTraderView::CqxTraderView");
    setWindowTitle(QStringLiteral("自定义行情"));
    m_pGrid->setObjectName(QStringLiteral("grid%1").arg(kGridId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pGrid);
    m_Look = MakeDefaultColorFont();

    // The board sorts itself (not the grid), so that its rows and its index move together.
    SetBoardGridSwitches(*m_pGrid);

    // The model counts rows from 0, the board counts the header as row 0. Model row 0 is therefore
    // grid row 1, which is held in m_Rows[0]; every handler expects the grid's number.
    connect(m_pGrid, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { OnRowClicked(index.row() + 1, index.column()); });
    // Queued: the selection also moves while the board itself changes rows under its mutex
    // (a deleted or refilled row); the handler then reads the row that is current by then.
    connect(
        m_pGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this] {
            const QModelIndex current = m_pGrid->currentIndex();
            OnSelectionChanged(current.isValid() ? current.row() + 1 : -1);
        },
        Qt::QueuedConnection);
    connect(m_pGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A click on empty space gives no index and becomes -1 for both row and column, which
        // OpenContextMenu and KindAt accept as "none".
        const QModelIndex index = m_pGrid->indexAt(pos);
        OpenContextMenu(index.isValid() ? index.row() + 1 : -1, index.isValid() ? index.column() : -1,
                        m_pGrid->viewport()->mapToGlobal(pos));
    });
    connect(m_pGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &CqxTraderView::SortByColumn);
    OnMessage(WM_GRID_SETTINGS_CHANGED, &CqxTraderView::OnGridSettingsChanged);
}

CqxTraderView::~CqxTraderView() {
    AssertOnUiThread("CqxTraderView::~CqxTraderView");
    // The subscriber ends first (Stop wakes it from its wait), so no quote touches the
    // rows or the grid while they go.
    m_bClosing.store(true, std::memory_order_release);
    // The flag above makes a quote that arrives during the stop return at the top of OnMarketData.
    // Only after this call may the holding, the layout and the rows be given up.
    Stop();
    if (m_pStore != nullptr) m_pStore->ReleaseQuoteHolding(this);
    if (!m_Layout.empty()) SaveWidths();
    // Compared first, so that destroying one board does not clear the pointer of another that has
    // taken its place.
    if (g_pQuoteBoardView == this) g_pQuoteBoardView = nullptr;
}

// Both steps are tried even if the first fails, and the first failure decides the result: -1 for
// the subscriber, -2 for the board. Quotes may arrive before InitBoard has run; the index is still
// empty, so they are dropped, and ShowRows later fetches the store's last quote for each known
// instrument.
int CqxTraderView::OnInitialUpdate() {
    AssertOnUiThread("CqxTraderView::OnInitialUpdate");
    int result = 0;
    if (Start() != 0) {
        LOG(ERROR) << "向行情处理线程订阅行情失败";
        PostMessageBox(QStringLiteral("向行情处理线程订阅行情失败"));
        result = -1;
    }
    if (InitBoard() != 0) {
        PostMessageBox(QStringLiteral("初始化行情显示信息失败"));
        if (result == 0) result = -2;
    }
    HoldOwnListQuotes();
    m_pGrid->setFocus();
    g_pQuoteBoardView = this;
    return result;
}

// Tells the store which instruments this board shows, replacing what it reported before. It takes
// the view mutex itself, so callers must have released theirs, and it lets go again before the
// call to the store so that quotes are not held up.
void CqxTraderView::HoldOwnListQuotes() {
    if (m_pStore == nullptr) return;
    // The rows are the own list's, with their records. Their ids stay put while the store
    // takes them: only this thread changes the rows.
    std::vector<CSystemData::TShownInstrument> instruments;
    {
        std::lock_guard lock(m_ViewMutex);
        instruments.reserve(m_Rows.size());
        for (const TBoardRow& row : m_Rows)
            if (!row.id.empty() && row.id[0] != '?') instruments.push_back({row.id, row.instrument});
    }
    if (m_pStore->SetShownQuoteHolding(this, instruments) != 0) LOG(ERROR) << "订阅合约行情失败";
}

void CqxTraderView::ApplyLook() {
    // Without a stored look the previous one stays in force; at the first call that is the default
    // set by the constructor.
    if (const TColorFont* look = GetColorFont()) m_Look = *look;
    ApplyBoardLook(*m_pGrid, m_Look);
}

// Builds the board from its files, both at the start and after a change of the column settings.
// The view mutex is held throughout, so no quote is written while the layout, the kinds and the
// rows do not yet match each other.
int CqxTraderView::InitBoard() {
    AssertOnUiThread("CqxTraderView::InitBoard");
    std::lock_guard lock(m_ViewMutex);
    ApplyLook();
    m_pGrid->clearSelection();
    // The rows come back in the list's order, so no column counts as sorted and the next click on
    // any title sorts ascending.
    m_nSortColumn = -1;
    m_bSortAscending = true;

    const int opened = OpenGridLayout(GRID_CUSTOM_QUOTE, m_Layout, *m_pGrid);
    // Gives the kind of each layout position. Cells are stored by position, so this must be
    // renewed together with the layout and before any row is filled.
    m_Kinds = LayoutKinds(m_Layout, QUOTE_COLUMN_COUNT);
    for (int p = 0; p < static_cast<int>(m_Kinds.size()); ++p) m_pGrid->SetItemFormat(0, p, Qt::AlignCenter);

    TInstrumentIDMap loaded;
    // A failed load leaves an empty board. With no rows the check for unknown instruments below
    // finds nothing, so the file that could not be read is not overwritten with an empty list.
    if (LoadInstrumentIDMap(loaded, kOwnListPath) != 0) {
        LOG(ERROR) << "从文件(" << kOwnListPath << ")读取用户自选合约失败。";
        loaded.clear();
    }
    m_OwnList.swap(loaded);  // the map has no move: an assignment would copy every entry
    {
        // Taken again inside ShowRows and WriteRowsFrom on the same thread, so the grid's lock has
        // to be one that its holder may lock repeatedly.
        std::lock_guard grid(m_pGrid->Lock());
        RowsFromOwnList();
        // Instruments the store does not know (and blank rows) are dropped, the rest renumbered;
        // the rows' look-ups tell which.
        const auto unknown = [](const TBoardRow& row) { return row.instrument == nullptr; };
        if (std::any_of(m_Rows.begin(), m_Rows.end(), unknown)) {
            std::erase_if(m_Rows, unknown);
            m_OwnList.clear();
            // The new number is the size before the insertion plus one: if the second of three
            // rows was dropped, the other two become 1 and 2.
            for (const TBoardRow& row : m_Rows)
                m_OwnList.insert(TInstrumentIDMap::value_type(static_cast<unsigned>(m_OwnList.size() + 1), row.id));
            if (SaveToXml(m_OwnList, kOwnListPath) != 0)
                LOG(ERROR) << "保存用户自选合约到文件(" << kOwnListPath << ")失败";
        }
        ShowRows();
    }
    // A layout made just now has the kinds' nominal widths, too narrow for this font's
    // titles, names and large numbers: it starts wide enough to read, and is saved so.
    if (opened != GRID_LAYOUT_LOADED) {
        FitNewLayout();
        SaveWidths();
    }
    return 0;
}

// Each column gets the largest of its nominal width, its title plus 16 pixels and its sample plus
// 12. With a nominal 60, a title of 70 and a sample of 80, that is max(60, 86, 92) = 92. Call it
// after the rows are shown, since it measures their texts in the grid.
void CqxTraderView::FitNewLayout() {
    const QFontMetrics metrics(m_pGrid->font());
    const QFontMetrics titles(m_pGrid->horizontalHeader()->font());
    const auto columns = g_GridColumnTables[GRID_CUSTOM_QUOTE].Columns();
    std::lock_guard grid(m_pGrid->Lock());
    for (int p = 0; p < static_cast<int>(m_Kinds.size()); ++p) {
        const unsigned kind = m_Kinds[static_cast<size_t>(p)];
        if (kind >= columns.size()) continue;
        int width = std::max(columns[kind].width, titles.horizontalAdvance(m_pGrid->GetItemText(0, p)) + 16);
        // The widest text a quote writes into the kind, then what the rows were filled with.
        const TQuoteCellRule rule = g_QuoteColumns[kind].rule;
        const char* sample = rule == TQuoteCellRule::Turnover        ? "888,888,888,888.88"
                             : rule == TQuoteCellRule::ChangePercent ? "-88.88%"
                             : rule == TQuoteCellRule::UpdateTime    ? "88:88:88"
                             : rule == TQuoteCellRule::Fill || rule == TQuoteCellRule::Exchange ? ""
                                                                                              : "888888.8888";
        width = std::max(width, metrics.horizontalAdvance(QString::fromLatin1(sample)) + 12);
        if (rule == TQuoteCellRule::Fill || rule == TQuoteCellRule::Exchange) {
            // Measuring every row's text took most of a 20,000-row board's start: the
            // longest texts decide the width, so only they are measured, found by the
            // rows' own texts rather than a copy of every cell.
            std::vector<std::pair<size_t, int>> lengths;  // text length, grid row
            lengths.reserve(m_Rows.size());
            // The length is in bytes of the stored text, where a Chinese character in GBK counts
            // as two, which roughly follows its double width on screen. The second value remembers
            // the grid row, because the selection below reorders the pairs.
            for (size_t i = 0; i < m_Rows.size(); ++i)
                lengths.emplace_back(ShownText(m_Rows[i], static_cast<size_t>(p)).size(), static_cast<int>(i + 1));
            constexpr size_t kMeasured = 32;
            // Moves the 32 longest to the front in no particular order, which is cheaper than a
            // full sort. With 32 rows or fewer the step is skipped and all of them are measured.
            if (lengths.size() > kMeasured)
                std::nth_element(lengths.begin(), lengths.begin() + kMeasured, lengths.end(), std::greater<>());
            for (size_t i = 0; i < std::min(kMeasured, lengths.size()); ++i)
                width = std::max(width, metrics.horizontalAdvance(m_pGrid->GetItemText(lengths[i].second, p)) + 12);
        }
        m_pGrid->SetColumnWidth(p, width);
    }
}

// Replaces m_Rows by the list's entries in the order of their numbers, then looks up records,
// formats and slots. The caller holds the view mutex and the grid's lock, and must index and show
// the rows afterwards. Without a store the rows keep only their ids.
void CqxTraderView::RowsFromOwnList() {
    m_Rows.clear();
    m_Rows.reserve(m_OwnList.size());
    // The rows of one exchange share its name: one look-up per exchange, not per row.
    std::vector<std::pair<std::string, const char*>> exchangeNames;
    const auto exchangeName = [&](const char* code) {
        for (const auto& [known, name] : exchangeNames)
            if (known == code) return name;
        return exchangeNames.emplace_back(code, m_pStore->GetExchangeName(code)).second;
    };
    // All rows are created before any id is viewed: the views collected below point into the rows'
    // own strings and would dangle if m_Rows grew later.
    for (const auto& entry : m_OwnList.left) m_Rows.emplace_back().id = entry.second;
    if (m_pStore == nullptr) return;
    // The records and slots of all rows in one call to the store.
    std::vector<std::string_view> ids;
    // Maps a position in the store's answer back to its row, as blank ids and those starting with
    // '?' are not asked for. With rows 0, 1 and 2 and row 1 blank it holds {0, 2}, so answer 1
    // belongs to row 2.
    std::vector<size_t> rowOf;
    ids.reserve(m_Rows.size());
    rowOf.reserve(m_Rows.size());
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        if (m_Rows[i].id.empty() || m_Rows[i].id[0] == '?') continue;
        ids.emplace_back(m_Rows[i].id);
        rowOf.push_back(i);
    }
    std::vector<CTqxInstrumentField*> instruments;
    std::vector<unsigned> slotNumbers;
    m_pStore->GetInstrumentSlots(ids, instruments, slotNumbers);
    for (size_t k = 0; k < ids.size(); ++k) {
        TBoardRow& row = m_Rows[rowOf[k]];
        // The instrument's record gives its format and exchange.
        row.instrument = instruments[k];
        // The instrument's own format wins; the store is asked by id only when there is no record
        // or the record has no format.
        row.priceFormat = row.instrument != nullptr && row.instrument->PriceFormat != nullptr
                              ? row.instrument->PriceFormat
                              : m_pStore->GetPriceFormat(row.id.c_str());
        row.exchangeName = exchangeName(row.instrument != nullptr ? row.instrument->ExchangeID : "");
        // Kept as a single character so that TakeQuote can tell cheaply whether a quote names
        // another exchange.
        row.exchange = row.instrument != nullptr ? row.instrument->ExchangeID[0] : 0;
        row.slot = static_cast<int>(slotNumbers[k]);
    }
}

// Builds the table from slot to grid row, where 0 means "not on the board". For rows with slots 5,
// 2, 5 the table has six entries: walking backwards writes 3 to slot 5, 2 to slot 2, then 1 over
// slot 5, leaving {0, 0, 2, 0, 0, 1}.
void CqxTraderView::IndexRows() {
    int count = 0;
    for (const TBoardRow& row : m_Rows) count = std::max(count, row.slot + 1);
    m_RowOfSlot.assign(static_cast<size_t>(count), 0);
    for (size_t i = m_Rows.size(); i-- > 0;)  // an instrument listed twice: its first row
        if (m_Rows[i].slot >= 0) m_RowOfSlot[static_cast<size_t>(m_Rows[i].slot)] = static_cast<int>(i + 1);
}

// Refills the board after m_OwnList has changed in memory; the caller holds the view mutex. Unlike
// InitBoard it neither reads the file nor drops unknown instruments, which appear as blank rows.
void CqxTraderView::FillRows(bool reapplyLook) {
    std::lock_guard grid(m_pGrid->Lock());
    if (reapplyLook) ApplyLook();
    RowsFromOwnList();
    ShowRows();
}

void CqxTraderView::ShowRows() {
    std::lock_guard grid(m_pGrid->Lock());
    IndexRows();
    // Each row's texts with the store's last quote, then the grid takes all rows as one block.
    for (TBoardRow& row : m_Rows) {
        row.cells.clear();
        if (row.instrument == nullptr) continue;
        CTqxDepthMarketDataField quote;
        // Row 0 tells TakeQuote to fill only the row's stored cells. Nothing reaches the grid
        // until WriteRowsFrom hands over all rows together.
        if (m_pStore->ReadSlotQuote(static_cast<unsigned>(row.slot), quote)) TakeQuote(row, quote, 0);
    }
    WriteRowsFrom(1);
}

// Creates a row's cells when its first quote needs them, one for each layout position, starting
// with the instrument's own texts. They are built aside and swapped in at the end, because
// ShownText chooses its source by whether the row has cells.
std::vector<CqxTraderView::TShownCell>& CqxTraderView::ShownCells(TBoardRow& row) const {
    if (!row.cells.empty()) return row.cells;
    std::vector<TShownCell> cells(m_Kinds.size());
    for (size_t p = 0; p < m_Kinds.size(); ++p) {
        TShownCell& cell = cells[p];
        const std::string_view text = ShownText(row, p);  // the row has no cells yet
        // No terminator is copied: ShownText returns at most kQuoteCellSize - 1 bytes, so the zero
        // of the new cell remains behind the text.
        std::memcpy(cell.text, text.data(), text.size());
        cell.fore = ToRgb(m_Look.texColor);
    }
    row.cells.swap(cells);
    return row.cells;
}

// The view points into the row, its instrument or the exchange's name, so use it before the row's
// cells change or the rows are replaced.
std::string_view CqxTraderView::ShownText(const TBoardRow& row, size_t column) const {
    const char* text = "";
    if (!row.cells.empty()) {
        text = row.cells[column].text;
    } else if (row.instrument != nullptr) {
        // Before the first quote only the instrument's own texts are shown.
        const unsigned kind = m_Kinds[column];
        if (kind == QUOTE_COLUMN_ID) text = row.id.c_str();
        else if (kind == QUOTE_COLUMN_NAME) text = row.instrument->InstrumentName;
        else if (kind == QUOTE_COLUMN_EXCHANGE && row.exchangeName != nullptr) text = row.exchangeName;
    }
    return {text, strnlen(text, kQuoteCellSize - 1)};
}

// Writes grid row `first` and all below it from the stored rows. The caller holds the view mutex.
void CqxTraderView::WriteRowsFrom(int first) {
    // Alternate backgrounds count instrument rows only, as the rows stand now.
    int n = 0;
    // Continues the stripes from the rows above. With first = 4 and three instruments above, n
    // starts at 3, row 4 makes it 4, and an even count takes backColor2.
    for (int i = 0; i + 1 < first; ++i)
        if (m_Rows[static_cast<size_t>(i)].instrument != nullptr) ++n;
    const QRgb plainFore = ToRgb(m_Look.texColor);
    // The rows of one exchange show the same text: converted once, shared by the cells.
    bool haveExchange = false;
    std::string_view exchangeGbk;
    QString exchangeText;
    const auto fill = [&](int r, TGridCell* cells) {
        const TBoardRow& row = m_Rows[static_cast<size_t>(r - 1)];
        if (row.instrument != nullptr) ++n;
        const QRgb back = ToRgb(n % 2 == 1 ? m_Look.backColor1 : m_Look.backColor2);
        for (size_t p = 0; p < m_Kinds.size(); ++p) {
            TGridCell& out = cells[p];
            // A row without an instrument gets the blank colour and does not advance the count, so
            // the stripes on either side of it still alternate.
            if (row.instrument == nullptr) {
                out.text = QString();
                out.ClearColours();
                out.SetBkColour(ToRgb(m_Look.blankColor));
                continue;
            }
            const unsigned kind = m_Kinds[p];
            const bool ownText = kind == QUOTE_COLUMN_ID || kind == QUOTE_COLUMN_NAME || kind == QUOTE_COLUMN_EXCHANGE;
            const std::string_view text = ownText || !row.cells.empty() ? ShownText(row, p) : std::string_view();
            if (text.empty()) {
                out.text = QString();
            } else if (kind == QUOTE_COLUMN_ID) {
                out.text = FromGbk(row.id);
            } else if (kind == QUOTE_COLUMN_EXCHANGE) {
                if (!haveExchange || exchangeGbk != text) {
                    haveExchange = true;
                    exchangeGbk = text;
                    exchangeText = FromGbk(exchangeGbk);
                }
                out.text = exchangeText;
            } else if (kind == QUOTE_COLUMN_NAME) {
                out.text = FromGbk(text);
            } else {
                out.text = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
            }
            out.SetFormat(Qt::AlignCenter);
            out.SetBkColour(back);
            out.SetFgColour(ShownFore(row, p, plainFore));
        }
    };
    std::lock_guard grid(m_pGrid->Lock());
    // The count covers `first` to the last row: 10 rows from row 4 give 7. After the last row was
    // deleted it is 0, for instance 4 + 1 - 5.
    m_pGrid->SetRowsFrom(first, static_cast<int>(m_Rows.size()) + 1 - first, fill);
}

void CqxTraderView::WriteQuoteCells(int r, const CTqxDepthMarketDataField& quote) {
    TakeQuote(m_Rows[static_cast<size_t>(r - 1)], quote, r);
}

// Brings a row's stored cells up to a quote and, when r is a grid row, passes just the changes on
// to the grid. With r = 0 only the stored cells change. The caller holds the view mutex, unless no
// other thread can reach the row.
void CqxTraderView::TakeQuote(TBoardRow& row, const CTqxDepthMarketDataField& quote, int r) {
    if (quote.ExchangeID != row.exchange && m_pStore != nullptr) {
        const char code[2] = {quote.ExchangeID, '\0'};
        row.exchangeName = m_pStore->GetExchangeName(code);
        row.exchange = quote.ExchangeID;
    }
    // One row under one hold of the grid's lock: the frame shows the quote whole.
    std::lock_guard grid(m_pGrid->Lock());
    std::vector<TShownCell>& cells = ShownCells(row);
    for (size_t p = 0; p < m_Kinds.size(); ++p) {
        const unsigned kind = m_Kinds[p];
        if (!IsQuoteWrittenKind(kind)) continue;
        TShownCell& cell = cells[p];
        char text[kQuoteCellSize];
        // A new cell's value of 0 was never quoted, so the formatter gets no previous value until
        // the cell has shown a text.
        const bool hadText = cell.text[0] != '\0';
        const TQuoteCellColour colour =
            FormatQuoteCell(kind, quote, row.priceFormat, row.exchangeName, hadText ? &cell.value : nullptr, text);
        const int column = static_cast<int>(p);
        // An unchanged text costs no grid update and keeps the stored value, so a move too small
        // for the price format does not count as a new value.
        if (std::strcmp(text, cell.text) != 0) {
            std::memcpy(cell.text, text, sizeof text);
            cell.value = std::atof(text);
            if (r == 0) {
                // Shown later, with the rest of the row.
            } else if (kind == QUOTE_COLUMN_EXCHANGE) {
                m_pGrid->SetItemTextGbk(r, column, text);
            } else {
                m_pGrid->SetItemText(r, column, QString::fromLatin1(text));
            }
        }
        // The cell then keeps the colour set by an earlier quote.
        if (colour == TQuoteCellColour::Keep) continue;
        const QRgb fore = ToRgb(colour == TQuoteCellColour::Up     ? m_Look.upColor
                                : colour == TQuoteCellColour::Down ? m_Look.downColor
                                                                   : m_Look.texColor);
        if (fore != cell.fore) {
            cell.fore = fore;
            if (r > 0) m_pGrid->SetItemFgColour(r, column, fore);
        }
    }
}

void CqxTraderView::OnMarketData(CTqxDepthMarketDataField* quote) {
    if (quote == nullptr || m_bClosing.load(std::memory_order_acquire)) return;
    // The slot the store gave the instrument, not its id: no look-up per quote.
    int slot = DeliveredSlot();
    // A delivery without a slot falls back to a look-up by id, done before the mutex is taken so
    // that the UI thread does not wait for it.
    if (slot < 0 && m_pStore != nullptr) slot = static_cast<int>(m_pStore->QuoteSlot(quote->InstrumentID));
    std::lock_guard lock(m_ViewMutex);
    // A slot past the table belongs to an instrument that had no row when the index was built, and
    // a 0 to one that is not listed. Both quotes are dropped here.
    if (slot < 0 || static_cast<size_t>(slot) >= m_RowOfSlot.size() || m_RowOfSlot[static_cast<size_t>(slot)] == 0)
        return;
    WriteQuoteCells(m_RowOfSlot[static_cast<size_t>(slot)], *quote);
}

TInstrumentIDMap CqxTraderView::OwnList() {
    std::lock_guard lock(m_ViewMutex);
    return m_OwnList;
}

// Reads m_Kinds without the mutex: it changes only in InitBoard on the UI thread, where the
// callers run too. The result for a column out of range makes ClickSide answer 255.
unsigned CqxTraderView::KindAt(int column) const {
    return column >= 0 && static_cast<size_t>(column) < m_Kinds.size() ? m_Kinds[static_cast<size_t>(column)]
                                                                       : QUOTE_COLUMN_COUNT;
}

// Sorts the rows once by their present values; later quotes do not move them. A second click on
// the same title reverses the direction, another title starts ascending. m_OwnList keeps its
// order, so the saved list is not affected.
void CqxTraderView::SortByColumn(int column) {
    AssertOnUiThread("CqxTraderView::SortByColumn");
    std::lock_guard lock(m_ViewMutex);
    if (column < 0 || static_cast<size_t>(column) >= m_Kinds.size()) return;
    const bool ascending = column != m_nSortColumn || !m_bSortAscending;
    const bool numeric = IsNumericKind(m_Kinds[static_cast<size_t>(column)]);
    const auto c = static_cast<size_t>(column);
    // A row not quoted yet has no cells: its values read as 0, as a new cell's.
    const auto value = [c](const TBoardRow& row) { return row.cells.empty() ? 0.0 : row.cells[c].value; };
    // Stable, so equal rows keep their order: sorting by id and then by exchange leaves the ids in
    // order within each exchange.
    std::stable_sort(m_Rows.begin(), m_Rows.end(), [&](const TBoardRow& a, const TBoardRow& b) {
        int order;
        if (numeric) order = value(a) < value(b) ? -1 : value(a) > value(b) ? 1 : 0;
        else order = ShownText(a, c).compare(ShownText(b, c));
        return ascending ? order < 0 : order > 0;
    });
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    IndexRows();
    WriteRowsFrom(1);
}

// Notes the row's instrument under the mutex but calls the hook after releasing it, so the hook
// may call back into the board. A blank row clears the selected instrument and calls no hook.
void CqxTraderView::OnRowClicked(int row, int column) {
    CTqxInstrumentField* instrument = nullptr;
    {
        std::lock_guard lock(m_ViewMutex);
        if (row < 1 || row >= m_pGrid->GetRowCount() || column < 0 || column >= m_pGrid->GetColumnCount()) return;
        instrument = m_Rows[static_cast<size_t>(row - 1)].instrument;
    }
    m_pSelectedInstrument = instrument;
    if (instrument != nullptr && m_Hooks.SelectOrderInstrument)
        m_Hooks.SelectOrderInstrument(ClickSide(KindAt(column)), instrument);
}

void CqxTraderView::OnSelectionChanged(int row) {
    CTqxInstrumentField* instrument = nullptr;
    {
        std::lock_guard lock(m_ViewMutex);
        if (row >= 1 && row < m_pGrid->GetRowCount() && m_pGrid->GetColumnCount() > 0)
            instrument = m_Rows[static_cast<size_t>(row - 1)].instrument;
    }
    m_pSelectedInstrument = instrument;
    // Unlike a click, this also passes on null, so the receiver learns when no instrument is
    // selected.
    if (m_Hooks.ShowOrderInstrument) m_Hooks.ShowOrderInstrument(instrument);
}

QMenu* CqxTraderView::OpenContextMenu(int row, int column, const QPoint& globalPos, bool show) {
    AssertOnUiThread("CqxTraderView::OpenContextMenu");
    // Only a row of the list counts: a click below the last row has none.
    const int rows = m_pGrid->GetRowCount();
    // Remembered for DeleteRightClickedRow, which runs later from the menu's command; 0 leaves it
    // nothing to delete.
    m_nRightClickedRow = row > 0 && row < rows ? row : 0;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this, menu](int id, const QString& text) { return AddBoardCommand(*menu, this, id, text); };
    add(ID_SET_OWN_LIST, QStringLiteral("设置自选合约"));
    add(ID_DELETE_ROW, QStringLiteral("删除选中合约"));
    menu->addSeparator();
    add(ID_AUTO_FIT, QStringLiteral("自动调整列宽"));
    add(ID_COLUMN_SETTINGS, QStringLiteral("表格列设置"));
    add(ID_EXPORT_LIST, QStringLiteral("导出列表"))->setEnabled(m_pGrid->IsExportDone());
    if (m_nRightClickedRow > 0) {
        menu->addSeparator();
        std::string id;
        {
            std::lock_guard lock(m_ViewMutex);
            id = m_Rows[static_cast<size_t>(m_nRightClickedRow - 1)].id;
        }
        CTqxDepthMarketDataField quote{};
        const bool hasQuote = m_pStore != nullptr && m_pStore->ReadDepthMarketData(id.c_str(), quote);
        const unsigned kind = KindAt(column);
        // The menu's hook numbers the sides differently from the order hook: 3 for a bid column, 1
        // for an ask column, 0 for others.
        const int side = ClickSide(kind) == 0 ? 3 : ClickSide(kind) == 1 ? 1 : 0;
        // The quote is a local copy, so the pointer is valid only during this call; a menu action
        // that needs it later must copy it.
        if (m_Hooks.ExtendRowMenu) m_Hooks.ExtendRowMenu(*menu, side, hasQuote ? &quote : nullptr);
    }
    if (show) menu->popup(globalPos);
    return menu;
}

void CqxTraderView::OnCommand(int id) {
    AssertOnUiThread("CqxTraderView::OnCommand");
    switch (id) {
        case ID_COLUMN_SETTINGS: {
            CColSetDlg dialog(GRID_CUSTOM_QUOTE, this);
            // With a main frame the dialog's notice comes back through it.
            if (dialog.exec() == QDialog::Accepted && dialog.Kind() == GRID_CUSTOM_QUOTE && g_pMainFrame.load() == nullptr)
                OnGridSettingsChanged(0, 0);
            break;
        }
        case ID_EXPORT_LIST:
            ExportGridWithDialog(this, *m_pGrid, QStringLiteral("交易行情"));
            break;
        case ID_AUTO_FIT:
            AutoFit();
            break;
        case ID_SET_OWN_LIST:
            OpenOwnListDialog();
            break;
        case ID_DELETE_ROW:
            DeleteRightClickedRow();
            break;
        default:
            break;
    }
}

// Rebuilds everything through InitBoard, so the own list is read from its file again and a sort
// order is lost.
LRESULT CqxTraderView::OnGridSettingsChanged(WPARAM, LPARAM) {
    if (InitBoard() != 0) {
        ShowMessageBox(this, QStringLiteral("初始化行情显示信息失败"));
        return -1;
    }
    return 0;
}

void CqxTraderView::AutoFit() {
    m_pGrid->AutoSizeColumns();
    m_pGrid->viewport()->update();
    SaveWidths();
}

void CqxTraderView::SaveWidths() {
    if (SaveGridWidths(GRID_CUSTOM_QUOTE, m_Layout, *m_pGrid) != 0)
        LOG(ERROR) << "保存行情列宽度到文件(" << GetGridLayoutPath(GRID_CUSTOM_QUOTE) << ")失败";
}

int CqxTraderView::SaveOwnList(const TInstrumentIDMap& list) { return SaveToXml(list, kOwnListPath); }

// Deletes by id, because after a sort the grid row no longer matches the number in the list.
// Removing B from 1 A, 2 B, 3 C leaves 1 A, 2 C.
void CqxTraderView::DeleteRightClickedRow() {
    const int r = m_nRightClickedRow;
    TInstrumentIDMap list;
    {
        std::lock_guard lock(m_ViewMutex);
        if (r <= 0 || r >= m_pGrid->GetRowCount() || static_cast<size_t>(r) > m_Rows.size()) return;
        const std::string id = m_Rows[static_cast<size_t>(r - 1)].id;
        for (const auto& entry : m_OwnList.left)
            if (entry.second != id) list.insert(TInstrumentIDMap::value_type(static_cast<unsigned>(list.size() + 1), entry.second));
        m_OwnList = list;
        std::lock_guard grid(m_pGrid->Lock());
        // The row, the index and the grid change under one hold of the mutex; otherwise a quote
        // arriving in between would be written one row off. Rows above r keep their place and
        // stripes, so repainting starts at r.
        m_Rows.erase(m_Rows.begin() + (r - 1));
        IndexRows();
        m_pGrid->DeleteRow(r);
        WriteRowsFrom(r);
    }
    HoldOwnListQuotes();
    m_pGrid->viewport()->update();
    // A repeated command would otherwise delete the row that has moved up into this place.
    m_nRightClickedRow = 0;
    if (SaveOwnList(list) != 0)
        ShowMessageBox(this, QString::fromUtf8(kOwnListPath) + QStringLiteral("保存失败"));
}

int CqxTraderView::AddOwnInstruments(std::vector<std::string>& ids) {
    AssertOnUiThread("CqxTraderView::AddInstruments");
    TInstrumentIDMap list;
    {
        std::lock_guard lock(m_ViewMutex);
        // Leaves in `ids` only those that were not yet listed, which the caller sees on return.
        // Going backwards keeps the positions still to be visited valid after an erase.
        for (size_t i = ids.size(); i-- > 0;)
            if (m_OwnList.right.find(ids[i]) != m_OwnList.right.end()) ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(i));
        if (ids.empty()) return 0;
        for (const std::string& id : ids)
            m_OwnList.insert(TInstrumentIDMap::value_type(static_cast<unsigned>(m_OwnList.size() + 1), id));
        m_nSortColumn = -1;
        FillRows(false);
        list = m_OwnList;
    }
    HoldOwnListQuotes();
    // Done on a copy after the mutex is released, so writing the file does not hold up quotes. A
    // failure is only logged; the new rows stay on the board.
    if (SaveOwnList(list) != 0) LOG(ERROR) << "保存用户自选合约到文件(" << kOwnListPath << ")失败";
    return 0;
}

// The dialog edits a copy and runs without the mutex, so quotes keep flowing while it is open.
// Cancelling leaves the list, the rows and the sort order as they were.
void CqxTraderView::OpenOwnListDialog() {
    CInstrumentDlg dialog(OwnList(), m_pStore, this);
    if (dialog.exec() != QDialog::Accepted) return;
    {
        std::lock_guard lock(m_ViewMutex);
        m_OwnList = dialog.List();
        m_nSortColumn = -1;
        FillRows(true);
    }
    HoldOwnListQuotes();
    if (m_Hooks.OwnListChanged) m_Hooks.OwnListChanged();
}

// Returns 1 when the key was taken as an order key, even if no order follows because no row is
// selected or there is no quote, and 0 when the key is left to others.
int CqxTraderView::OrderByKey(char key) {
    if (!m_Hooks.IsKeyboardOrderOn || !m_Hooks.IsKeyboardOrderOn() || !m_Hooks.IsOrderKey || !m_Hooks.IsOrderKey(key))
        return 0;
    const QModelIndex current = m_pGrid->currentIndex();
    const int row = current.isValid() ? current.row() + 1 : 0;
    std::string id;
    {
        std::lock_guard lock(m_ViewMutex);
        if (row >= 1 && row < m_pGrid->GetRowCount()) id = m_Rows[static_cast<size_t>(row - 1)].id;
    }
    if (row < 1 || id.empty() || id[0] == '?') {
        ShowMessageBox(this, QStringLiteral("请选中下单的合约."));
        m_pGrid->setFocus();
        return 1;
    }
    CTqxDepthMarketDataField quote{};
    if (m_pStore == nullptr || !m_pStore->ReadDepthMarketData(id.c_str(), quote) || !m_Hooks.OrderByKey) return 1;
    m_Hooks.OrderByKey(key, quote);
    return 1;
}

int CqxTraderView::SwitchKeyboardOrder() {
    if (!m_Hooks.IsKeyboardOrderOn || !m_Hooks.SetKeyboardOrderOn) return 0;
    const bool on = !m_Hooks.IsKeyboardOrderOn();
    // OrderByKey works on the grid's current row, so the focus moves there as the mode is switched
    // on.
    if (on) m_pGrid->setFocus();
    m_Hooks.SetKeyboardOrderOn(on);
    const QRgb colour = on ? qRgb(255, 0, 0) : qRgb(0, 0, 0);
    for (int p = 0; p < static_cast<int>(m_Kinds.size()); ++p) {
        const unsigned kind = m_Kinds[static_cast<size_t>(p)];
        // A range test over the kinds: it relies on the bid, ask and volume kinds standing
        // together in the enumeration, from QUOTE_COLUMN_BID to QUOTE_COLUMN_ASK_VOLUME.
        if (kind >= QUOTE_COLUMN_BID && kind <= QUOTE_COLUMN_ASK_VOLUME) m_pGrid->SetItemFgColour(0, p, colour);
    }
    m_pGrid->FlushNow();
    return 0;
}

// Returns 0 without a board too and leaves `ids` untouched, so the result does not tell whether
// anything was added.
int CqxTraderView::AddInstruments(std::vector<std::string>& ids) {
    return g_pQuoteBoardView != nullptr ? g_pQuoteBoardView->AddOwnInstruments(ids) : 0;
}

// Without a board the answer is 0, the same as for a key the board does not take.
int CqxTraderView::HotKeyOrder(char key) {
    return g_pQuoteBoardView != nullptr ? g_pQuoteBoardView->OrderByKey(key) : 0;
}

int CqxTraderView::ToggleKeyboardOrder() {
    return g_pQuoteBoardView != nullptr ? g_pQuoteBoardView->SwitchKeyboardOrder() : 0;
}
