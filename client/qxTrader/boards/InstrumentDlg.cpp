/*
 * Fills two lists, the store's instruments on the left and the trader's own choice on the right,
 * and lets buttons and double clicks copy, remove and reorder entries between them. The own grid
 * is the working copy: edits change its rows alone, and OnOK turns them back into a list, writes
 * the file and then replaces the stored list. Row numbers follow one rule throughout: the grid
 * counts its title as row 0, while Qt's model indexes start at the first data row, so conversions
 * add or subtract 1. A null store is allowed and leaves the exchanges, the left list and the names
 * empty.
 */
#include "boards/InstrumentDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/SystemData.h"
#include "settingsdlg/ColorFontDlg.h"
#include "settings/XmlStore.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "ui/MessageBox.h"

namespace {

void SetUpGrid(CGridCtrl& grid) {
    grid.SetEditable(false);
    // SelectedRange depends on whole-row selection: selectedRows() lists a row only when all its
    // columns are selected.
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid.SetDefaultRowHeight(26);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    QPalette palette = grid.palette();
    palette.setColor(QPalette::Base, Qt::white);
    grid.setPalette(palette);
}

// The selected rows of a grid as one range (grid rows), or false for none.
bool SelectedRange(CGridCtrl& grid, int& first, int& last) {
    // A selection with gaps becomes one span from its lowest to its highest row: rows 2 and 5
    // picked with Ctrl give 2 to 5, so callers also act on 3 and 4. The minimum and maximum are
    // taken because the index list need not be in row order.
    const QModelIndexList rows = grid.selectionModel()->selectedRows();
    if (rows.isEmpty()) return false;
    first = last = rows.front().row();
    for (const QModelIndex& index : rows) {
        first = std::min(first, index.row());
        last = std::max(last, index.row());
    }
    // From model rows to grid rows, past the title: model rows 0 to 2 become 1 to 3. The check
    // that follows rejects a span that reaches beyond the grid's current rows.
    ++first;
    ++last;
    return first >= 1 && last < grid.GetRowCount();
}

}  // namespace

