/*
 * Takes declaration quotes and orders from the core's callbacks, shows them in two grids, and
 * turns the form's input into order and cancel requests. The callbacks store what they get in
 * m_Quotes and m_Orders and push a pointer to m_Queue; WorkerProc takes the batches, writes the
 * grid cells and posts RefreshDetails to the UI thread. m_bAlive gates both ends: callbacks queue
 * nothing while it is false, and the worker leaves once it sees it false. OnInitDialog therefore
 * fills the order grid before it sets the flag and starts the worker last, while CloseDialog
 * clears the flag before it wakes and joins the worker. Requests go straight to the core, and
 * their results come back through the order callback.
 */
#include "trading/DeferredDeliveryDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/CodeNames.h"
#include "core/CoreGlobals.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "settings/OrderErrorPrompts.h"
#include "settings/Options.h"
#include "trading/OptinoTitleDlg.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

// FillAccounts compares this with the core's account-to-exchange map, so accounts of other
// exchanges don't get into the account box.
constexpr char kGoldExchange = '7';
// Silver deferred declarations go in lots of 15.
constexpr const char* kSilver = "Ag(T+D)";
constexpr int kSilverLot = 15;

struct TColumn {
    // UTF-8 text; SetUpGrid converts it to GBK for the grid.
    const char* Title;
    int Width;
};
constexpr TColumn kQuoteColumns[] = {{"合约", 106}, {"收货量", 57}, {"交货量", 57}};
enum : int { QUOTE_INSTRUMENT = 0, QUOTE_RECEIVE = 1, QUOTE_DELIVER = 2 };
// Our font is wider than the dialog font these widths were drawn for: the local order number
// and the longest status text get room to show whole.
constexpr TColumn kOrderColumns[] = {
    {"序列号", 50},  {"本地委托号", 100}, {"系统委托号", 86}, {"资金账号", 79},
    {"合约", 108},   {"买卖", 36},        {"数量", 66},       {"成交量", 66},
    {"交易员", 66},  {"委托时间", 76},    {"委托状态", 130},  {"撤单时间", 76}};
// Values are positions in kOrderColumns. A column added or moved there must be added or moved here
// too, or FillOrderRow writes under the wrong title; the assertions below catch a different count
// but not a different order.
enum : int {
    ORDER_SEQUENCE = 0,
    ORDER_REF = 1,
    ORDER_SYS_ID = 2,
    ORDER_ACCOUNT = 3,
    ORDER_INSTRUMENT = 4,
    ORDER_DIRECTION = 5,
    ORDER_VOLUME = 6,
    ORDER_TRADED = 7,
    ORDER_USER = 8,
    ORDER_INSERT_TIME = 9,
    ORDER_STATUS = 10,
    ORDER_CANCEL_TIME = 11,
};
static_assert(std::size(kOrderColumns) == ORDER_CANCEL_TIME + 1);
static_assert(std::size(kQuoteColumns) == QUOTE_DELIVER + 1);

template <std::size_t N>
void SetUpGrid(CGridCtrl& grid, const TColumn (&columns)[N]) {
    grid.SetColumnCount(static_cast<int>(N));
    // The single fixed row holds the titles, so grid row numbers of data start at 1. The view's
    // model indexes leave that row out, which is why handlers add or subtract GetFixedRowCount().
    grid.SetFixedRowCount(1);
    grid.SetRowCount(1);
    for (std::size_t c = 0; c < N; ++c) {
        grid.SetColumnTitle(static_cast<int>(c), ToGbk(QString::fromUtf8(columns[c].Title)).c_str());
        grid.SetColumnWidth(static_cast<int>(c), columns[c].Width);
    }
    grid.SetEditable(false);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.verticalHeader()->hide();
}

// A cancelled order's time: the record keeps the time of its last change.
bool IsCancelled(char status) { return status == '5' || status == '7' || status == '8'; }

QString Number(int n) { return QString::number(n); }

// Fills the contract and the four volumes and nothing else, so users of the copy must not read
// other fields. The loads are relaxed: each number is whole, but nothing ties the four to the same
// quote.
CKTDeferDeliveryQuot ReadQuote(const CKTDeferDeliveryQuot& filed) {
    CKTDeferDeliveryQuot copy;
    std::memcpy(copy.ContractID, filed.ContractID, sizeof copy.ContractID);
    // The store's record changes in place as later quotes come.
    auto& record = const_cast<CKTDeferDeliveryQuot&>(filed);
    // atomic_ref<int> needs a non-const object, hence the cast above; the record is read here, not
    // written.
    copy.AskQty = std::atomic_ref<int>(record.AskQty).load(std::memory_order_relaxed);
    copy.BidQty = std::atomic_ref<int>(record.BidQty).load(std::memory_order_relaxed);
    copy.MidAskQty = std::atomic_ref<int>(record.MidAskQty).load(std::memory_order_relaxed);
    copy.MidBidQty = std::atomic_ref<int>(record.MidBidQty).load(std::memory_order_relaxed);
    return copy;
}

}  // namespace

