/*
 * Shows each arbitrage group of the engine as one grid row and passes the user's commands and cell
 * edits back to the engine. Rows are filled by UpdateGroupRow from two sources: the stored group
 * and a snapshot of the thread that runs it. Refresh requests gather in m_PendingRefresh and are
 * served together by a short timer. OnInitialUpdate has to run before the rest, because it loads
 * the column layout from which m_Kinds is made, and that map tells which definition stands in
 * which column. The group ID is read back from the cell text, so commands find their group through
 * the row itself. The widget works on the UI thread.
 */
#include "trading/ArbitrageRunDlg.h"

#include <glog/logging.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <boost/make_shared.hpp>
#include <cstdlib>

#include "boards/BoardGrid.h"
#include "boards/qxArbitrageMdView.h"
#include "settings/XmlStore.h"
#include "strategy/CustomArbitrageApiImpl.h"
#include "trading/ArbitrageInputs.h"
#include "trading/ArbitrageSetDlg.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

// The highest group ID a row has been filled with. UpdateGroupRow raises it, and deleting a group
// does not lower it.
int g_nMaxArbitrageGroupNo = 0;

namespace {

constexpr int kGridId = 1100;
// How long refresh requests are gathered before the rows are refilled, about one frame of a 60 Hz
// screen.
constexpr int kFrameMs = 16;

// Columns of 80 pixels, but for the texts that need more: a name of two legs, prices of six
// places as wide as "-12345.500000", the thread's stop reason and status.
const TGridColumnDef kRunColumns[CArbitrageRunDlg::COLUMN_COUNT] = {
    {"\xD7\xE9\xBA\xCF\xBA\xC5", false, 80},              // 组合号
    {"\xD1\xAD\xBB\xB7\xB1\xEA\xD6\xBE", false, 80},      // 循环标志
    {"\xC3\xFB\xB3\xC6", false, 140},                     // 名称
    {"\xD4\xCB\xD0\xD0\xD7\xB4\xCC\xAC", false, 80},      // 运行状态
    {"\xC2\xF2\x2F\xC2\xF4", false, 80},                  // 买/卖
    {"\xBC\xDB\xB8\xF1", true, 110},                      // 价格
    {"\xCA\xFD\xC1\xBF", true, 80},                       // 数量
    {"\xBF\xC9\xB3\xF6\xCA\xD6\xC1\xBF", true, 80},      // 可出手量
    {"\xD6\xB9\xCB\xF0\xBC\xDB\xB8\xF1", true, 110},     // 止损价格
    {"\xD6\xB9\xD3\xAF\xBC\xDB\xB8\xF1", true, 110},     // 止盈价格
    {"\xBD\xF8\xCA\xD6\xBE\xF9\xBC\xDB", true, 110},     // 进手均价
    {"\xD3\xAF\xBF\xF7", true, 80},                       // 盈亏
    {"\xCD\xA3\xD6\xB9\xB7\xBD\xCA\xBD", false, 100},     // 停止方式
    {"\xD7\xE9\xBA\xCF\xD0\xC5\xCF\xA2", false, 200},     // 组合信息
    {"\xD7\xE9\xBA\xCF\xBD\xD7\xB6\xCE", false, 80},      // 组合阶段
};

// The fixed six places matter beyond display, because cell texts are compared as strings: 12.5 is
// always "12.500000", so an unchanged price gives an identical text.
QString Price(double value) { return QString::asprintf("%.6lf", value); }

// Falls back to 0 when there is no engine or it cannot tell the volume.
int Leg1Volume(CCustomArbitrageApiImpl* engine, const CTqxArbitrageGroupInstanceField& group) {
    int volume = 0;
    return engine != nullptr && engine->GetLeg1Volume(group, volume) == 0 ? volume : 0;
}

}  // namespace