// Keeps its own copy of the list, so cancelling leaves the caller's untouched. The widgets are
// children of the dialog, which deletes them. Signals are connected after the contents they
// concern are filled in.
CInstrumentDlg::CInstrumentDlg(const TInstrumentIDMap& list, CSystemData* store, QWidget* parent)
    : QDialog(parent), m_pStore(store), m_List(list) {
    setWindowTitle(QStringLiteral("合约设置"));
    m_pCode = new QLineEdit(this);
    m_pCode->setObjectName(QStringLiteral("ctrl%1").arg(IDC_CODE));
    m_pExchange = new QComboBox(this);
    m_pExchange->setObjectName(QStringLiteral("ctrl%1").arg(IDC_EXCHANGE));
    m_pAll = new CGridCtrl(this);
    m_pAll->setObjectName(QStringLiteral("ctrl%1").arg(IDC_ALL_GRID));
    m_pOwn = new CGridCtrl(this);
    m_pOwn->setObjectName(QStringLiteral("ctrl%1").arg(IDC_OWN_GRID));

    SetUpGrid(*m_pAll);
    m_pAll->SetColumnCount(2);
    m_pAll->SetItemText(0, 0, QStringLiteral("合约代码"));
    m_pAll->SetItemText(0, 1, QStringLiteral("合约名称"));
    for (int c = 0; c < 2; ++c) m_pAll->SetItemFormat(0, c, Qt::AlignLeft);
    m_pAll->FlushNow();
    m_pAll->SetColumnWidth(0, 101);
    m_pAll->SetColumnWidth(1, 101);
    m_pAll->SetHeaderSort(true);
    // The names take the room that is left, so a long one is not cut.
    m_pAll->horizontalHeader()->setStretchLastSection(true);

    SetUpGrid(*m_pOwn);
    m_pOwn->SetColumnCount(3);
    m_pOwn->SetItemText(0, 0, QStringLiteral("序号"));
    m_pOwn->SetItemText(0, 1, QStringLiteral("自选合约代码"));
    m_pOwn->SetItemText(0, 2, QStringLiteral("合约名称"));
    m_pOwn->FlushNow();
    m_pOwn->SetColumnWidth(0, 36);
    m_pOwn->SetColumnWidth(1, 100);
    m_pOwn->SetColumnWidth(2, 100);
    m_pOwn->horizontalHeader()->setStretchLastSection(true);

    const auto button = [this](int id, const QString& text, void (CInstrumentDlg::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QStringLiteral("ctrl%1").arg(id));
        // QDialog makes its push buttons auto-default, so Enter could press one of these. Turning
        // that off here and on the other side buttons leaves OK as the button Enter reaches from
        // the code field.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(button(IDC_ADD, QStringLiteral("增加"), &CInstrumentDlg::OnAdd));
    middle->addWidget(button(IDC_REMOVE, QStringLiteral("移除"), &CInstrumentDlg::OnRemove));
    middle->addWidget(button(IDC_ADD_ALL, QStringLiteral("添加全部"), &CInstrumentDlg::OnAddAll));
    middle->addWidget(button(IDC_REMOVE_ALL, QStringLiteral("移除全部 "), &CInstrumentDlg::OnRemoveAll));
    middle->addWidget(button(IDC_UP, QStringLiteral("上移"), &CInstrumentDlg::OnUp));
    middle->addWidget(button(IDC_DOWN, QStringLiteral("下移"), &CInstrumentDlg::OnDown));
    middle->addStretch();
    auto* colorFont = new QPushButton(QStringLiteral("字体-颜色 设置"), this);
    colorFont->setObjectName(QStringLiteral("ctrl%1").arg(IDC_COLOR_FONT));
    colorFont->setAutoDefault(false);
    // The board takes a changed look when this dialog returns OK.
    connect(colorFont, &QPushButton::clicked, this, [this] {
        CColorFontDlg dialog(this);
        dialog.exec();
    });
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("ctrl1"));
    connect(ok, &QPushButton::clicked, this, &CInstrumentDlg::OnOK);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("ctrl2"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("输入合约"), this));
    filters->addWidget(m_pCode);
    filters->addWidget(new QLabel(QStringLiteral("交易所"), this));
    filters->addWidget(m_pExchange);
    auto* grids = new QHBoxLayout;
    grids->addWidget(m_pAll, 1);
    grids->addLayout(middle);
    auto* own = new QVBoxLayout;
    own->addWidget(new QLabel(QStringLiteral("自选合约"), this));
    own->addWidget(m_pOwn, 1);
    grids->addLayout(own, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(colorFont);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* top = new QVBoxLayout(this);
    top->addLayout(filters);
    top->addLayout(grids, 1);
    top->addLayout(buttons);
    resize(640, 480);

    // "全部", then every exchange of the store by name, in the store's order.
    m_pExchange->addItem(QStringLiteral("全部"), QString());
    if (m_pStore != nullptr) {
        // Held only while the exchanges are read. The block ends before FillAll, which takes the
        // same lock itself and must not be called while this thread already holds it.
        std::shared_lock lock(m_pStore->m_RefLock);
        for (const auto& exchange : m_pStore->m_Exchanges)
            m_pExchange->addItem(FromGbk(exchange->ExchangeName), QString::fromLatin1(exchange->ExchangeID));
    }
    m_pExchange->setCurrentIndex(0);
    // Connected once the box is filled, so adding items does not trigger a refill; the first fill
    // is the explicit call below.
    connect(m_pExchange, &QComboBox::currentIndexChanged, this, &CInstrumentDlg::OnExchangeChanged);
    FillAll(nullptr);

    // The own list: a blank entry ("?" and its number) stays an empty row.
    m_pOwn->SetRowCount(static_cast<int>(m_List.size()) + 1);
    // An entry's key is its grid row. With three entries the grid has four rows and keys 1 to 3
    // fit; a key outside that range has no row and is passed over. The name stays empty when the
    // store does not know the code.
    for (const auto& entry : m_List.left) {
        const int r = static_cast<int>(entry.first);
        if (r < 1 || r >= m_pOwn->GetRowCount() || entry.second.empty() || entry.second[0] == '?') continue;
        m_pOwn->SetItemText(r, 0, QString::number(r));
        m_pOwn->SetItemTextGbk(r, 1, entry.second);
        const CTqxInstrumentField* instrument = m_pStore != nullptr ? m_pStore->GetInstrument(entry.second.c_str()) : nullptr;
        if (instrument != nullptr) m_pOwn->SetItemTextGbk(r, 2, instrument->InstrumentName);
    }
    m_pOwn->FlushNow();

    connect(m_pAll, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) m_pCode->setText(m_pAll->GetItemText(index.row() + 1, 0));
    });
    // An invalid index is passed on as -1, which the double-click handlers reject along with the
    // title row 0.
    connect(m_pAll, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OnAllDoubleClicked(index.isValid() ? index.row() + 1 : -1); });
    connect(m_pOwn, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OnOwnDoubleClicked(index.isValid() ? index.row() + 1 : -1); });
}