// Builds the widgets but starts nothing; the worker and the grid contents come with the first
// Open(). The core pointer stays null when neither store nor g_pSystemData is set, and the methods
// that use it test for that.
CDeferredDeliveryDialog::CDeferredDeliveryDialog(int deferredDelivery, CSystemData* store,
                                                 QWidget* parent)
    : QDialog(parent),
      m_chMode(deferredDelivery != 0 ? '4' : '5'),
      m_pSystemData(store != nullptr ? store : g_pSystemData) {
    AssertOnUiThread("CDeferredDeliveryDialog");
    setWindowTitle(m_chMode == '4' ? QStringLiteral("递延交割申报") : QStringLiteral("中立仓申报"));
    setModal(false);

    m_pAccount = new QComboBox(this);
    m_pAccount->setObjectName(QStringLiteral("account"));
    m_pAccount->setEditable(true);
    // Typed text is not added to the list. OnDeclare relies on this: findText() then compares the
    // input with the accounts FillAccounts put there.
    m_pAccount->setInsertPolicy(QComboBox::NoInsert);
    m_pInstrument = new QComboBox(this);
    m_pInstrument->setObjectName(QStringLiteral("instrument"));
    for (const char* id : kInstruments) m_pInstrument->addItem(QString::fromLatin1(id));
    m_pDirection = new QComboBox(this);
    m_pDirection->setObjectName(QStringLiteral("direction"));
    // The item's position is the direction: OnDeclare sends '0' for index 0 and '1' otherwise, so
    // these two items must keep their order.
    m_pDirection->addItem(QStringLiteral("0-买（收货）"));
    m_pDirection->addItem(QStringLiteral("1-卖（交货）"));
    m_pVolume = new QLineEdit(this);
    m_pVolume->setObjectName(QStringLiteral("volume"));
    // The validator still lets 0 and an empty field through; OnDeclare refuses both.
    m_pVolume->setValidator(new QIntValidator(0, 999999, m_pVolume));
    m_pDeclare = new QPushButton(QStringLiteral("申报"), this);
    m_pDeclare->setObjectName(QStringLiteral("declare"));
    // Enter in the form presses this button.
    m_pDeclare->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("撤单"), this);
    m_pCancel->setObjectName(QStringLiteral("cancelOrder"));
    m_pExit = new QPushButton(QStringLiteral("退出"), this);
    m_pExit->setObjectName(QStringLiteral("exit"));
    m_pQuoteGrid = new CGridCtrl(this);
    m_pQuoteGrid->setObjectName(QStringLiteral("quoteGrid"));
    m_pOrderGrid = new CGridCtrl(this);
    m_pOrderGrid->setObjectName(QStringLiteral("orderGrid"));
    auto detail = [this](const char* name) {
        auto* label = new QLabel(QStringLiteral("--"), this);
        label->setObjectName(QString::fromLatin1(name));
        label->setMinimumWidth(80);
        return label;
    };
    m_pDetailInstrument = detail("detailInstrument");
    m_pDetailReceive = detail("detailReceive");
    m_pDetailDeliver = detail("detailDeliver");
    m_pDetailPayment = detail("detailPayment");
    m_pDetailRate = detail("detailRate");
    SetUpGrids();

    auto* entry = new QGridLayout;
    entry->addWidget(new QLabel(QStringLiteral("资金账号："), this), 0, 0);
    entry->addWidget(m_pAccount, 0, 1);
    entry->addWidget(new QLabel(QStringLiteral("合约："), this), 1, 0);
    entry->addWidget(m_pInstrument, 1, 1);
    entry->addWidget(new QLabel(QStringLiteral("买卖："), this), 2, 0);
    entry->addWidget(m_pDirection, 2, 1);
    entry->addWidget(new QLabel(QStringLiteral("数量："), this), 3, 0);
    entry->addWidget(m_pVolume, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pDeclare);
    buttons->addWidget(m_pCancel);
    buttons->addWidget(m_pExit);
    entry->addLayout(buttons, 4, 0, 1, 2);
    auto* details = new QGridLayout;
    const char* detailTitles[] = {"合约：", "收货量：", "交货量：", "支付方向：", "递延费率："};
    QLabel* detailValues[] = {m_pDetailInstrument, m_pDetailReceive, m_pDetailDeliver,
                              m_pDetailPayment, m_pDetailRate};
    for (int i = 0; i < 5; ++i) {
        details->addWidget(new QLabel(QString::fromUtf8(detailTitles[i]), this), i, 0);
        details->addWidget(detailValues[i], i, 1);
    }
    // The empty row below the five details takes the spare height and keeps them together at the
    // top.
    details->setRowStretch(5, 1);
    auto* top = new QHBoxLayout;
    top->addLayout(entry);
    top->addWidget(m_pQuoteGrid, 1);
    top->addLayout(details);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_pOrderGrid, 1);
    m_pQuoteGrid->setMinimumSize(240, 150);
    m_pOrderGrid->setMinimumSize(960, 180);

    // Connected after the boxes are filled: adding the first item makes it current, which would
    // otherwise run OnInstrumentChosen in the middle of construction.
    connect(m_pInstrument, &QComboBox::currentIndexChanged, this, &CDeferredDeliveryDialog::OnInstrumentChosen);
    connect(m_pQuoteGrid, &QTableView::clicked, this,
            [this](const QModelIndex& index) { OnQuoteClicked(index.row() + m_pQuoteGrid->GetFixedRowCount()); });
    connect(m_pDeclare, &QPushButton::clicked, this, &CDeferredDeliveryDialog::OnDeclare);
    connect(m_pCancel, &QPushButton::clicked, this, &CDeferredDeliveryDialog::OnCancelOrder);
    connect(m_pExit, &QPushButton::clicked, this, &CDeferredDeliveryDialog::CloseDialog);
}