// Builds the buttons and connections only. The grid has no columns or rows of its own until
// OnInitialUpdate runs.
CArbitrageRunDlg::CArbitrageRunDlg(CCustomArbitrageApiImpl* engine, QWidget* parent)
    : QWidget(parent), m_pEngine(engine != nullptr ? engine : g_pArbitrageApi), m_pGrid(new CGridCtrl(this)) {
    AssertOnUiThread("CArbitrageRunDlg");
    setWindowTitle(QStringLiteral("套利组合"));
    m_pGrid->setObjectName(QStringLiteral("grid%1").arg(kGridId));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 0, 0);
    buttons->setSpacing(10);
    const struct {
        int id;
        const char* text;
        const char* name;
    } rows[] = {{ID_ADD, "增加组合", "add"},        {ID_MODIFY, "修改组合", "modify"}, {ID_COPY, "复制组合", "copy"},
                {ID_DELETE, "删除组合", "delete"},  {ID_RUN, "运行组合", "run"},       {ID_STOP, "停止组合", "stop"},
                {ID_PAUSE_RESUME, "暂停/恢复", "pauseResume"}};
    for (const auto& row : rows) {
        auto* button = new QPushButton(QString::fromUtf8(row.text), this);
        button->setObjectName(QString::fromLatin1(row.name));
        // Copied out of the loop so that the handler keeps its own number; `rows` is gone once the
        // constructor returns.
        const int id = row.id;
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(m_pGrid, 1);
    layout->addLayout(buttons);

    // Single shot: a flush ends the wait, and the next request starts a new one.
    m_RefreshTimer.setSingleShot(true);
    connect(&m_RefreshTimer, &QTimer::timeout, this, &CArbitrageRunDlg::FlushRefreshes);
    // The view does not count the title row and the grid does, where it is row 0. View row 0 is
    // therefore grid row 1, and every handler from here on takes grid rows.
    connect(m_pGrid, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { OnCellClicked(index.row() + 1, index.column()); });
    connect(m_pGrid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OnCellDoubleClicked(index.row() + 1, index.column()); });
    connect(m_pGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &CArbitrageRunDlg::OnTitleClicked);
    connect(m_pGrid, &CGridCtrl::EndEdit, this, &CArbitrageRunDlg::OnEndEdit);
    m_pGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { OpenContextMenu(m_pGrid->viewport()->mapToGlobal(pos)); });
}

CArbitrageRunDlg::~CArbitrageRunDlg() {
    // The layout is empty when OnInitialUpdate did not run, and saving then would write widths
    // that were never loaded.
    if (!m_Layout.empty()) SaveWidths();
}

// Sets up the grid, loads the layout and makes one row for each group the engine already has.
// Later groups arrive through ApplyGroupChange.
int CArbitrageRunDlg::OnInitialUpdate() {
    AssertOnUiThread("CArbitrageRunDlg::OnInitialUpdate");
    m_pGrid->SetRowCount(1);
    m_pGrid->SetFixedRowCount(1);
    m_pGrid->SetFixedColumnCount(0);
    m_pGrid->SetEditable(true);
    m_pGrid->SetDefaultRowHeight(24);
    m_pGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pGrid->setShowGrid(true);
    m_pGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Only a layout of all fifteen columns is taken.
    TGridColumnInfoMap stored;
    // A stored file that loads but has, say, 14 columns is overwritten with the standard layout
    // before OpenGridLayout reads it. A file that fails to load is left to OpenGridLayout.
    if (LoadFromXml(stored, kLayoutPath) == 0 && stored.size() != COLUMN_COUNT) {
        TGridColumnInfoMap standard;
        MakeDefaultGridLayout(kRunColumns, standard);
        SaveToXml(standard, kLayoutPath);
    }
    OpenGridLayout(kLayoutPath, std::span<const TGridColumnDef>(kRunColumns), m_Layout, *m_pGrid, true);
    // m_Kinds[c] is the definition shown in grid column c. Cells are found through it and not by a
    // fixed index, because the layout decides the order of the columns.
    m_Kinds = LayoutKinds(m_Layout, COLUMN_COUNT);
    if (const int title = ColumnOf(COLUMN_GROUP); title >= 0) m_pGrid->SetCheck(0, title, false);
    if (m_pEngine != nullptr) {
        // The changes so far are taken and marked as seen before the groups are read, since the
        // rows below are filled from the current state anyway. A change that comes during the
        // reading is still reported afterwards.
        m_pEngine->GroupChanges().Take(m_TakenChanges);
        const std::vector<int> ids = m_pEngine->GetGroupIDs();
        MarkChangesSeen(std::set<int>(ids.begin(), ids.end()));
        for (int id : ids) {
            CTqxArbitrageGroupInstanceField group;
            // A group can be gone between the list of IDs and this read; it then gets no row.
            if (!m_pEngine->GetGroup(id, group)) continue;
            InsertGroupRow();
            UpdateGroupRow(m_pGrid->GetRowCount() - 1, group);
        }
    }
    m_pGrid->FlushNow();
    return 0;
}

// The inverse of m_Kinds: the grid column that shows a definition, or -1 when the layout has none.
// Callers must test for -1 before they use it as an index.
int CArbitrageRunDlg::ColumnOf(unsigned definition) const {
    for (size_t c = 0; c < m_Kinds.size(); ++c)
        if (m_Kinds[c] == definition) return static_cast<int>(c);
    return -1;
}

// Gives 0 for the title row, a row out of range, a missing group column or a text that is no
// number. Callers treat 0 or less as no group.
int CArbitrageRunDlg::GroupOfRow(int row) const {
    const int column = ColumnOf(COLUMN_GROUP);
    if (row < 1 || row >= m_pGrid->GetRowCount() || column < 0) return 0;
    return m_pGrid->GetItemText(row, column).toInt();
}

