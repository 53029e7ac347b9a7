/*
 * Shows one server of a broker at a time and carries its settings between the broker's list in
 * memory, the widgets and the broker file. OnServerSelChange fills the widgets from the selected
 * server, and OnSaveServer checks them, writes them back and saves the whole broker. The combo box
 * and the server vector are kept in the same order, so one index serves both. The network test
 * copies the stored addresses to a worker thread, which posts each result and finally its end back
 * to the UI thread, where the thread is joined.
 */
#include "login/ServerSet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

#include "login/LoginBox.h"
#include "login/ServerNameSetting.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "ui/UiThread.h"

namespace {

constexpr QRgb kRed = qRgb(255, 0, 0);

// The position in this list is the value stored in MultiCastType, so reordering the entries would
// change the meaning of servers already saved.
const char* const kMultiCastModes[] = {"普通全量行情", "FPGA全量行情", "FPGA增量行情",
                                       "增量转全量"};

QPushButton* Button(const char* text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default in Qt; without this, Enter in a field could press
    // one of these, such as a delete button.
    button->setAutoDefault(false);
    return button;
}

QString ResultText(int result) { return QStringLiteral("%1ms   ").arg(result); }

}  // namespace

// broker and files are held by reference and must outlive the dialog.
CServerSet::CServerSet(TBrokerInfo& broker, int serverIndex, CBrokerFiles& files, QWidget* parent)
    : QDialog(parent), m_Broker(broker), m_Files(files) {
    AssertOnUiThread("CServerSet::CServerSet");
    setWindowTitle(QStringLiteral("服务器设置[%1]").arg(FromGbk(m_Broker.BrokerName)));

    // Servers.
    auto* serverBox = new QGroupBox(QStringLiteral("服务器"), this);
    m_pServerList = new QComboBox(serverBox);
    m_pServerList->setObjectName(QStringLiteral("serverList"));
    m_pServerList->setMinimumWidth(200);
    m_pNetworkTest = Button("网络测试", "networkTest", serverBox);
    QPushButton* addServer = Button("增加服务器", "addServer", serverBox);
    QPushButton* deleteServer = Button("删除服务器", "deleteServer", serverBox);
    auto* serverRow = new QHBoxLayout(serverBox);
    serverRow->addWidget(new QLabel(QStringLiteral("服务器名称"), serverBox));
    serverRow->addWidget(m_pServerList, 1);
    serverRow->addWidget(m_pNetworkTest);
    serverRow->addWidget(addServer);
    serverRow->addWidget(deleteServer);

    // Addresses and their test results.
    auto* stateBox = new QGroupBox(QStringLiteral("服务器状态"), this);
    m_pTradingGrid = new CGridCtrl(stateBox);
    m_pTradingGrid->setObjectName(QStringLiteral("tradingGrid"));
    m_pQuoteGrid = new CGridCtrl(stateBox);
    m_pQuoteGrid->setObjectName(QStringLiteral("quoteGrid"));
    QPushButton* addTrading = Button("增加", "addTrading", stateBox);
    QPushButton* deleteTrading = Button("删除", "deleteTrading", stateBox);
    QPushButton* addQuote = Button("增加", "addQuote", stateBox);
    QPushButton* deleteQuote = Button("删除", "deleteQuote", stateBox);
    m_pPingMode = new QLabel(stateBox);
    m_pPingMode->setObjectName(QStringLiteral("pingMode"));
    m_pPingMode->setWordWrap(true);
    // Shown by OnPingResult once a result was measured over TCP.
    m_pPingMode->hide();
    auto* stateLayout = new QGridLayout(stateBox);
    // Each grid spans two layout rows, so its add and delete buttons stand one above the other
    // beside it.
    stateLayout->addWidget(m_pTradingGrid, 0, 0, 2, 1);
    stateLayout->addWidget(addTrading, 0, 1);
    stateLayout->addWidget(deleteTrading, 1, 1, Qt::AlignTop);
    stateLayout->addWidget(m_pQuoteGrid, 2, 0, 2, 1);
    stateLayout->addWidget(addQuote, 2, 1);
    stateLayout->addWidget(deleteQuote, 3, 1, Qt::AlignTop);
    stateLayout->addWidget(m_pPingMode, 4, 0, 1, 2);

    // Multicast source.
    m_pMultiCast = new QCheckBox(QStringLiteral("多播行情"), this);
    m_pMultiCast->setObjectName(QStringLiteral("multiCast"));
    m_pMultiCastServer = new QLineEdit(this);
    m_pMultiCastServer->setObjectName(QStringLiteral("multiCastServer"));
    m_pMultiCastType = new QComboBox(this);
    m_pMultiCastType->setObjectName(QStringLiteral("multiCastType"));
    for (const char* mode : kMultiCastModes) m_pMultiCastType->addItem(QString::fromUtf8(mode));
    auto* multiCastRow = new QHBoxLayout;
    multiCastRow->addWidget(m_pMultiCast);
    multiCastRow->addWidget(new QLabel(QStringLiteral("服务器地址与端口："), this));
    multiCastRow->addWidget(m_pMultiCastServer, 1);
    multiCastRow->addWidget(m_pMultiCastType);

    // Quote account.
    auto* accountBox = new QGroupBox(QStringLiteral("行情账户登录"), this);
    m_pSameAccount = new QRadioButton(QStringLiteral("与交易账户一致"), accountBox);
    m_pSameAccount->setObjectName(QStringLiteral("sameAccount"));
    m_pQuoteAccount = new QRadioButton(QStringLiteral("行情账户："), accountBox);
    m_pQuoteAccount->setObjectName(QStringLiteral("quoteAccount"));
    m_pQuoteUser = new QLineEdit(accountBox);
    m_pQuoteUser->setObjectName(QStringLiteral("quoteUser"));
    m_pQuoteUser->setMaxLength(static_cast<int>(kMaxUserIDLength));
    m_pQuotePassword = new QLineEdit(accountBox);
    m_pQuotePassword->setObjectName(QStringLiteral("quotePassword"));
    m_pQuotePassword->setEchoMode(QLineEdit::Password);
    m_pQuotePassword->setMaxLength(static_cast<int>(kMaxPasswordLength));
    m_pSaveQuoteAccount = new QCheckBox(QStringLiteral("保存账户与密码"), accountBox);
    m_pSaveQuoteAccount->setObjectName(QStringLiteral("saveQuoteAccount"));
    auto* accountGroup = new QButtonGroup(accountBox);
    accountGroup->addButton(m_pSameAccount);
    accountGroup->addButton(m_pQuoteAccount);
    auto* accountLayout = new QGridLayout(accountBox);
    accountLayout->addWidget(m_pSameAccount, 0, 0);
    accountLayout->addWidget(m_pQuoteAccount, 1, 0);
    accountLayout->addWidget(m_pQuoteUser, 1, 1);
    accountLayout->addWidget(new QLabel(QStringLiteral("密码："), accountBox), 1, 2);
    accountLayout->addWidget(m_pQuotePassword, 1, 3);
    accountLayout->addWidget(m_pSaveQuoteAccount, 2, 1, 1, 3);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("close"));
    // Leads to OnSaveServer and not straight to accept(), so the dialog stays open while an input
    // is refused.
    connect(buttons, &QDialogButtonBox::accepted, this, &CServerSet::OnSaveServer);
    connect(buttons, &QDialogButtonBox::rejected, this, &CServerSet::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(serverBox);
    layout->addWidget(stateBox, 1);
    layout->addLayout(multiCastRow);
    layout->addWidget(accountBox);
    layout->addWidget(buttons);

    connect(m_pNetworkTest, &QPushButton::clicked, this, &CServerSet::OnNetworkTest);
    connect(addServer, &QPushButton::clicked, this, &CServerSet::OnAddServer);
    connect(deleteServer, &QPushButton::clicked, this, &CServerSet::OnDeleteServer);
    connect(addTrading, &QPushButton::clicked, this, &CServerSet::OnAddTradingAddress);
    connect(deleteTrading, &QPushButton::clicked, this, &CServerSet::OnDeleteTradingAddress);
    connect(addQuote, &QPushButton::clicked, this, &CServerSet::OnAddQuoteAddress);
    connect(deleteQuote, &QPushButton::clicked, this, &CServerSet::OnDeleteQuoteAddress);

    InitGrids();
    // Added in the order of the vector, because the combo box index is used directly as an index
    // into m_Broker.Servers.
    for (const TServerInfo& server : m_Broker.Servers) m_pServerList->addItem(FromGbk(server.Name));
    // An index outside the list selects nothing: with 3 servers, 3 or -1 both give -1.
    m_pServerList->setCurrentIndex(
        serverIndex >= 0 && serverIndex < m_pServerList->count() ? serverIndex : -1);
    // Called by hand, since the signal is connected only afterwards; so the first fill runs once,
    // and not again for each change made while the list is built.
    OnServerSelChange();
    connect(m_pServerList, &QComboBox::currentIndexChanged, this, &CServerSet::OnServerSelChange);
}