// Covers destruction while the dialog is still open. The worker uses members of this object, so it
// has to be joined before they go.
CDeferredDeliveryDialog::~CDeferredDeliveryDialog() {
    m_bAlive = false;
    if (m_Worker.joinable()) {
        // The null item is there to wake the worker. The flag must be false before the push, or
        // the worker would skip the item and go back to waiting.
        m_Queue.Push(nullptr, 0);
        m_Worker.join();
    }
}

void CDeferredDeliveryDialog::SetUpGrids() {
    SetUpGrid(*m_pQuoteGrid, kQuoteColumns);
    SetUpGrid(*m_pOrderGrid, kOrderColumns);
}

// --- Opening and closing --------------------------------------------------------------------

void CDeferredDeliveryDialog::Open() {
    AssertOnUiThread("CDeferredDeliveryDialog::Open");
    // A joinable worker marks the dialog as open, so a second Open() does not rebuild the grids or
    // assign over a running thread.
    if (!m_Worker.joinable()) OnInitDialog();
    show();
    raise();
    activateWindow();
}

// Order matters here: orders first, then the alive flag, then the known quotes, the details and at
// last the worker. What arrives in between waits in m_Queue until the worker starts.
void CDeferredDeliveryDialog::OnInitDialog() {
    FillAccounts();
    m_pInstrument->setCurrentIndex(0);
    m_pDirection->setCurrentIndex(0);
    {
        // Held from reading the map until the alive flag is set, which keeps OnOrderData out
        // meanwhile. Locks nest here as m_csOrders, order grid, g_OrderMutex; code that holds two
        // of them at once must take them in this order.
        std::lock_guard<std::mutex> lock(m_csOrders);
        std::recursive_mutex& gridLock = m_pOrderGrid->Lock();
        std::lock_guard<std::recursive_mutex> grid(gridLock);
        const int rows = static_cast<int>(m_Orders.size()) + 1;
        m_pOrderGrid->SetRowCount(rows);
        std::lock_guard<std::recursive_mutex> orders(g_OrderMutex);
        // Newest order on top. With 3 orders rows is 4: sequence 1 goes to row 3 and sequence 3 to
        // row 1, just below the titles.
        for (const auto& [order, sequence] : m_Orders) FillOrderRow(rows - sequence, sequence, *order, true);
        // Set under the map's lock: an order is either in the grid now or queued from now on.
        m_bAlive = true;
    }
    if (m_pSystemData != nullptr) {
        // Copied out under the store's lock and shown after its release, so the core does not wait
        // for the grid.
        std::vector<CKTDeferDeliveryQuot> known;
        {
            std::lock_guard<std::mutex> lock(m_pSystemData->m_DeferQuoteLock);
            for (const auto& [contract, quote] : m_pSystemData->m_DeferQuotes) known.push_back(ReadQuote(*quote));
        }
        std::lock_guard<std::recursive_mutex> grid(m_pQuoteGrid->Lock());
        m_pQuoteGrid->SetRowCount(1);
        for (const CKTDeferDeliveryQuot& quote : known) {
            TQuote* kept;
            {
                std::lock_guard<std::mutex> lock(m_QuoteLock);
                // The worker and RefreshDetails look at m_Quotes, not at the store, so the known
                // quotes must be filed here as well as shown.
                kept = &m_Quotes[std::string(quote.ContractID)];
                kept->Record = quote;
            }
            ShowQuote(kept);
        }
    }
    // Set by hand because setCurrentIndex(0) emits no signal when the box already stands at 0, as
    // on the first opening.
    m_CurrentInstrument = m_pInstrument->currentText();
    // The rows were rebuilt, so a remembered row number no longer counts; -1 lets the first click
    // on any quote through.
    m_nSelectedQuoteRow = -1;
    RefreshDetails();
    m_Worker = std::thread([this] { WorkerProc(); });
}