// Appends an empty row with its formats, check box and spin control. The values come from
// UpdateGroupRow, which the callers run right after on the last row. The lock covers both the
// counting and the formatting, so the index stays that of the new row.
void CArbitrageRunDlg::InsertGroupRow() {
    std::lock_guard grid(m_pGrid->Lock());
    const int row = m_pGrid->GetRowCount();
    m_pGrid->SetRowCount(row + 1);
    for (int c = 0; c < static_cast<int>(m_Kinds.size()); ++c) {
        const unsigned kind = m_Kinds[static_cast<size_t>(c)];
        m_pGrid->SetItemFormat(row, c, Qt::AlignCenter);
        // Only these four definitions can be edited in place. For the loss and profit prices this
        // is a start value that UpdateGroupRow sets again from the group's flags.
        const bool editable = kind == COLUMN_PRICE || kind == COLUMN_VOLUME || kind == COLUMN_LOSS_PRICE ||
                              kind == COLUMN_PROFIT_PRICE;
        m_pGrid->SetItemReadOnly(row, c, !editable);
        if (kind == COLUMN_GROUP) m_pGrid->SetCheck(row, c, false);
        if (kind == COLUMN_VOLUME) m_pGrid->SetCellSpin(row, c);
    }
}

// Fills one row from the group and its thread. The row must already exist, and it is the caller's
// task to pass the row that belongs to the group, as it is not checked against the ID.
void CArbitrageRunDlg::UpdateGroupRow(int row, const CTqxArbitrageGroupInstanceField& group) {
    if (row < 1 || row >= m_pGrid->GetRowCount()) return;
    g_nMaxArbitrageGroupNo = std::max(g_nMaxArbitrageGroupNo, group.GroupID);
    CCustomArbitrageThread* thread = m_pEngine != nullptr ? m_pEngine->GetGroupThread(group.GroupID) : nullptr;
    // One snapshot serves the whole row, so state, phase, volume and profit in it belong together.
    // Without a thread a default snapshot stands in.
    const TArbitrageGroupSnapshot s = thread != nullptr ? thread->GetSnapshot() : TArbitrageGroupSnapshot{};
    QString state;
    QRgb back = qRgb(255, 255, 255);
    switch (s.RunState) {
        case ARB_RUN_INITIAL: state = QStringLiteral("初始"); break;
        case ARB_RUN_RUNNING: state = QStringLiteral("运行"); break;
        case ARB_RUN_PAUSED:
            // A pause is the one state with a colour: yellow when it was automatic, green when it
            // was made by hand. The other states go back to white.
            state = s.AutoPaused ? QStringLiteral("自动暂停") : QStringLiteral("手动暂停");
            back = s.AutoPaused ? qRgb(255, 255, 0) : qRgb(0, 128, 0);
            break;
        case ARB_RUN_STOPPED: state = QStringLiteral("结束"); break;
        default: state = QStringLiteral("未知"); break;
    }
    // A group not run since it was loaded shows what it loaded: its held volume and phase.
    const int phase = s.HasRun ? s.StrategyPhase : group.Strategy_Phase;
    // A group loaded with a bought volume of 2 shows 2 until it runs; from then on the thread's
    // held volume counts, even when that is 0.
    const int open = s.HasRun ? s.HeldVolume : group.BuyVolume;
    // Only what changed is written, so a refill for each leg quote repaints nothing that stays.
    auto shownBack = m_RowBacks.find(group.GroupID);
    // A group without an entry counts as changed, so a new row gets its colour once. The colours
    // are kept by group ID and not by row, and so stay right when rows above are deleted.
    const bool backChanged = shownBack == m_RowBacks.end() || shownBack->second != back;
    m_RowBacks[group.GroupID] = back;
    // Held over all cells, so whoever reads the grid under the same lock does not see a
    // half-filled row.
    std::lock_guard grid(m_pGrid->Lock());
    for (int c = 0; c < static_cast<int>(m_Kinds.size()); ++c) {
        QString text;
        int readOnly = -1;  // the price cells are edited only where their flag is set
        switch (m_Kinds[static_cast<size_t>(c)]) {
            case COLUMN_GROUP: text = QString::number(group.GroupID); break;
            case COLUMN_CYCLE: text = group.Execute_Cir_Flag != 0 ? QStringLiteral("循环执行") : QStringLiteral("单次执行"); break;
            case COLUMN_NAME: text = FromGbk(group.InstrumentName); break;
            case COLUMN_STATE: text = state; break;
            case COLUMN_DIRECTION:
                text = group.Direction == '0'   ? QStringLiteral("0-买")
                       : group.Direction == '1' ? QStringLiteral("1-卖")
                                                : QStringLiteral("未知");
                break;
            case COLUMN_PRICE: text = Price(group.BuyPrice); break;
            case COLUMN_VOLUME: text = QString::number(Leg1Volume(m_pEngine, group)); break;
            case COLUMN_OPEN_VOLUME: text = QString::number(open); break;
            case COLUMN_LOSS_PRICE:
                text = group.LossFlag == '1' ? Price(group.LossPrice) : QStringLiteral("-");
                readOnly = group.LossFlag != '1';
                break;
            case COLUMN_PROFIT_PRICE:
                text = group.ProfitFlag == '1' ? Price(group.ProfitPrice) : QStringLiteral("-");
                readOnly = group.ProfitFlag != '1';
                break;
            case COLUMN_AVERAGE_PRICE: text = Price(s.AveragePrice); break;
            case COLUMN_PROFIT: text = QString::asprintf("%.2lf", s.FloatProfit); break;
            case COLUMN_STOP_REASON: text = QString::fromStdString(s.StopReason); break;
            case COLUMN_STATUS: text = QString::fromStdString(s.StatusText); break;
            case COLUMN_PHASE:
                text = phase == 1   ? QStringLiteral("开仓")
                       : phase == 2 ? QStringLiteral("止盈平仓")
                       : phase == 3 ? QStringLiteral("止损平仓")
                                    : QStringLiteral("初始化");
                break;
            default: break;
        }
        // A flag's change always changes the text between "-" and a price.
        if (m_pGrid->GetItemText(row, c) != text) {
            // The cell's read-only state is set along with its text. A new row starts with empty
            // cells, so its first fill sets both, and an edit is possible only where a price is
            // shown.
            m_pGrid->SetItemText(row, c, text);
            if (readOnly >= 0) m_pGrid->SetItemReadOnly(row, c, readOnly != 0);
        }
        if (backChanged) m_pGrid->SetItemBkColour(row, c, back);
    }
}

