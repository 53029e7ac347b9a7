/*
 * Runs a combination query from the choice of exchange and account to the filled grid. OnOK
 * empties the row store, gives the query a new request id and calls the derived class's Send.
 * Answers come back as posted messages to OnQueryResultReady, which keeps those with the pending
 * id and drops the rest. The derived class owns the records and draws the rows, while this base
 * holds the boxes, the id and the timer that re-enables the query button.
 */
#include "trading/CombQueryDlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/SystemData.h"
#include "core/WindowMessages.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

CCombQueryBase::CCombQueryBase(CSystemData* store, const char* title, std::span<const TQueryColumn> columns,
                               QWidget* parent)
    : CMessageWnd<QDialog>(parent), m_pSystemData(store) {
    AssertOnUiThread("CCombQueryBase");
    PrepareQueryDialog(*this, title);
    m_pExchange = MakeQueryBox(this, IDC_EXCHANGE, 10);
    m_pAccount = MakeQueryBox(this, IDC_ACCOUNT, 12);
    m_pQuery = MakeQueryButton(this, "查询", 1, true);
    QPushButton* cancel = MakeQueryButton(this, "取消", 2, false);
    m_pGrid = MakeQueryGrid(this, IDC_GRID, columns);
    m_pGrid->setSelectionMode(QAbstractItemView::NoSelection);
    m_pGrid->setFocusPolicy(Qt::NoFocus);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("交易所："), this));
    top->addWidget(m_pExchange);
    top->addWidget(new QLabel(QStringLiteral("资金账号："), this));
    top->addWidget(m_pAccount);
    top->addStretch();
    top->addWidget(m_pQuery);
    top->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_pGrid, 1);
    // 80 pixels are added to the sum of the columns: three columns of 100 open the dialog 380
    // wide.
    int width = 80;
    for (const TQueryColumn& c : columns) width += c.width;
    resize(width, 420);

    m_AnswerWait.setSingleShot(true);
    // Only the button comes back on a timeout. The pending id stays, so a late answer is still
    // shown.
    connect(&m_AnswerWait, &QTimer::timeout, this, [this] { m_pQuery->setEnabled(true); });
    connect(m_pQuery, &QPushButton::clicked, this, &CCombQueryBase::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(m_pExchange, &QComboBox::currentIndexChanged, this, &CCombQueryBase::OnExchangeChanged);
    OnMessage(WM_QUERY_RESULT_READY, [this](WPARAM w, LPARAM l) { return OnQueryResultReady(w, l); });
    FillExchanges();
}

QString CCombQueryBase::ExchangeName(char code) const {
    const char text[2] = {code, '\0'};
    return FromGbk(m_pSystemData->GetExchangeName(text));
}

// The distinct codes are gathered under the shared lock in order of first appearance; names and
// boxes are handled after it is released.
void CCombQueryBase::FillExchanges() {
    std::vector<char> codes;
    {
        std::shared_lock<std::shared_mutex> lock(m_pSystemData->m_RefLock);
        for (const auto& code : m_pSystemData->m_TradingCodes) {
            const char exchange = code->ExchangeID[0];
            if (std::find(codes.begin(), codes.end(), exchange) == codes.end()) codes.push_back(exchange);
        }
    }
    // Keeps clear() and addItem() from running OnExchangeChanged on a half-filled index map; it is
    // called once at the end.
    const QSignalBlocker quiet(m_pExchange);
    m_pExchange->clear();
    m_pExchange->addItem(QStringLiteral("全部"));
    m_ExchangeIndex.clear();
    for (const char code : codes) {
        // count() before the insertion is the index the new item will get, so the first exchange
        // is stored under 1. Item 0, "全部", has no entry, and a failed lookup therefore means all
        // exchanges.
        m_ExchangeIndex[m_pExchange->count()] = code;
        m_pExchange->addItem(ExchangeName(code));
    }
    m_pExchange->setCurrentIndex(0);
    OnExchangeChanged();
}

void CCombQueryBase::OnExchangeChanged() {
    AssertOnUiThread("CCombQueryBase::OnExchangeChanged");
    m_pAccount->clear();
    m_pAccount->addItem(QStringLiteral("全部"));
    const auto found = m_ExchangeIndex.find(m_pExchange->currentIndex());
    if (found != m_ExchangeIndex.end()) {
        const char code[2] = {found->second, '\0'};
        std::vector<CTqxTradingCodeField*> accounts;
        m_pSystemData->GetAccountIDs(code, accounts);
        for (const CTqxTradingCodeField* a : accounts) m_pAccount->addItem(FromGbk(a->InvestorID));
    }
    m_pAccount->setCurrentIndex(0);
}

// An exchange of 0 and an empty ClientID stand for no restriction. Each string is cut to a fixed
// length before it enters the request.
void CCombQueryBase::OnOK() {
    AssertOnUiThread("CCombQueryBase::OnOK");
    // The grid keeps the old rows until the first answer of this query.
    ClearRows();
    TRequest request;
    const auto found = m_ExchangeIndex.find(m_pExchange->currentIndex());
    if (found != m_ExchangeIndex.end()) request.Exchange = found->second;
    request.MemberID = std::string(m_pSystemData->BrokerID).substr(0, 8);
    // An account is turned into a client id per exchange, so it counts only when an exchange is
    // chosen as well; item 0 of the account box is "全部".
    if (m_pAccount->currentIndex() > 0 && request.Exchange != 0) {
        const char code[2] = {request.Exchange, '\0'};
        const std::string account = ToGbk(m_pAccount->currentText()).substr(0, 35);
        request.ClientID = std::string(m_pSystemData->GetClientID(code, account.c_str())).substr(0, 16);
    }
    request.TraderNo = std::string(m_pSystemData->UserID).substr(0, 16);
    const int id = m_pSystemData->NextRequestID();
    // Stored before sending, because answers arrive on another thread and may come before Send
    // returns. From here on, answers to the previous query are dropped.
    m_nPendingRequestID.store(id);
    if (Send(id, request) != 0) {
        ShowMessageBox(this, QStringLiteral("组合查询请求发送失败！"));
        return;
    }
    m_pQuery->setEnabled(false);
    m_AnswerWait.start(m_nAnswerWaitMs);
}

// Takes over ownership of the posted record: it is either freed by DropRecord or handed to
// TakeRecord. An answer without a record adds no row but still redraws, which clears the old rows
// after an empty result.
LRESULT CCombQueryBase::OnQueryResultReady(WPARAM requestID, LPARAM record) {
    if (m_bDraining || static_cast<int>(requestID) != m_nPendingRequestID.load()) {
        DropRecord(record);
        return 0;
    }
    TakeRecord(record);
    const int rows = RowCount();
    {
        std::lock_guard lock(m_pGrid->Lock());
        ResetQueryRows(*m_pGrid, rows);
        // Each answer redraws all rows received so far, with record i in grid row i + 1.
        for (int i = 0; i < rows; ++i) FillRow(i + 1, i);
    }
    m_AnswerWait.stop();
    m_pQuery->setEnabled(true);
    WidenQueryColumns(*m_pGrid);
    return 0;
}

// Delivers the waiting messages at once with the flag set, so each record is freed, not shown. It
// must run while the derived part still exists, since DropRecord is virtual, and after leaving the
// slot, or a later answer could be posted behind it.
void CCombQueryBase::DrainPosted() {
    m_bDraining = true;
    QCoreApplication::sendPostedEvents(this, CMessageEvent::EventType());
}