void CDeferredDeliveryDialog::FillAccounts() {
    // Reopening fills the list anew; without the clear, accounts would be listed twice.
    m_pAccount->clear();
    if (m_pSystemData == nullptr) return;
    QStringList accounts;
    {
        std::lock_guard<std::recursive_mutex> lock(m_pSystemData->m_PositionLock);
        for (const auto& account : m_pSystemData->m_TradingAccounts) {
            // AccountID may fill its whole array without a terminator, so the length is bounded by
            // the array's size. The other fixed fields shown here are read the same way.
            const std::string id(account->AccountID, strnlen(account->AccountID, sizeof account->AccountID));
            const auto exchange = m_pSystemData->m_AccountExchange.find(id);
            if (exchange != m_pSystemData->m_AccountExchange.end() && exchange->second == kGoldExchange)
                accounts.push_back(FromGbk(id));
        }
    }
    accounts.sort();
    m_pAccount->addItems(accounts);
    // With no gold account the index is -1, and OnDeclare then asks for an account.
    m_pAccount->setCurrentIndex(accounts.isEmpty() ? -1 : 0);
}

void CDeferredDeliveryDialog::CloseDialog() {
    AssertOnUiThread("CDeferredDeliveryDialog::CloseDialog");
    {
        // OnOrderData tests the flag and pushes under this lock, so once it is released no further
        // order is queued; later ones just enter the map.
        std::lock_guard<std::mutex> lock(m_csOrders);
        m_bAlive = false;
    }
    // The join must stay outside m_csOrders: the worker takes that lock in ShowOrder, and holding
    // it here would block both threads for good.
    if (m_Worker.joinable()) {
        m_Queue.Push(nullptr, 0);
        m_Worker.join();
    }
    // What was queued after the worker's last look waits for the next opening, which rebuilds
    // the grids from the order map and the core's quotes; those items then repeat what they show.
    m_pQuoteGrid->DeleteNonFixedRows();
    m_pOrderGrid->DeleteNonFixedRows();
    hide();
}

// The window's close button gets the same sequence as the exit button, so the worker does not go
// on behind a closed window.
void CDeferredDeliveryDialog::closeEvent(QCloseEvent* event) {
    CloseDialog();
    event->accept();
}

// Escape ends up here. QDialog's own reject() would hide the window and leave the worker running
// and the grids filled.
void CDeferredDeliveryDialog::reject() { CloseDialog(); }

// --- Producers ------------------------------------------------------------------------------

void CDeferredDeliveryDialog::OnDeferDeliveryQuot(CKTDeferDeliveryQuot* record) {
    // A quote for a closed dialog is dropped; OnInitDialog reads the core's quotes at the next
    // opening.
    if (record == nullptr || !m_bAlive.load()) return;
    // A copy of our own: the store's record is rewritten by the next quote while the worker
    // reads. Only the first quote of a contract allocates.
    TQuote* kept;
    {
        std::lock_guard<std::mutex> lock(m_QuoteLock);
        const std::string_view contract(record->ContractID, strnlen(record->ContractID, sizeof record->ContractID));
        auto found = m_Quotes.find(contract);
        if (found == m_Quotes.end()) found = m_Quotes.emplace(std::string(contract), TQuote{}).first;
        // Map nodes do not move and entries are not erased, so this pointer stays valid in the
        // queue after the lock is released.
        kept = &found->second;
        kept->Record = ReadQuote(*record);
    }
    // The queue carries the entry, not the values. If two quotes of one contract come before the
    // worker reads, it shows the newer volumes twice.
    m_Queue.Push(kept, kQuoteKind);
}