long CArbitrageRunDlg::RefreshGroup(int groupID) {
    // Every leg quote of a running group asks: one refill per frame, whatever their number.
    m_PendingRefresh.insert(groupID);
    // A running timer is not restarted. Requests at 0, 5 and 10 ms are all served at about 16 ms,
    // and a steady stream of quotes cannot keep putting the refill off.
    if (!m_RefreshTimer.isActive()) m_RefreshTimer.start(kFrameMs);
    return 0;
}

// Needs an engine; the callers test for it first. A group without a thread has nothing to mark and
// is passed over.
void CArbitrageRunDlg::MarkChangesSeen(const std::set<int>& groupIDs) {
    // Before the groups are read, so that a change after the read posts again.
    for (int id : groupIDs)
        if (CCustomArbitrageThread* thread = m_pEngine->GetGroupThread(id)) thread->ChangeSeen();
}

// Serves the groups asked for through RefreshGroup together with those the engine lists as
// changed. The steps run in a fixed order: take the changes, mark them seen, then read the groups.
void CArbitrageRunDlg::FlushRefreshes() {
    std::set<int> pending;
    // The member is emptied at once, so the set being served is separate from requests that come
    // later. Without an engine the waiting requests are simply dropped.
    pending.swap(m_PendingRefresh);
    if (m_pEngine == nullptr) return;
    // One message stood for every group changed since the last take.
    m_pEngine->GroupChanges().Take(m_TakenChanges);
    // A set, so a group that both asked and changed is refilled once.
    pending.insert(m_TakenChanges.begin(), m_TakenChanges.end());
    MarkChangesSeen(pending);
    // One pass over the rows, whatever the number of groups waiting.
    for (int row = 1; row < m_pGrid->GetRowCount() && !pending.empty(); ++row) {
        const int id = GroupOfRow(row);
        // Erasing tells whether the row's group was waiting and shortens the set, which ends the
        // loop early: with groups 3 and 7 waiting in rows 1 and 2 of fifty, the pass stops after
        // row 2. IDs without a row are left over and dropped.
        if (pending.erase(id) == 0) continue;
        CTqxArbitrageGroupInstanceField group;
        if (m_pEngine->GetGroup(id, group)) UpdateGroupRow(row, group);
    }
}

// Takes a grid row and selects the view row below it by one, so grid row 3 is view row 2. A row
// out of range leaves the selection alone.
void CArbitrageRunDlg::SelectRow(int row) {
    m_pGrid->FlushNow();
    if (row >= 1 && row < m_pGrid->GetRowCount()) m_pGrid->selectRow(row - 1);
}

