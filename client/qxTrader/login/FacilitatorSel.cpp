/*
 * Lets the user pick a broker and one of its servers. The constructor sorts the brokers by market
 * tab and flag; a tab change rebuilds the broker grid from that grouping, and the chosen broker
 * fills the server grid. m_pResult holds the choice and the highlight position marks its cell, so
 * the two have to change together. The groups and m_pResult point into the caller's broker list,
 * whose entries must stay in place while the dialog lives. Accepting writes the server row into
 * the chosen broker.
 */
#include "login/FacilitatorSel.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "login/LoginBox.h"
#include "login/ServerSet.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "ui/UiThread.h"

namespace {

// Turns a grid into a plain read-only list without headers, with one column for each width. A
// rowHeight of 0 keeps the grid's default height.
void SetUpListGrid(CGridCtrl* grid, const std::vector<int>& widths, int rowHeight) {
    grid->SetColumnCount(static_cast<int>(widths.size()));
    grid->SetFixedRowCount(0);
    grid->SetFixedColumnCount(0);
    grid->SetRowCount(0);
    for (std::size_t c = 0; c < widths.size(); ++c)
        grid->SetColumnWidth(static_cast<int>(c), widths[c]);
    if (rowHeight > 0) grid->SetDefaultRowHeight(rowHeight);
    grid->SetEditable(false);
    grid->SetHeaderSort(false);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
}

}  // namespace