// Numbers an order the first time its record is seen, and does so on a closed dialog too. The
// record's address is the key, so later changes of the same record keep their sequence and row.
void CDeferredDeliveryDialog::OnOrderData(void* order, int type) {
    if (order == nullptr) return;
    auto* record = static_cast<CTqxOrderField*>(order);
    // Numbering and queuing share one lock, so new orders reach the worker in sequence order;
    // ShowOrder's row arithmetic depends on that.
    std::lock_guard<std::mutex> lock(m_csOrders);
    if (m_Orders.find(record) == m_Orders.end()) {
        const int sequence = static_cast<int>(m_Orders.size()) + 1;
        m_Orders.emplace(record, sequence);
    }
    // An order whose type equals kQuoteKind goes out as 0; otherwise the worker would cast the
    // order record to TQuote.
    if (m_bAlive.load()) m_Queue.Push(record, type == kQuoteKind ? 0 : type);
}

// --- Worker ---------------------------------------------------------------------------------

void CDeferredDeliveryDialog::WorkerProc() {
    for (;;) {
        CBatchQueue::Batch& batch = m_Queue.TakeAll();
        // Tested after each wait and before the batch is used, so that a wake-up from CloseDialog
        // ends the thread without touching the grids again.
        if (!m_bAlive.load()) return;
        bool quotes = false;
        for (const CBatchQueue::Item& item : batch) {
            if (item.first == nullptr) continue;
            if (item.second == kQuoteKind) {
                ShowQuote(static_cast<TQuote*>(item.first));
                quotes = true;
            } else {
                ShowOrder(static_cast<CTqxOrderField*>(item.first));
            }
        }
        batch.clear();
        // The details are the UI thread's: one refresh for a whole batch of quotes.
        if (quotes && !m_bDetailsPosted.exchange(true)) {
            // Queued, not blocking: CloseDialog may be waiting in join() on the UI thread, and a
            // worker that waited for that thread would never end.
            QMetaObject::invokeMethod(this, [this] {
                // Cleared before the refresh, so a quote that comes during it posts another one
                // and is not lost.
                m_bDetailsPosted = false;
                RefreshDetails();
            }, Qt::QueuedConnection);
        }
    }
}

// The bid and ask sides change places between the modes. With AskQty 10, BidQty 30, MidAskQty 4
// and MidBidQty 6, mode '4' shows receive 10, deliver 30, and mode '5' shows receive 6, deliver 4.
void CDeferredDeliveryDialog::ModeVolumes(const CKTDeferDeliveryQuot& quote, int& receive,
                                          int& deliver) const {
    receive = m_chMode == '4' ? quote.AskQty : quote.MidBidQty;
    deliver = m_chMode == '4' ? quote.BidQty : quote.MidAskQty;
}

int CDeferredDeliveryDialog::FindQuoteRow(const QString& instrument) const {
    // ShowQuote calls this with the lock already held, which works because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> grid(m_pQuoteGrid->Lock());
    for (int row = m_pQuoteGrid->GetRowCount() - 1; row >= m_pQuoteGrid->GetFixedRowCount(); --row)
        if (m_pQuoteGrid->GetItemText(row, QUOTE_INSTRUMENT) == instrument) return row;
    return -1;
}

void CDeferredDeliveryDialog::ShowQuote(TQuote* quote) {
    CKTDeferDeliveryQuot copy;
    {
        std::lock_guard<std::mutex> lock(m_QuoteLock);
        // Copied so that m_QuoteLock is free again before the grid's lock is taken. OnInitDialog
        // takes them grid first, and holding both here in the opposite order could deadlock.
        copy = quote->Record;
    }
    const QString instrument = FromGbk(std::string_view(copy.ContractID, strnlen(copy.ContractID, sizeof copy.ContractID)));
    int receive, deliver;
    ModeVolumes(copy, receive, deliver);
    std::lock_guard<std::recursive_mutex> grid(m_pQuoteGrid->Lock());
    int row = FindQuoteRow(instrument);
    if (row < 0) {
        // The inserted row gets the contract as its text; FindQuoteRow finds it by that cell at
        // the next quote, so one contract keeps one row.
        row = m_pQuoteGrid->InsertRow(instrument);
        for (int c = 0; c < m_pQuoteGrid->GetColumnCount(); ++c) m_pQuoteGrid->SetItemReadOnly(row, c, true);
    }
    m_pQuoteGrid->SetItemText(row, QUOTE_RECEIVE, Number(receive));
    m_pQuoteGrid->SetItemText(row, QUOTE_DELIVER, Number(deliver));
}