// Kind 1 appends a row for a new group and kind 2 refills the row it has; both select it. Kind 1
// does not look for an existing row, so it must be used once for a group. Gives -1 when the group
// cannot be read, and 0 otherwise, also for another kind.
int CArbitrageRunDlg::ApplyGroupChange(int groupID, int kind) {
    CTqxArbitrageGroupInstanceField group;
    if (m_pEngine == nullptr || !m_pEngine->GetGroup(groupID, group)) return -1;
    if (kind == 1) {
        InsertGroupRow();
        const int row = m_pGrid->GetRowCount() - 1;
        UpdateGroupRow(row, group);
        SelectRow(row);
    } else if (kind == 2) {
        for (int row = 1; row < m_pGrid->GetRowCount(); ++row) {
            if (GroupOfRow(row) != groupID) continue;
            UpdateGroupRow(row, group);
            SelectRow(row);
        }
    }
    return 0;
}

bool CArbitrageRunDlg::Ask(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, this);
    // Closing the box or pressing Escape counts as No, so only an explicit Yes goes on.
    return box.exec() == QMessageBox::Yes;
}

// The marked rows in ascending order, which OnDelete relies on. It starts at row 1 because the
// check box in row 0 is the one that marks all.
std::vector<int> CArbitrageRunDlg::MarkedRows() const {
    std::vector<int> rows;
    const int column = ColumnOf(COLUMN_GROUP);
    for (int row = 1; row < m_pGrid->GetRowCount() && column >= 0; ++row)
        if (m_pGrid->GetCheck(row, column)) rows.push_back(row);
    return rows;
}

// The one entry for the buttons and the context menu. An unknown ID is ignored.
void CArbitrageRunDlg::OnCommand(int id) {
    AssertOnUiThread("CArbitrageRunDlg::OnCommand");
    switch (id) {
        case ID_ADD: OnAdd(); break;
        case ID_MODIFY: OnModify(); break;
        case ID_COPY: OnCopy(); break;
        case ID_DELETE: OnDelete(); break;
        case ID_RUN: OnRun(); break;
        case ID_STOP: OnStop(); break;
        case ID_PAUSE_RESUME: OnPauseResume(); break;
        case ID_AUTO_FIT:
            m_pGrid->AutoSizeColumns();
            m_pGrid->resizeRowsToContents();
            break;
        case ID_EXPORT_LIST: ExportGridWithDialog(this, *m_pGrid, QStringLiteral("套利组合")); break;
        default: break;
    }
}

QMenu* CArbitrageRunDlg::OpenContextMenu(const QPoint& globalPos, bool show) {
    auto* menu = new QMenu(this);
    // The menu deletes itself when it closes, so the returned pointer must not be kept beyond
    // that. A menu that is not shown lives on as a child of this widget.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* fit = menu->addAction(QStringLiteral("自动调整列宽"));
    connect(fit, &QAction::triggered, this, [this] { OnCommand(ID_AUTO_FIT); });
    QAction* exportList = menu->addAction(QStringLiteral("导出列表"));
    // Disabled while an export is still going on, so that a second one cannot be started from
    // here.
    exportList->setEnabled(m_pGrid->IsExportDone());
    connect(exportList, &QAction::triggered, this, [this] { OnCommand(ID_EXPORT_LIST); });
    if (show) menu->popup(globalPos);
    return menu;
}

void CArbitrageRunDlg::OnAdd() {
    // A missing board and a board without a selection both give an empty name and end in the same
    // message.
    const std::string name = m_pBoard ? m_pBoard->GetSelectedInstrument() : std::string();
    if (name.empty()) {
        ShowMessageBox(this, QStringLiteral("请选择套利合约"));
        return;
    }
    CArbitrageSetDlg dialog(name, this, m_pEngine, nullptr, this);
    dialog.exec();
}

// Works on the focused row, as OnCopy does, while delete, run, stop and pause work on the checked
// rows.
void CArbitrageRunDlg::OnModify() {
    const QModelIndex focus = m_pGrid->currentIndex();
    const int id = focus.isValid() ? GroupOfRow(focus.row() + 1) : 0;
    if (id <= 0) {
        ShowMessageBox(this, QStringLiteral("请选中需要修改的组合"));
        return;
    }
    CArbitrageSetDlg dialog(id, this, m_pEngine, nullptr, this);
    dialog.exec();
}

void CArbitrageRunDlg::OnCopy() {
    const QModelIndex focus = m_pGrid->currentIndex();
    const int id = focus.isValid() ? GroupOfRow(focus.row() + 1) : 0;
    CTqxArbitrageGroupInstanceField source;
    if (m_pEngine == nullptr || id <= 0 || !m_pEngine->GetGroup(id, source)) {
        ShowMessageBox(this, QStringLiteral("复制合约失败:\n--被复制合约不存在"));
        return;
    }
    // The copy starts afresh: nothing held, no phase, no cycles done.
    auto copy = boost::make_shared<CTqxArbitrageGroupInstanceField>(source);
    copy->GroupID = 0;
    // The thread belongs to the source group; the copy must not share it.
    copy->Thread = nullptr;
    copy->BuyVolume = 0;
    copy->Strategy_Phase = 0;
    // Keeps only whether the group cycles: a source value of 5 becomes 1, and 0 stays 0.
    copy->Execute_Cir_Flag = source.Execute_Cir_Flag != 0 ? 1 : 0;
    copy->ShowStoredPhase = true;
    // A negative result is a failure; otherwise it is the ID given to the copy, with which the new
    // row is filled.
    const int newID = m_pEngine->AddGroup(copy);
    if (newID < 0) {
        ShowMessageBox(this, QStringLiteral("复制合约失败"));
        return;
    }
    ApplyGroupChange(newID, 1);
}