// Null means all exchanges. The texts are copied out under the store's lock, and the grid is
// locked only after that one is released, so the two are never held together here and the store is
// not blocked while the grid is filled.
void CInstrumentDlg::FillAll(const char* exchangeCode) {
    std::vector<std::pair<std::string, std::string>> rows;  // display id, name (GBK)
    if (m_pStore != nullptr) {
        std::shared_lock lock(m_pStore->m_RefLock);
        for (const auto& instrument : m_pStore->m_Instruments) {
            if (exchangeCode != nullptr && std::string_view(instrument->ExchangeID) != exchangeCode) continue;
            // The display code is preferred and the instrument code stands in when there is none.
            // This text is what the own list stores and what is later looked up in the store.
            const char* id = instrument->DisplayID != nullptr ? instrument->DisplayID : instrument->InstrumentID;
            rows.emplace_back(id, instrument->InstrumentName);
        }
    }
    std::lock_guard grid(m_pAll->Lock());
    // One row more than the data, for the title; with no match only the title remains, which
    // clears the previous exchange's rows.
    m_pAll->SetRowCount(static_cast<int>(rows.size()) + 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        m_pAll->SetItemTextGbk(static_cast<int>(i + 1), 0, rows[i].first);
        m_pAll->SetItemTextGbk(static_cast<int>(i + 1), 1, rows[i].second);
    }
    m_pAll->FlushNow();
}

// Index 0 is the entry for all exchanges and -1 is Qt's value for no choice; both show everything.
void CInstrumentDlg::OnExchangeChanged(int index) {
    if (index <= 0) {
        FillAll(nullptr);
        return;
    }
    const std::string code = m_pExchange->itemData(index).toString().toStdString();
    FillAll(code.c_str());
}

// Compares codes exactly. Blank rows hold an empty code, so callers drop empty ids before asking,
// or a blank row would count as a match.
bool CInstrumentDlg::OwnHas(const QString& id) const {
    for (int r = 1; r < m_pOwn->GetRowCount(); ++r)
        if (m_pOwn->GetItemText(r, 1) == id) return true;
    return false;
}

// The row count before the insert is the new row's index: a title and three entries make 4, so the
// new entry is row 4 and is numbered 4. Duplicates and flushing are left to the caller.
void CInstrumentDlg::AppendOwn(const QString& id) {
    const int r = m_pOwn->GetRowCount();
    m_pOwn->InsertRow(QString::number(r));
    m_pOwn->SetItemText(r, 1, id);
    const std::string gbk = ToGbk(id);
    const CTqxInstrumentField* instrument = m_pStore != nullptr ? m_pStore->GetInstrument(gbk.c_str()) : nullptr;
    if (instrument != nullptr) m_pOwn->SetItemTextGbk(r, 2, instrument->InstrumentName);
}