// Takes the map's, the store's and the grid's lock one after another, not nested, so it cannot
// deadlock with OnInitDialog, which nests them.
void CDeferredDeliveryDialog::ShowOrder(CTqxOrderField* order) {
    int sequence;
    {
        std::lock_guard<std::mutex> lock(m_csOrders);
        const auto found = m_Orders.find(order);
        if (found == m_Orders.end()) return;
        sequence = found->second;
    }
    CTqxOrderField copy;
    {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        copy = *order;
    }
    std::lock_guard<std::recursive_mutex> grid(m_pOrderGrid->Lock());
    const int rows = m_pOrderGrid->GetRowCount();
    // The row count includes the title row. With rows at 4, sequences 1 to 3 are present and
    // sequence 3 is updated in row 1; sequence 4 is new and is inserted.
    if (sequence < rows) {
        FillOrderRow(rows - sequence, sequence, copy, false);
        return;
    }
    const int fixed = m_pOrderGrid->GetFixedRowCount();
    // A new order goes directly below the titles and moves the older ones down, which keeps row =
    // rows - sequence true. With just the title row there is no data row to insert before, and -1
    // is passed.
    const int row = m_pOrderGrid->InsertRow(Number(sequence), rows > fixed ? fixed : -1);
    FillOrderRow(row, sequence, copy, true);
}

// whole is for a new row and writes all columns. An update leaves out what was fixed when the
// order was placed, such as account, contract and volume.
void CDeferredDeliveryDialog::FillOrderRow(int row, int sequence, const CTqxOrderField& o, bool whole) {
    CGridCtrl& g = *m_pOrderGrid;
    auto gbk = [](const char* text, std::size_t size) { return std::string_view(text, strnlen(text, size)); };
    if (whole) {
        g.SetItemText(row, ORDER_SEQUENCE, Number(sequence));
        g.SetItemTextGbk(row, ORDER_REF, gbk(o.OrderRef, sizeof o.OrderRef));
        g.SetItemTextGbk(row, ORDER_ACCOUNT, gbk(o.InvestorID, sizeof o.InvestorID));
        g.SetItemTextGbk(row, ORDER_INSTRUMENT, gbk(o.InstrumentID, sizeof o.InstrumentID));
        g.SetItemText(row, ORDER_DIRECTION, o.Direction == '0' ? QStringLiteral("买") : QStringLiteral("卖"));
        g.SetItemText(row, ORDER_VOLUME, Number(o.VolumeTotalOriginal));
        g.SetItemTextGbk(row, ORDER_USER, gbk(o.UserID, sizeof o.UserID));
        // A new row shows 0 for a negative count. An update without a positive count leaves the
        // cell alone, so a volume already shown is not wiped.
        g.SetItemText(row, ORDER_TRADED, Number(o.TradedVolume > 0 ? o.TradedVolume : 0));
        for (int c = 0; c < g.GetColumnCount(); ++c) g.SetItemReadOnly(row, c, true);
    } else if (o.TradedVolume > 0) {
        g.SetItemText(row, ORDER_TRADED, Number(o.TradedVolume));
    }
    g.SetItemTextGbk(row, ORDER_SYS_ID, gbk(o.OrderSysID, sizeof o.OrderSysID));
    g.SetItemTextGbk(row, ORDER_INSERT_TIME, gbk(o.InsertTime, sizeof o.InsertTime));
    g.SetItemTextGbk(row, ORDER_STATUS, GetOrderStatusName(o.OrderStatus));
    // The cell is written on each pass, with empty text unless the order is cancelled, because
    // CancelTime holds other changes too.
    g.SetItemTextGbk(row, ORDER_CANCEL_TIME,
                     IsCancelled(o.OrderStatus) ? gbk(o.CancelTime, sizeof o.CancelTime) : std::string_view());
}

// --- UI thread ------------------------------------------------------------------------------