// The states are checked for all marked groups before anything is deleted, so one busy group stops
// the whole command and the user sees all the busy IDs at once.
void CArbitrageRunDlg::OnDelete() {
    const std::vector<int> marked = MarkedRows();
    if (marked.empty()) {
        ShowMessageBox(this, QStringLiteral("请勾选需要删除的组合"));
        return;
    }
    QString busy;
    for (int row : marked) {
        const int id = GroupOfRow(row);
        const CCustomArbitrageThread* thread = m_pEngine != nullptr ? m_pEngine->GetGroupThread(id) : nullptr;
        // A group without a thread counts as initial and may be deleted. Running and paused groups
        // may not.
        const int state = thread != nullptr ? thread->GetRunState() : ARB_RUN_INITIAL;
        if (state != ARB_RUN_INITIAL && state != ARB_RUN_STOPPED) busy += QStringLiteral(" [%1] ").arg(id);
    }
    if (!busy.isEmpty()) {
        ShowMessageBox(this, QStringLiteral("勾选的组合号为:") + busy + QStringLiteral("的组合正在配对中,不能执行 [删除] 操作"));
        return;
    }
    if (!Ask(QStringLiteral("是否删除勾选的套利组合"), QStringLiteral("删除组合"))) return;
    // Runs from the bottom up because deleting a row shifts those below it. With rows 2 and 4
    // marked, deleting 4 first leaves 2 in place; the other way round, 4 would have become 3. A
    // row goes only when the engine has deleted its group.
    for (auto it = marked.rbegin(); it != marked.rend(); ++it)
        if (const int id = GroupOfRow(*it); m_pEngine->DeleteGroup(id) == 0) {
            m_pGrid->DeleteRow(*it);
            // Dropped with the row, so that a later row with the same ID gets its colour written
            // again.
            m_RowBacks.erase(id);
        }
    m_pGrid->FlushNow();
    m_pGrid->setFocus();
}

void CArbitrageRunDlg::OnRun() {
    const std::vector<int> marked = MarkedRows();
    if (marked.empty()) {
        ShowMessageBox(this, QStringLiteral("请勾选需要运行的套利组合"));
        return;
    }
    if (!Ask(QStringLiteral("是否运行勾选的套利组合"), QStringLiteral("运行组合"))) return;
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
        const int id = GroupOfRow(*it);
        // The refreshes asked for in this loop are gathered by the timer and end in one pass over
        // the grid. A group that did not start is skipped and the loop goes on.
        if (m_pEngine->RunGroup(id, true) == 0) RefreshGroup(id);
    }
}

void CArbitrageRunDlg::OnStop() {
    const std::vector<int> marked = MarkedRows();
    if (marked.empty()) {
        ShowMessageBox(this, QStringLiteral("请勾选需要停止的组合"));
        return;
    }
    // Collects the groups whose pair state is not idle. They do not prevent the stop, as a busy
    // group prevents a delete, but they call for a second confirmation that names them.
    QString pairing;
    for (int row : marked) {
        const int id = GroupOfRow(row);
        const CCustomArbitrageThread* thread = m_pEngine->GetGroupThread(id);
        if (thread != nullptr && thread->GetPairState() != PAIR_IDLE) pairing += QStringLiteral(" [%1] ").arg(id);
    }
    if (!Ask(QStringLiteral("是否停止勾选的套利组合"), QStringLiteral("停止组合"))) return;
    if (!pairing.isEmpty() &&
        !Ask(QStringLiteral("勾选的套利组合中%1组合正在配对中,是否停止?").arg(pairing), QStringLiteral("停止组合")))
        return;
    for (int row : marked) {
        const int id = GroupOfRow(row);
        if (m_pEngine->RunGroup(id, false) != 0) {
            ShowMessageBox(this, QStringLiteral("停止套利组合[ %1 ]失败").arg(id));
            // The first failure ends the loop: the groups before it stay stopped and those after
            // it are not tried.
            break;
        }
    }
}