CFacilitatorSel::CFacilitatorSel(TBrokerList& brokers, TBrokerInfo* current, CBrokerFiles& files,
                                 QWidget* parent)
    : QDialog(parent),
      m_Brokers(brokers),
      m_Files(files),
      m_pResult(current),
      m_nServerIndex(current != nullptr ? current->SrvIndex : -1),
      m_pTabs(new QTabBar(this)),
      m_pBrokerGrid(new CGridCtrl(this)),
      m_pServerGrid(new CGridCtrl(this)) {
    AssertOnUiThread("CFacilitatorSel::CFacilitatorSel");
    setWindowTitle(QStringLiteral("经纪公司选择"));
    m_pTabs->setObjectName(QStringLiteral("marketTabs"));
    m_pBrokerGrid->setObjectName(QStringLiteral("brokerGrid"));
    m_pServerGrid->setObjectName(QStringLiteral("serverGrid"));
    for (const char* tab : kTabs) m_pTabs->addTab(QString::fromUtf8(tab));

    SetUpListGrid(m_pBrokerGrid, {32, 130, 130, 130}, 28);
    m_pBrokerGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_pBrokerGrid->setMinimumSize(430, 200);
    SetUpListGrid(m_pServerGrid, {40, 150}, 0);
    m_pServerGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pServerGrid->setMinimumSize(200, 200);

    QPushButton* settings = new QPushButton(QStringLiteral("设置"), this);
    settings->setObjectName(QStringLiteral("serverSettings"));
    // Without this the button would become the default while it has the focus, and Enter would
    // open the settings instead of confirming.
    settings->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("返回"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("back"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CFacilitatorSel::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFacilitatorSel::reject);

    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(m_pTabs);
    left->addWidget(m_pBrokerGrid, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("服务器列表"), this));
    right->addWidget(m_pServerGrid, 1);
    auto* rightButtons = new QHBoxLayout;
    rightButtons->addWidget(settings);
    rightButtons->addWidget(buttons);
    right->addLayout(rightButtons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(right, 2);

    connect(m_pBrokerGrid, &CGridCtrl::clicked, this, &CFacilitatorSel::OnBrokerGridClick);
    connect(m_pServerGrid, &CGridCtrl::clicked, this, &CFacilitatorSel::OnServerGridClick);
    connect(m_pBrokerGrid, &CGridCtrl::customContextMenuRequested, this,
            &CFacilitatorSel::OnBrokerGridMenu);
    connect(m_pServerGrid, &CGridCtrl::customContextMenuRequested, this,
            &CFacilitatorSel::OnServerGridMenu);
    connect(settings, &QPushButton::clicked, this, &CFacilitatorSel::OnSetServers);

    // The order matters: the tab is set before its signal is connected, so no rebuild runs on
    // empty groups; then the groups are filled and OnTabSelChange is called once by hand. The
    // current broker decides only which tab opens, as that call resets m_pResult.
    m_pTabs->setCurrentIndex(m_pResult != nullptr ? TabOf(*m_pResult) : 0);
    for (auto& [name, broker] : m_Brokers)
        m_Groups[static_cast<std::uint8_t>(TabOf(broker))][static_cast<signed char>(broker.Flag)]
            .push_back(&broker);
    OnTabSelChange();
    connect(m_pTabs, &QTabBar::currentChanged, this, &CFacilitatorSel::OnTabSelChange);
}

// Compares the broker's market with tabs 1 to 3. Tab 0 takes whatever matches none of them, so
// every broker lands on exactly one tab.
int CFacilitatorSel::TabOf(const TBrokerInfo& broker) {
    // The tabs' texts are UTF-8 here and GBK in the broker file.
    for (int tab = 1; tab < 4; ++tab) {
        if (broker.Market == ToGbk(QString::fromUtf8(kTabs[tab]))) return tab;
    }
    return 0;
}

// Converts a cell's text back to GBK to look it up, so it relies on the list being keyed by the
// same name the grid shows.
TBrokerInfo* CFacilitatorSel::BrokerNamed(const QString& name) {
    const auto found = m_Brokers.find(ToGbk(name));
    return found != m_Brokers.end() ? &found->second : nullptr;
}

// Rebuilds both grids for the current tab. The old highlight is simply forgotten, not cleared,
// because its row is deleted with the others.
void CFacilitatorSel::OnTabSelChange() {
    AssertOnUiThread("CFacilitatorSel::OnTabSelChange");
    m_pResult = nullptr;
    m_nHighlightRow = m_nHighlightColumn = -1;
    m_pBrokerGrid->DeleteNonFixedRows();
    m_pServerGrid->DeleteNonFixedRows();
    const auto tab = m_Groups.find(static_cast<std::uint8_t>(m_pTabs->currentIndex()));
    // A tab without brokers has no group, which leaves both grids empty and m_pResult null. A
    // group is created only by adding a broker to it, so the front() below has an element.
    if (tab != m_Groups.end()) {
        for (const auto& [flag, brokers] : tab->second) {
            // Column 0 carries the flag and columns 1 to 3 the brokers. Five brokers under one
            // flag take two rows: three beside the flag, then two in a row whose first cell is
            // blank.
            int row = m_pBrokerGrid->InsertRow(QString(QChar::fromLatin1(static_cast<char>(flag))));
            m_pBrokerGrid->SetItemFormat(row, 0, Qt::AlignCenter);
            int column = 1;
            for (const TBrokerInfo* broker : brokers) {
                if (column > 3) {
                    row = m_pBrokerGrid->InsertRow(QString());
                    column = 1;
                }
                m_pBrokerGrid->SetItemText(row, column, FromGbk(broker->BrokerName));
                m_pBrokerGrid->SetItemFormat(row, column, Qt::AlignCenter);
                ++column;
            }
        }
        // The tab's first broker is the choice until another is clicked.
        m_pResult = tab->second.begin()->second.front();
        // The first flag's row is inserted first, so the first broker is in row 0, column 1.
        SetHighlight(0, 1);
        FillServerGrid();
    }
    m_pBrokerGrid->FlushNow();
    m_pServerGrid->FlushNow();
}

// Remembers one cell only, so an earlier highlight has to be cleared before this is called, or its
// colour would stay.
void CFacilitatorSel::SetHighlight(int row, int column) {
    m_pBrokerGrid->SetItemBkColour(row, column, kHighlight);
    m_nHighlightRow = row;
    m_nHighlightColumn = column;
}

void CFacilitatorSel::ClearHighlight() {
    if (m_nHighlightRow >= 0) m_pBrokerGrid->ClearItemColours(m_nHighlightRow, m_nHighlightColumn);
    m_nHighlightRow = m_nHighlightColumn = -1;
}

// Lists the chosen broker's servers, numbered from 1 while the stored index counts from 0, and
// goes back to the broker's saved server. It also runs after the settings dialog, when the list
// may have changed length.
void CFacilitatorSel::FillServerGrid() {
    m_pServerGrid->DeleteNonFixedRows();
    if (m_pResult == nullptr) return;
    const auto& servers = m_pResult->Servers;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        const int row = m_pServerGrid->InsertRow(QString::number(i + 1));
        m_pServerGrid->SetItemText(row, 1, FromGbk(servers[i].Name));
        m_pServerGrid->SetItemFormat(row, 1, Qt::AlignCenter);
    }
    m_pServerGrid->FlushNow();
    m_nServerIndex = m_pResult->SrvIndex;
    // A saved index of -1, or one beyond a shortened list, selects no row.
    if (m_nServerIndex >= 0 && m_nServerIndex < static_cast<int>(servers.size()))
        m_pServerGrid->setCurrentIndex(m_pServerGrid->model()->index(m_nServerIndex, 0));
}