void CDeferredDeliveryDialog::RefreshDetails() {
    AssertOnUiThread("CDeferredDeliveryDialog::RefreshDetails");
    m_pDetailInstrument->setText(m_CurrentInstrument);
    m_pDetailRate->setText(QStringLiteral("--"));
    // m_Quotes is keyed by the contract's GBK bytes, so the displayed text has to be converted
    // back before the lookup.
    const std::string id = ToGbk(m_CurrentInstrument);
    bool known = false;
    CKTDeferDeliveryQuot quote;
    {
        std::lock_guard<std::mutex> lock(m_QuoteLock);
        const auto found = m_Quotes.find(id);
        if (found != m_Quotes.end()) {
            quote = found->second.Record;
            known = true;
        }
    }
    // Dashes replace the values of the contract shown before, which would otherwise stand under
    // the new name.
    if (!known) {
        m_pDetailReceive->setText(QStringLiteral("--"));
        m_pDetailDeliver->setText(QStringLiteral("--"));
        m_pDetailPayment->setText(QStringLiteral("--"));
        return;
    }
    int receive, deliver;
    ModeVolumes(quote, receive, deliver);
    m_pDetailReceive->setText(Number(receive));
    m_pDetailDeliver->setText(Number(deliver));
    // Compares AskQty and BidQty in both modes, not the mode's own two volumes. With AskQty 10 and
    // BidQty 30 the receiving side is shown, with 30 and 10 the delivering side, and with equal
    // volumes a dash.
    m_pDetailPayment->setText(quote.AskQty < quote.BidQty    ? QStringLiteral("收货（买）")
                              : quote.AskQty == quote.BidQty ? QStringLiteral("--")
                                                             : QStringLiteral("交货（卖）"));
}

void CDeferredDeliveryDialog::OnInstrumentChosen(int) {
    m_CurrentInstrument = m_pInstrument->currentText();
    const int row = FindQuoteRow(m_CurrentInstrument);
    m_pQuoteGrid->FlushNow();
    if (row >= 0) {
        // selectRow() counts without the title row: grid row 3 is view row 2. It does not emit
        // clicked, so OnQuoteClicked is not called back.
        m_pQuoteGrid->selectRow(row - m_pQuoteGrid->GetFixedRowCount());
        m_nSelectedQuoteRow = row;
    }
    RefreshDetails();
}

// Takes a grid row, title row included. A repeated click on the remembered row does nothing.
void CDeferredDeliveryDialog::OnQuoteClicked(int row) {
    if (row < m_pQuoteGrid->GetFixedRowCount() || row == m_nSelectedQuoteRow) return;
    m_nSelectedQuoteRow = row;
    m_CurrentInstrument = m_pQuoteGrid->GetItemText(row, QUOTE_INSTRUMENT);
    RefreshDetails();
    const int listed = m_pInstrument->findText(m_CurrentInstrument);
    // Brings the box in line, which runs OnInstrumentChosen for the same contract. A quoted
    // contract that isn't in the box still gets its details, and the box stays as it was.
    if (listed >= 0) m_pInstrument->setCurrentIndex(listed);
}

// Returns void, so a handler can write "return Box(...)" to report and leave in one statement.
void CDeferredDeliveryDialog::Box(const QString& text) { ShowMessageBox(this, text); }

// Checks run from the form's own fields to the core's data, and the first failure shows its
// message and leaves the form unchanged. Nothing is sent or reserved before all checks and the
// confirmation have passed.
void CDeferredDeliveryDialog::OnDeclare() {
    AssertOnUiThread("CDeferredDeliveryDialog::OnDeclare");
    if (m_pSystemData == nullptr) return;
    const QString account = m_pAccount->currentText().trimmed();
    if (account.isEmpty()) return Box(QStringLiteral("资金账号不能为空！"));
    // A typed account must be one of the gold accounts listed; it is never cut.
    if (m_pAccount->findText(account) < 0) return Box(QStringLiteral("资金账号不是黄金交易所的资金账号！"));
    const std::string instrumentText = ToGbk(m_pInstrument->currentText().trimmed());
    const CTqxInstrumentField* instrument = m_pSystemData->GetInstrument(instrumentText.c_str());
    if (instrument == nullptr) return Box(QStringLiteral("合约不存在"));
    // toInt() gives 0 for empty or unreadable text, so both end in the message below.
    const int volume = m_pVolume->text().trimmed().toInt();
    if (volume <= 0) return Box(QStringLiteral("数量必须为正整数"));
    // For silver, 30 passes (30 % 15 is 0) and 20 is refused.
    if (instrumentText == kSilver && volume % kSilverLot != 0)
        return Box(QStringLiteral("数量必须为15的整数倍"));

    const std::string accountID = ToGbk(account);
    // The display ID, where there is one, is used for the order as well as for the status and
    // position lookups.
    const char* displayID = instrument->DisplayID != nullptr ? instrument->DisplayID : instrument->InstrumentID;
    CTqxInputOrderField order{};
    CopyFixedString<12>(order.InvestorID, accountID.c_str());
    CopyFixedString<80>(order.InstrumentID, displayID);
    order.Direction = m_pDirection->currentIndex() == 0 ? '0' : '1';
    // The mode character itself is the hedge flag, and it is what tells a delivery declaration
    // from a neutral one in the request.
    order.CombHedgeFlag[0] = m_chMode;
    order.VolumeTotalOriginal = volume;
    order.OrderPriceType = '2';
    order.TimeCondition = '3';
    order.VolumeCondition = '1';

    // The lookups take a string, so the single exchange character gets its own terminator.
    const char exchange[2] = {instrument->ExchangeID[0], '\0'};
    const char status = m_pSystemData->GetInstrumentStatus(exchange, displayID);
    // Each mode has its own declaration period: neutral needs instrument status '9', delivery
    // needs '7'. Delivery also needs a position; the neutral mode has no such check.
    if (m_chMode == '5') {
        if (status != '9') return Box(QStringLiteral("不在中立仓申报时段，不能申报！"));
    } else {
        if (status != '7') return Box(QStringLiteral("不在递延交割申报时段，不能申报！"));
        const char* clientID = m_pSystemData->GetClientID(exchange, accountID.c_str());
        // Buying is checked against position direction '2', selling against '3'. Holding 20 lots
        // permits a declaration of 20 but not of 21.
        const double held = m_pSystemData->GetPositionVolume(accountID.c_str(), displayID,
                                                             clientID != nullptr ? clientID : "",
                                                             order.Direction == '0' ? '2' : '3');
        if (held < volume) return Box(QStringLiteral("持仓手数低于委托手数，不能申报递延交割！"));
    }
    if (g_nSendPrompt > 0) {
        COptinoTitleDlg confirm(COptinoTitleDlg::KIND_ORDER, this);
        confirm.SetOrderText(displayID, order.Direction, '\0', volume, 0, "%2.lf", 0);
        if (confirm.exec() != QDialog::Accepted) return;
    }
    CopyFixedString<15>(order.UserID, m_pSystemData->UserID);
    // Taken after the confirmation, so a declined one uses up no reference.
    m_pSystemData->GetNextOrderRef(order.OrderRef);
    // Registered before the send, so that a quick rejection finds its entry.
    if (g_nErrorPrompt == 1) AddOrderErrorPrompt(order.OrderRef, order.UserID);
    // The order reaches the grid through OnOrderData; a rejection through the error prompt.
    m_pSystemData->ReqOrderInsert(&order);
}