void CArbitrageRunDlg::OnPauseResume() {
    const std::vector<int> marked = MarkedRows();
    if (marked.empty()) {
        ShowMessageBox(this, QStringLiteral("请勾选需要 [暂停/恢复] 的套利组合"));
        return;
    }
    // Used only to choose the question. Two running groups give one entry and the short text; a
    // running and a paused one give two and the text that explains what happens to each. A missing
    // thread counts as a state of its own, -1.
    std::set<int> states;
    for (int row : marked) {
        const CCustomArbitrageThread* thread = m_pEngine->GetGroupThread(GroupOfRow(row));
        states.insert(thread != nullptr ? thread->GetRunState() : -1);
    }
    const QString question =
        states.size() == 1
            ? QStringLiteral("是否执行 [暂停/恢复] 操作?")
            : QStringLiteral("勾选的套利组合的运行状态不一致,\n运行状态的组合执行 [暂停],暂停状态的组合执行 "
                             "[运行],其他状态组合不做处理\n是否确定执行 [暂停/恢复] 操作?");
    if (!Ask(question, QStringLiteral("暂停/恢复"))) return;
    for (int row : marked) {
        const int id = GroupOfRow(row);
        if (m_pEngine->PauseResumeGroup(id) != 0) {
            ShowMessageBox(this, QStringLiteral("暂停/恢复套利组合失败: 失败组合号 ") + QString::number(id));
            break;
        }
    }
}

// Only the group column toggles the mark, so a click elsewhere can select or edit without changing
// what the commands act on.
void CArbitrageRunDlg::OnCellClicked(int row, int column) {
    if (row < 1 || row >= m_pGrid->GetRowCount() || column != ColumnOf(COLUMN_GROUP)) return;
    m_pGrid->SetCheck(row, column, !m_pGrid->GetCheck(row, column));
}

void CArbitrageRunDlg::OnTitleClicked(int column) {
    if (column != ColumnOf(COLUMN_GROUP)) return;
    // One new value is taken from the title's own box and given to every row, row 0 included.
    // Mixed marks therefore become equal, where toggling each row would keep them mixed.
    const bool mark = !m_pGrid->GetCheck(0, column);
    std::lock_guard grid(m_pGrid->Lock());
    for (int row = 0; row < m_pGrid->GetRowCount(); ++row) m_pGrid->SetCheck(row, column, mark);
}

void CArbitrageRunDlg::OnCellDoubleClicked(int row, int column) {
    if (column != ColumnOf(COLUMN_STATE)) return;
    const int id = GroupOfRow(row);
    if (id <= 0 || m_pEngine == nullptr) return;
    const CCustomArbitrageThread* thread = m_pEngine->GetGroupThread(id);
    // Only a running group is offered a stop. For any other state, paused included, the question
    // and the call are to run it.
    const bool running = thread != nullptr && thread->GetRunState() == ARB_RUN_RUNNING;
    const QString question = running ? QStringLiteral("是否停止组合?") : QStringLiteral("是否运行组合?");
    if (!Ask(question, QString())) return;
    if (m_pEngine->RunGroup(id, !running) == 0) RefreshGroup(id);
}