void CFacilitatorSel::OnBrokerGridClick(const QModelIndex& index) {
    AssertOnUiThread("CFacilitatorSel::OnBrokerGridClick");
    const int row = index.row(), column = index.column();
    // Ignores the flag column and the blank cells after a group's last broker.
    if (!index.isValid() || column < 1 || column > 3 ||
        m_pBrokerGrid->GetItemText(row, column).isEmpty())
        return;
    // Has to be worked out before ClearHighlight, which sets the remembered position to -1.
    const bool same = row == m_nHighlightRow && column == m_nHighlightColumn;
    ClearHighlight();
    if (same) {
        // A second click on the chosen broker takes the choice back.
        m_pResult = nullptr;
    } else {
        SetHighlight(row, column);
        m_pResult = BrokerNamed(m_pBrokerGrid->GetItemText(row, column));
        FillServerGrid();
    }
    m_pBrokerGrid->FlushNow();
}

void CFacilitatorSel::OnServerGridClick(const QModelIndex& index) {
    // This index is what the settings dialog opens with; accept reads the grid's current row
    // instead.
    if (index.isValid()) m_nServerIndex = index.row();
}

// Opens the server settings for the broker under the pointer without making it the choice, so the
// highlight and the server grid stay with the chosen one.
void CFacilitatorSel::OnBrokerGridMenu(const QPoint& pos) {
    const QModelIndex index = m_pBrokerGrid->indexAt(pos);
    const int row = index.row(), column = index.column();
    if (!index.isValid() || column < 1 || column > 3) return;
    QMenu menu(this);
    QAction* set = menu.addAction(QStringLiteral("设置服务器"));
    if (menu.exec(m_pBrokerGrid->viewport()->mapToGlobal(pos)) != set) return;
    TBrokerInfo* broker = row == m_nHighlightRow && column == m_nHighlightColumn
                              ? m_pResult
                              : BrokerNamed(m_pBrokerGrid->GetItemText(row, column));
    // Passes the broker's own saved index, since m_nServerIndex belongs to the chosen broker and
    // this may be another. A blank cell finds no broker and does nothing.
    if (broker != nullptr) RunServerSet(*broker, broker->SrvIndex);
}

void CFacilitatorSel::OnServerGridMenu(const QPoint& pos) {
    const QModelIndex index = m_pServerGrid->indexAt(pos);
    if (!index.isValid()) return;
    // The row becomes the current one before the menu opens, so OnSetServers gets the server under
    // the pointer, and it stays selected even if the menu is dismissed.
    m_nServerIndex = index.row();
    m_pServerGrid->setCurrentIndex(index);
    QMenu menu(this);
    QAction* set = menu.addAction(QStringLiteral("设置服务器"));
    if (menu.exec(m_pServerGrid->viewport()->mapToGlobal(pos)) == set) OnSetServers();
}

void CFacilitatorSel::OnSetServers() {
    AssertOnUiThread("CFacilitatorSel::OnSetServers");
    if (m_pResult != nullptr) RunServerSet(*m_pResult, m_nServerIndex);
}

// Blocks until the settings dialog closes. The server grid is refilled only when the edited broker
// is the chosen one, as it shows no other broker's servers.
void CFacilitatorSel::RunServerSet(TBrokerInfo& broker, int serverIndex) {
    CServerSet dialog(broker, serverIndex, m_Files, this);
    dialog.exec();
    // Servers added or removed there show at once.
    if (&broker == m_pResult) FillServerGrid();
}

void CFacilitatorSel::accept() {
    AssertOnUiThread("CFacilitatorSel::accept");
    if (m_pResult == nullptr) {
        LoginBox(this, QStringLiteral("请选择一个经纪商！"));
        // Returning without QDialog::accept keeps the dialog open for another try.
        return;
    }
    const QModelIndex focus = m_pServerGrid->currentIndex();
    // SrvIndex is written here and nowhere else in this class, so leaving through reject keeps the
    // saved server. No current row is stored as -1.
    m_pResult->SrvIndex = focus.isValid() ? focus.row() : -1;
    QDialog::accept();
}