// The worker uses this object, and destroying a std::thread that is still joinable ends the
// program, so it has to be joined before the members go.
CServerSet::~CServerSet() { StopPing(); }

// Row 0 of each grid is the fixed header, so addresses start at grid row 1; OnNetworkTest counts
// on this when it numbers its results.
void CServerSet::InitGrids() {
    const std::pair<CGridCtrl*, const char*> grids[] = {{m_pTradingGrid, "交易服务器地址:端口"},
                                                        {m_pQuoteGrid, "行情服务器地址:端口"}};
    for (const auto& [grid, title] : grids) {
        grid->SetColumnCount(2);
        grid->SetFixedRowCount(1);
        grid->SetRowCount(1);
        grid->SetItemText(0, 0, QString::fromUtf8(title));
        grid->SetItemText(0, 1, QStringLiteral("网络状况"));
        grid->SetColumnWidth(0, 230);
        grid->SetColumnWidth(1, 150);
        grid->SetDefaultRowHeight(25);
        grid->SetEditable(true);
        grid->SetHeaderSort(false);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setMinimumSize(400, 120);
        grid->FlushNow();
    }
}

// Rows follow the sorted order of the set. OnNetworkTest walks the same sets in the same order,
// which is how a result finds its row.
void CServerSet::FillAddresses(CGridCtrl* grid, const std::set<std::string>& addresses) {
    grid->DeleteNonFixedRows();
    for (const std::string& address : addresses) {
        const int row = grid->InsertRow(QString::fromStdString(address));
        grid->SetItemText(row, 1, QString::fromUtf8(kUntested));
        // The grid as a whole is editable, so the result cell has to be locked by itself; the
        // address cell stays open for typing.
        grid->SetItemReadOnly(row, 1, true);
    }
    grid->FlushNow();
}