void CDeferredDeliveryDialog::OnCancelOrder() {
    AssertOnUiThread("CDeferredDeliveryDialog::OnCancelOrder");
    if (m_pSystemData == nullptr) return;
    // The current index counts without the title row. With nothing selected, -1 fails the range
    // test below and the user is asked to choose an order.
    const int row = m_pOrderGrid->currentIndex().isValid()
                        ? m_pOrderGrid->currentIndex().row() + m_pOrderGrid->GetFixedRowCount()
                        : -1;
    if (row < m_pOrderGrid->GetFixedRowCount() || row >= m_pOrderGrid->GetRowCount())
        return Box(QStringLiteral("请选择需要撤销的委托单！"));
    const std::string sysID = ToGbk(m_pOrderGrid->GetItemText(row, ORDER_SYS_ID));
    // An order with no system number yet cannot be looked up for a cancel, so the button does
    // nothing.
    if (sysID.empty()) return;
    const std::string instrumentText = ToGbk(m_pOrderGrid->GetItemText(row, ORDER_INSTRUMENT));
    const CTqxInstrumentField* instrument = m_pSystemData->GetInstrument(instrumentText.c_str());
    if (instrument == nullptr) return;
    const char exchange[2] = {instrument->ExchangeID[0], '\0'};
    // The order is found by its number and not by its row, since new orders shift the rows while
    // the window is open.
    CTqxOrderField* found = m_pSystemData->FindOrderBySysID(exchange, sysID.c_str());
    if (found == nullptr) return;
    CTqxOrderField o;
    {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        // One copy under the lock gives the status test, the confirmation text and the request the
        // same state of the order.
        o = *found;
    }
    // Only a resting declaration can be cancelled.
    if (o.OrderStatus != '4' && o.OrderStatus != '6') return;
    CTqxInputOrderActionField action = MakeCancelRequest(o);
    if (g_nDelPrompt == 1) {
        COptinoTitleDlg confirm(COptinoTitleDlg::KIND_CANCEL, this);
        confirm.SetCancelText(o.InstrumentID, o.Direction, o.CombOffsetFlag[0], o.VolumeTotal, o.OrderSysID,
                              m_pSystemData->GetExchangeName(exchange));
        if (confirm.exec() != QDialog::Accepted) return;
    }
    // Registered before the request goes out, as in OnDeclare.
    if (g_nCancelError == 1) AddCancelErrorPrompt(o.OrderSysID, exchange[0]);
    m_pSystemData->ReqOrderAction(&action);
}