// Takes an edit through a fixed chain: cancel or no change, paused state, text, confirmation,
// volume rules, price order, pairing, and last the engine. Each refusal ends in `restore`, because
// the cell already shows the typed text.
void CArbitrageRunDlg::OnEndEdit(int row, int column, const QString& text, int key) {
    const int id = GroupOfRow(row);
    CTqxArbitrageGroupInstanceField group;
    if (id <= 0 || m_pEngine == nullptr || !m_pEngine->GetGroup(id, group)) return;
    // A refusal or a cancel puts the group's own values back.
    const auto restore = [&] { UpdateGroupRow(row, group); };
    // A column outside the layout gets a kind that no case has, so the switch below leaves by its
    // default.
    const unsigned kind = column >= 0 && column < static_cast<int>(m_Kinds.size()) ? m_Kinds[static_cast<size_t>(column)]
                                                                                    : COLUMN_COUNT;
    QString old;
    switch (kind) {
        case COLUMN_PRICE: old = Price(group.BuyPrice); break;
        case COLUMN_VOLUME: old = QString::number(Leg1Volume(m_pEngine, group)); break;
        case COLUMN_LOSS_PRICE: old = Price(group.LossPrice); break;
        case COLUMN_PROFIT_PRICE: old = Price(group.ProfitPrice); break;
        default: return;
    }
    // Compares texts, not numbers: "12.5" typed over "12.500000" differs and goes on to the
    // confirmation.
    if (key == 27 || text == old) return restore();
    const CCustomArbitrageThread* thread = m_pEngine->GetGroupThread(id);
    const TArbitrageGroupSnapshot s = thread != nullptr ? const_cast<CCustomArbitrageThread*>(thread)->GetSnapshot()
                                                        : TArbitrageGroupSnapshot{};
    if (s.RunState == ARB_RUN_PAUSED) {
        ShowMessageBox(this, QStringLiteral("[暂停]状态套利组合不能修改"));
        return restore();
    }
    // The edit goes into a copy, and `group` keeps the old values for `restore`.
    auto copy = boost::make_shared<CTqxArbitrageGroupInstanceField>(group);
    copy->Thread = nullptr;
    const auto confirm = [&](const char* what) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("确认"),
                        QStringLiteral("确定将") + QString::fromUtf8(what) + QStringLiteral(" ") + old +
                            QStringLiteral(" 改为 ") + text,
                        QMessageBox::Ok | QMessageBox::Cancel, this);
        return box.exec() == QMessageBox::Ok;
    };
    // Computed before the text is checked, but used only in the price branch after its check has
    // passed.
    const double value = std::atof(text.toLatin1().constData());
    if (kind == COLUMN_VOLUME) {
        if (!IsArbitrageVolumeText(text)) {
            ShowMessageBox(this, QStringLiteral("修改套利组合失败:\n--数量不合法--"));
            return restore();
        }
        if (!confirm("数量")) return restore();
        // The check above limits the text to nine digits, so it fits an int; an empty text gives
        // 0.
        const int volume = text.toInt();
        const int open = s.HasRun ? s.HeldVolume : group.BuyVolume;
        // The volume may not fall below what is already held: with 3 held, 2 is refused and 3 is
        // accepted. A stopped group is exempt.
        if (s.RunState != ARB_RUN_STOPPED && volume < open) {
            ShowMessageBox(this, QStringLiteral("修改套利组合失败:\n--数量必须大于已下单量--"));
            return restore();
        }
        if (s.RunState == ARB_RUN_RUNNING && !m_pEngine->CheckEntryVolume(group.InstrumentName, volume)) {
            CTqxArbitrageInstrumentGroupField def;
            // Looked up only for the message, which shows 0 when the definition or its first leg
            // is not found.
            const double ratio =
                m_pEngine->GetArbitrageInstrument(group.InstrumentName, def) && def.Leg(1) ? def.Leg(1)->VolumeRatio : 0;
            ShowMessageBox(this, QStringLiteral("修改套利组合失败:\n--数量必须是第一合约手数配比的整数倍,且是整数--\n--"
                                                "该组合的第一合约的手数配比为: ") +
                                     QString::asprintf("%.6lf", ratio));
            return restore();
        }
        for (auto& [leg, record] : copy->InstrumentSet) record.Volume = volume;
    } else {
        static const char* const refusals[] = {"修改套利组合失败:\n--价格不合法--", "修改套利组合失败:\n--止损价格不合法--",
                                               "修改套利组合失败:\n--止赢价格不合法--"};
        static const char* const names[] = {"价格", "止损价格", "止盈价格"};
        // This index picks the refusal, the name in the question and the field to change, so the
        // two arrays and the assignment below must keep the same order: price, loss, profit.
        const int which = kind == COLUMN_PRICE ? 0 : kind == COLUMN_LOSS_PRICE ? 1 : 2;
        if (!IsArbitragePriceText(text)) {
            ShowMessageBox(this, QString::fromUtf8(refusals[which]));
            return restore();
        }
        if (!confirm(names[which])) return restore();
        (which == 0 ? copy->BuyPrice : which == 1 ? copy->LossPrice : copy->ProfitPrice) = value;
    }
    // Tests the whole copy, because one changed price can clash with the others. For a buy with a
    // take-profit of 12, raising the price from 10 to 12 is refused, since 12 >= 12 leaves no
    // profit.
    if (CheckGroupPrices(copy->Direction, copy->ProfitFlag, copy->ProfitPrice, copy->LossFlag, copy->LossPrice,
                         copy->BuyPrice) == 0) {
        ShowMessageBox(this, QStringLiteral("修改套利组合失败:\n--价格,止盈或止损价格大小不合法--"));
        return restore();
    }
    // A running group takes a change only while no pair is being worked on.
    if (s.RunState == ARB_RUN_RUNNING && s.PairState != PAIR_IDLE) {
        ShowMessageBox(this, QStringLiteral("组合 [%1] 正在配对中,不能修改").arg(id));
        return restore();
    }
    if (m_pEngine->ModifyGroup(copy) != 0) {
        ShowMessageBox(this, QStringLiteral("修改失败"));
        return restore();
    }
    // Shows the accepted values at once, without waiting for the refresh timer.
    UpdateGroupRow(row, *copy);
}

// Called from the destructor, so a failure is only logged and no box is shown.
void CArbitrageRunDlg::SaveWidths() {
    if (SaveGridWidths(kLayoutPath, m_Layout, *m_pGrid) != 0)
        LOG(ERROR) << "保存套利组合列宽度到文件(" << kLayoutPath << ")失败";
}