void CServerSet::OnServerSelChange() {
    AssertOnUiThread("CServerSet::OnServerSelChange");
    const int index = m_pServerList->currentIndex();
    // With nothing selected, the widgets and m_nServerIndex stay as they are.
    if (index < 0 || index >= static_cast<int>(m_Broker.Servers.size())) return;
    m_nServerIndex = index;
    const TServerInfo& server = m_Broker.Servers[index];

    // Values below 128 mean that multicast is on; OnSaveServer writes 255 for off.
    m_pMultiCast->setChecked(server.MultiCastType < 128);
    // A value past the end of the mode list falls back to the first mode. For example, 2 selects
    // the third entry, while 255 selects entry 0 with the box unchecked.
    m_pMultiCastType->setCurrentIndex(
        server.MultiCastType < m_pMultiCastType->count() ? server.MultiCastType : 0);
    m_pMultiCastServer->setText(QString::fromStdString(server.MultiCastServer));

    FillAddresses(m_pTradingGrid, server.Trading);
    FillAddresses(m_pQuoteGrid, server.MarketData);

    // An empty QuoteUserID is the stored form of "same as the trading account"; no separate flag
    // exists for it in this dialog.
    const bool own = !server.QuoteUserID.empty();
    m_pSameAccount->setChecked(!own);
    m_pQuoteAccount->setChecked(own);
    m_pQuoteUser->setText(own ? FromGbk(server.QuoteUserID) : QString());
    m_pQuotePassword->setText(own ? FromGbk(server.QuotePassword) : QString());
    m_pSaveQuoteAccount->setChecked(own && server.SaveQuoteAccount);
}

// The new server enters the list in memory at once, with only its name set; the file changes when
// OnSaveServer runs.
void CServerSet::OnAddServer() {
    AssertOnUiThread("CServerSet::OnAddServer");
    CServerNameSetting dialog(m_Broker.Servers, this);
    if (dialog.exec() != QDialog::Accepted) return;
    TServerInfo server;
    server.Name = dialog.Name();
    // The vector grows before the combo box. An empty combo box selects its first item by itself,
    // and OnServerSelChange must then find the server at that index.
    m_Broker.Servers.push_back(std::move(server));
    // The name is read from the stored element, because server has been moved from.
    m_pServerList->addItem(FromGbk(m_Broker.Servers.back().Name));
    // Selecting the new last line shows it.
    m_pServerList->setCurrentIndex(m_pServerList->count() - 1);
}