void CInstrumentDlg::SelectOwnRow(int row) {
    // Flushed before the range check, so callers that have just changed rows get them shown even
    // when there is nothing to select, as with row 0 of an empty list.
    m_pOwn->FlushNow();
    if (row < 1 || row >= m_pOwn->GetRowCount()) return;
    const QModelIndex index = m_pOwn->model()->index(row - 1, 0);
    // Moves the current index as well as the selection. OnUp and OnDown read the current index, so
    // pressing them repeatedly keeps moving the same entry.
    m_pOwn->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CInstrumentDlg::OnAdd() {
    int first = 0, last = 0;
    if (!SelectedRange(*m_pAll, first, last)) return;
    for (int r = first; r <= last; ++r) {
        const QString id = m_pAll->GetItemText(r, 0);
        if (id.isEmpty() || OwnHas(id)) continue;
        AppendOwn(id);
    }
    m_pOwn->FlushNow();
}

// Works on the rows the left grid shows, so a chosen exchange limits what is added. Unlike OnAdd,
// it looks each code up in the store first and skips the unknown ones.
void CInstrumentDlg::OnAddAll() {
    for (int r = 1; r < m_pAll->GetRowCount(); ++r) {
        const QString id = m_pAll->GetItemText(r, 0);
        if (id.isEmpty() || OwnHas(id)) continue;
        const std::string gbk = ToGbk(id);
        if (m_pStore == nullptr || m_pStore->GetInstrument(gbk.c_str()) == nullptr) continue;
        AppendOwn(id);
    }
    SelectOwnRow(m_pOwn->GetRowCount() - 1);
}

void CInstrumentDlg::OnAllDoubleClicked(int row) {
    if (row < 1 || row >= m_pAll->GetRowCount()) return;
    const QString id = m_pAll->GetItemText(row, 0);
    if (id.isEmpty()) return;
    const std::string gbk = ToGbk(id);
    // The duplicate test comes first, so a code already in the own list is reported as added even
    // if the store no longer has it. All three outcomes end with the last own row selected.
    if (OwnHas(id)) ShowMessageBox(this, QStringLiteral("合约已添加"));
    else if (m_pStore == nullptr || m_pStore->GetInstrument(gbk.c_str()) == nullptr)
        ShowMessageBox(this, id + QStringLiteral(" 合约不存在."));
    else AppendOwn(id);
    SelectOwnRow(m_pOwn->GetRowCount() - 1);
}

void CInstrumentDlg::RemoveOwnRows(int first, int last) {
    // Deleted from the bottom up so that the rows still to go keep their numbers. Removing 2 to 3
    // of five rows deletes 3, then 2; the old rows 4 and 5 become 2 and 3 and are renumbered from
    // there. Rows without a number are blank entries and stay so.
    for (int r = last; r >= first; --r) m_pOwn->DeleteRow(r);
    for (int r = first; r < m_pOwn->GetRowCount(); ++r)
        if (!m_pOwn->GetItemText(r, 0).isEmpty()) m_pOwn->SetItemText(r, 0, QString::number(r));
    // Selects the row that moved into the gap, or the last one if the end was removed. When
    // nothing is left this gives row 0, which SelectOwnRow ignores.
    SelectOwnRow(first < m_pOwn->GetRowCount() ? first : m_pOwn->GetRowCount() - 1);
}

void CInstrumentDlg::OnRemove() {
    int first = 0, last = 0;
    if (!SelectedRange(*m_pOwn, first, last)) return;
    RemoveOwnRows(first, last);
}

void CInstrumentDlg::OnOwnDoubleClicked(int row) {
    if (row < 1 || row >= m_pOwn->GetRowCount()) return;
    RemoveOwnRows(row, row);
}

void CInstrumentDlg::OnRemoveAll() {
    m_pOwn->DeleteNonFixedRows();
    m_pOwn->FlushNow();
}

// Exchanges code and name only; column 0 is left alone so the numbers stay with their positions.
void CInstrumentDlg::SwapOwnRows(int a, int b) {
    for (int c = 1; c <= 2; ++c) {
        const QString text = m_pOwn->GetItemText(a, c);
        m_pOwn->SetItemText(a, c, m_pOwn->GetItemText(b, c));
        m_pOwn->SetItemText(b, c, text);
    }
}

void CInstrumentDlg::OnUp() {
    const QModelIndex current = m_pOwn->currentIndex();
    const int a = current.isValid() ? current.row() + 1 : 0;
    // Row 1 cannot go up, since the title is above it; no current row gives 0 and fails too.
    if (!(1 < a && a < m_pOwn->GetRowCount())) return;
    SwapOwnRows(a, a - 1);
    SelectOwnRow(a - 1);
}

void CInstrumentDlg::OnDown() {
    const QModelIndex current = m_pOwn->currentIndex();
    const int a = current.isValid() ? current.row() + 1 : 0;
    // The last row has nothing below to swap with: with four grid rows, only 1 and 2 can move
    // down.
    if (!(0 < a && a < m_pOwn->GetRowCount() - 1)) return;
    SwapOwnRows(a, a + 1);
    SelectOwnRow(a + 1);
}

void CInstrumentDlg::OnOK() {
    TInstrumentIDMap list;
    for (int i = 1; i < m_pOwn->GetRowCount(); ++i) {
        const QString id = m_pOwn->GetItemText(i, 1);
        // The order is saved as the grid row, not the text of column 0. A blank row 3 is stored as
        // "?3", which keeps its place and is read back as blank by the constructor.
        list.insert(TInstrumentIDMap::value_type(static_cast<unsigned>(i),
                                                 id.isEmpty() ? "?" + std::to_string(i) : ToGbk(id)));
    }
    // Saved before the member is replaced: on failure the dialog stays open with the edits in the
    // grid, and List() still returns the earlier list.
    if (SaveToXml(list, kListPath) != 0) {
        ShowMessageBox(this, QString::fromUtf8(kListPath) + QStringLiteral("保存失败"));
        return;
    }
    // The board that opened the dialog subscribes the new list under its own holding.
    m_List = std::move(list);
    accept();
}