void CServerSet::OnDeleteServer() {
    AssertOnUiThread("CServerSet::OnDeleteServer");
    const int index = m_pServerList->currentIndex();
    if (index < 0 || index >= static_cast<int>(m_Broker.Servers.size())) return;
    const QString question =
        QStringLiteral("确定要删除服务器配置项[%1] ?").arg(m_pServerList->itemText(index));
    if (LoginBox(this, question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) return;
    m_Broker.Servers.erase(m_Broker.Servers.begin() + index);
    {
        const QSignalBlocker quiet(m_pServerList);
        m_pServerList->removeItem(index);
        m_pServerList->setCurrentIndex(-1);
    }
    // With the last server gone this stays -1, and OnNetworkTest then does nothing.
    m_nServerIndex = -1;
    if (m_pServerList->count() == 0) return;
    // The line at the same place, else the one before it.
    m_pServerList->setCurrentIndex(index < m_pServerList->count() ? index : index - 1);
}

// Adds an empty row to type into; a row left blank is dropped by AddressesOf when saving.
void CServerSet::OnAddTradingAddress() {
    m_pTradingGrid->InsertRow(QString());
    m_pTradingGrid->FlushNow();
}

void CServerSet::OnAddQuoteAddress() {
    m_pQuoteGrid->InsertRow(QString());
    m_pQuoteGrid->FlushNow();
}

void CServerSet::OnDeleteTradingAddress() { DeleteFocusRow(m_pTradingGrid); }

void CServerSet::OnDeleteQuoteAddress() { DeleteFocusRow(m_pQuoteGrid); }

void CServerSet::DeleteFocusRow(CGridCtrl* grid) {
    AssertOnUiThread("CServerSet::DeleteFocusRow");
    const QModelIndex focus = grid->currentIndex();
    // The header row is not a row of the view, so every focus row is an address row.
    if (focus.isValid() && grid->selectionModel()->hasSelection())
        grid->DeleteRow(focus.row() + grid->GetFixedRowCount());
    grid->FlushNow();
}

// Reads the address column below the header. Blank rows are skipped and the set merges duplicates,
// so rows " a:1", "" and "a:1" give the single entry "a:1".
std::set<std::string> CServerSet::AddressesOf(const CGridCtrl* grid) {
    std::set<std::string> addresses;
    for (int row = grid->GetFixedRowCount(); row < grid->GetRowCount(); ++row) {
        const QString text = grid->GetItemText(row, 0).trimmed();
        if (!text.isEmpty()) addresses.insert(ToGbk(text));
    }
    return addresses;
}

// Checks and stores the widgets' values for the selected server. Each refused input shows a
// message and returns before the file is written.
void CServerSet::OnSaveServer() {
    AssertOnUiThread("CServerSet::OnSaveServer");
    const int index = m_pServerList->currentIndex();
    if (index < 0 || index >= static_cast<int>(m_Broker.Servers.size())) {
        LoginBox(this, QStringLiteral("请选择服务器！"));
        return;
    }
    TServerInfo& server = m_Broker.Servers[index];
    if (m_pMultiCast->isChecked()) {
        const int type = m_pMultiCastType->currentIndex();
        // A combo box without a selection gives -1, which is stored as off.
        server.MultiCastType = type >= 0 ? static_cast<std::uint8_t>(type) : 255;
    } else {
        server.MultiCastType = 255;
    }
    // Stored also when multicast is off, so the address is still there when it is switched on
    // again; only with multicast on must it be filled.
    server.MultiCastServer = ToGbk(m_pMultiCastServer->text());
    if (server.MultiCastType < 128 && server.MultiCastServer.empty()) {
        LoginBox(this, QStringLiteral("多播行情地址不能为空！"));
        return;
    }

    // If neither radio button is set, this counts as the same account. Clearing the user is what
    // marks that state, and the old password goes with it.
    if (m_pSameAccount->isChecked() || !m_pQuoteAccount->isChecked()) {
        server.QuoteUserID.clear();
        server.QuotePassword.clear();
        server.SaveQuoteAccount = false;
    } else {
        const QString user = m_pQuoteUser->text().trimmed();
        // Length is counted in QString characters before the conversion, so two Chinese characters
        // pass, although they take four bytes in GBK.
        if (user.size() < 2) {
            LoginBox(this, QStringLiteral("行情用户名不能为空并且长度不能小于2位"));
            return;
        }
        // Not trimmed, unlike the user name: blanks are part of a password and count towards its
        // length.
        const QString password = m_pQuotePassword->text();
        if (password.size() < 6) {
            LoginBox(this, QStringLiteral("行情密码不能为空并且长度不能小于6位"));
            return;
        }
        // User and password are stored together after both checks, so a refused password leaves
        // the stored quote account as it was.
        server.QuoteUserID = ToGbk(user);
        server.QuotePassword = ToGbk(password);
        // Whether the account is written down is this server's choice alone.
        server.SaveQuoteAccount = m_pSaveQuoteAccount->isChecked();
    }

    server.Trading = AddressesOf(m_pTradingGrid);
    server.MarketData = AddressesOf(m_pQuoteGrid);

    // Saves the whole broker, so servers added or deleted earlier in this dialog are written too.
    // After a failed write the message appears and the dialog still closes as accepted, with the
    // changes kept in memory.
    if (m_Files.SaveBrokerFile(m_Broker) != 0)
        LoginBox(this, QString::fromUtf8(CBrokerFiles::kSaveFailedText));
    accept();
}

void CServerSet::OnNetworkTest() {
    AssertOnUiThread("CServerSet::OnNetworkTest");
    // A running test must not be started over: assigning to a std::thread that is still joinable
    // ends the program.
    if (m_nServerIndex < 0 || m_nServerIndex >= static_cast<int>(m_Broker.Servers.size()) ||
        IsTesting())
        return;
    m_pNetworkTest->setText(QStringLiteral("检测中..."));
    // The stored lists, not rows edited and not yet saved; results go to the rows by place.
    const TServerInfo& server = m_Broker.Servers[m_nServerIndex];
    // Copied into a list that the worker owns, so edits to the servers on the UI thread can't
    // touch what it reads.
    std::vector<std::pair<bool, std::string>> addresses;
    for (const std::string& a : server.Trading) addresses.emplace_back(true, a);
    for (const std::string& a : server.MarketData) addresses.emplace_back(false, a);
    // Cleared before the thread starts, as the worker tests it ahead of its first ping.
    m_bStopPing = false;
    m_PingThread = std::thread([this, addresses = std::move(addresses)] {
        int tradingRow = 0, quoteRow = 0;
        for (const auto& [trading, address] : addresses) {
            if (m_bStopPing.load()) break;
            // Each grid has its own counter, starting below the header. Two trading addresses and
            // one quote address give trading rows 1 and 2, then quote row 1.
            const int row = 1 + (trading ? tradingRow++ : quoteRow++);
            CIcmpPing ping;
            const int result = ping.Ping(address, &m_bStopPing);
            const CIcmpPing::TMode mode = ping.Mode();
            // Widgets may be touched only on the UI thread, so the result is posted there. The
            // values are captured by copy, because the call runs after this pass of the loop has
            // ended.
            QMetaObject::invokeMethod(
                this,
                [this, trading = trading, row, result, mode] {
                    OnPingResult(trading, row, result, mode);
                },
                Qt::QueuedConnection);
        }
        // Posted last, also after an early stop. Queued calls to one object arrive in order, so
        // OnPingFinished runs after all the results.
        QMetaObject::invokeMethod(
            this, [this] { OnPingFinished(); }, Qt::QueuedConnection);
    });
}

void CServerSet::OnPingResult(bool trading, int row, int result, CIcmpPing::TMode mode) {
    AssertOnUiThread("CServerSet::OnPingResult");
    CGridCtrl* grid = trading ? m_pTradingGrid : m_pQuoteGrid;
    if (row >= grid->GetRowCount()) return;  // the row has gone meanwhile
    // A negative result stands for no answer; anything else is a time in milliseconds.
    if (result < 0) {
        grid->SetItemText(row, 1, QString::fromUtf8(kUnreachable));
        grid->SetItemFgColour(row, 1, kRed);
    } else {
        grid->SetItemText(row, 1, ResultText(result));
        // Takes away the red that an earlier failed test may have left.
        grid->ClearItemColours(row, 1);
    }
    grid->FlushNow();
    // isHidden() reports the label's own hidden state, so the text is set with the first TCP
    // result and then simply stays.
    if (mode == CIcmpPing::PING_TCP && m_pPingMode->isHidden()) {
        m_pPingMode->setText(
            QStringLiteral("本系统不允许ICMP回显（net.ipv4.ping_group_range），"
                           "网络状况为连接服务器端口的TCP时间"));
        m_pPingMode->show();
    }
}

void CServerSet::OnPingFinished() {
    AssertOnUiThread("CServerSet::OnPingFinished");
    // The thread stays joinable after its function has ended, and IsTesting() stays true until
    // this join. The wait is short, since posting this call was the worker's last step.
    if (m_PingThread.joinable()) m_PingThread.join();
    m_pNetworkTest->setText(QStringLiteral("网络检测"));
}

// The flag goes up before the join; otherwise the join would wait for every remaining address. The
// worker's calls are queued and don't wait for the UI thread, so joining from that thread can't
// deadlock; blocking calls would change that. Without a test running, nothing is joined.
void CServerSet::StopPing() {
    m_bStopPing = true;
    if (m_PingThread.joinable()) m_PingThread.join();
}
