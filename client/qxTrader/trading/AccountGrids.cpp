/*
 * Shows one of five lists in a grid, chosen by the dialog's kind: positions, trades, funds,
 * messages or quote-request notices. RefreshRows hands over to a Fill method, which reads the
 * store's records and writes the cells that the loaded column layout asks for. Row 0 is the
 * header, so list entry i sits in grid row i + 1. The position list remembers its rows, and a
 * click reads the position again from the store before an order is built by the free functions and
 * passed to SendOrder. The funds list also owns the account feed. Where both locks are held, the
 * grid's is taken before the store's.
 */
#include "trading/AccountGrids.h"

#include <glog/logging.h>

#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/CodeNames.h"
#include "core/DateNumber.h"
#include "core/ExchangeRules.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "core/WindowMessages.h"
#include "settings/OrderErrorPrompts.h"
#include "settings/Options.h"
#include "trading/BilateralOfferDlg.h"
#include "trading/OptExecDlg.h"
#include "trading/OptinoTitleDlg.h"
#include "trading/OrderListPane.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

constexpr QRgb kRed = qRgb(204, 0, 0);
constexpr QRgb kGreen = qRgb(0, 128, 0);

// Indexed by the dialog's kind, so the order must follow the PUBLIC_ constants. The trade list's
// summary view has a layout of its own, GRID_TRADE_SUMMARY, which the methods select when
// m_bSummary is set.
const TGridKind kGridKinds[PUBLIC_DIALOG_COUNT] = {GRID_POSITIONS, GRID_TRADES, GRID_FUNDS, GRID_MESSAGES,
                                                  GRID_RFQ_NOTICES};

// The format may come from the store at run time and has to consume exactly one double. Text
// beyond 63 characters is cut.
QString Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}
QString Amount(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2lf", value);
    return QString::fromStdString(AddThousandsSeparators(text));
}

// The common part of the position pane's orders: account, instrument, hedge flag, a limit
// order good for the day, any volume.
CTqxInputOrderField PositionOrder(const CTqxInvestorPositionField& p, char direction, char offset, int volume,
                                  double price, const char* userID) {
    // Zeroed, so texts not set here are empty. The broker id and the order reference are still
    // missing and are filled in by SendOrder; the client id is set by MakeReverseOrders when it is
    // given one.
    CTqxInputOrderField in{};
    CopyFixedString<12>(in.InvestorID, p.InvestorID);
    CopyFixedString<80>(in.InstrumentID, p.InstrumentID);
    CopyFixedString<15>(in.UserID, userID);
    in.OrderPriceType = '2';
    in.Direction = direction;
    in.VolumeTotalOriginal = volume;
    in.LimitPrice = price;
    in.CombOffsetFlag[0] = offset;
    in.CombHedgeFlag[0] = p.HedgeFlag;
    in.TimeCondition = '3';
    in.VolumeCondition = '1';
    return in;
}

// Cells are centred, as the lists draw them, except the message log's text.
void CenterRow(CGridCtrl& g, int row, int leftColumn = -1) {
    // The default leftColumn of -1 matches no column, so the whole row is centred.
    for (int c = 0; c < g.GetColumnCount(); ++c)
        g.SetItemFormat(row, c, c == leftColumn ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
}

}  // namespace

// Gives "0.000" for an instrument that is not an option, for a position that is not long and for
// an option without intrinsic value, and "-" when the underlying has no usable price. Two long
// calls with strike 3000, an underlying at 3050 and a multiplier of 100 are worth 2 * 50 * 100 =
// 10000.000.
QString PositionIntrinsicValue(const CTqxInvestorPositionField& p, const CTqxInstrumentField* instrument,
                               const CTqxDepthMarketDataField* underlying) {
    const QString none = QStringLiteral("0.000");
    if (instrument == nullptr || instrument->OptionsType == 0) return none;
    double last = 0;
    // Before the first trade of the day the last price can be zero; the previous settlement price
    // then stands in for it.
    if (underlying != nullptr) last = underlying->LastPrice >= 5e-6 ? underlying->LastPrice : underlying->PreSettlementPrice;
    // Written as a negated comparison so that NaN, which fails every comparison, is caught too;
    // infinity is excluded by the second test.
    if (!(last >= 5e-6) || !std::isfinite(last)) return QStringLiteral("-");
    if (p.PosiDirection != '2') return none;
    const double difference = last - instrument->StrikePrice;
    // A put gains when the underlying falls, so the sign is turned: strike 3000 and underlying
    // 2950 give -50 for a call but 50 for a put.
    const double inTheMoney = instrument->OptionsType == 'C' ? difference : -difference;
    if (!(inTheMoney > 0)) return none;
    char text[64];
    std::snprintf(text, sizeof text, "%.3lf", p.Position * inTheMoney * instrument->VolumeMultiple);
    return QString::fromStdString(AddThousandsSeparators(text));
}

// Colours an option by the weekdays left to its expiry: 0 or 1 is red, 2 to 5 is orange, 6 or more
// has no colour. An option already expired has none either.
std::optional<QRgb> PositionIntrinsicBackground(const CTqxInstrumentField* instrument, int tradingDay) {
    if (instrument == nullptr || instrument->OptionsType == 0) return std::nullopt;
    // The date is taken as at most 8 characters, whether or not the field is terminated. An empty
    // date reads as 0, which lies before the trading day and so gives no colour.
    const int expiry = std::atoi(std::string(instrument->ExpireDate, strnlen(instrument->ExpireDate, 8)).c_str());
    const int weekdays = CountWeekdays(tradingDay, expiry);
    if (weekdays < 0 || expiry < tradingDay) return std::nullopt;
    if (weekdays < 2) return qRgb(255, 0, 0);
    if (weekdays <= 5) return qRgb(255, 153, 18);
    return std::nullopt;
}

// Builds a single order that closes what is free of the position, or returns false and leaves the
// output untouched when there is no price or nothing to close. A long position ('2') is sold,
// another direction bought.
bool MakeOneKeyCloseOrder(const CTqxInvestorPositionField& p, const CTqxDepthMarketDataField& q, int priceType,
                          const char* userID, CTqxInputOrderField& out) {
    const char direction = p.PosiDirection == '2' ? '1' : '0';
    const bool sell = direction == '1';
    // Type 0 takes the other side's best price (a sale at the bid), type 1 the own side's (a sale
    // at the ask), and other values the last price.
    const double price = priceType == 0   ? (sell ? q.BidPrice1 : q.AskPrice1)
                         : priceType == 1 ? (sell ? q.AskPrice1 : q.BidPrice1)
                                          : q.LastPrice;
    if (price < 1e-6) return false;
    int today = 0;
    int yesterday = 0;
    GetClosableVolume(today, yesterday, &p);
    char offset;
    int volume;
    // The quote's exchange code goes first, with the position's as the fallback. The single
    // character is wrapped in a string because the exchange check takes text.
    const char exchange[2] = {q.ExchangeID != 0 ? q.ExchangeID : p.ExchangeID, '\0'};
    if (IsCloseTodayExchange(exchange)) {
        // Where today's volume is closed separately, one order cannot cover both parts, so today's
        // goes first. With 3 from today and 5 from before this gives offset '3' and volume 3, and
        // the 5 are left for a later close. On other exchanges the same position gives offset '1'
        // and volume 8.
        offset = today > 0 ? '3' : '4';
        volume = today > 0 ? today : yesterday;
    } else {
        offset = '1';
        volume = today + yesterday;
    }
    if (volume <= 0) return false;
    double limited = price;
    // The price is pulled into the day's limits, so 105 with an upper limit of 103 becomes 103. A
    // limit of zero counts as not given. Prices on exchanges 'A' and 'B' are left as they are.
    if (p.ExchangeID != 'A' && p.ExchangeID != 'B') {
        if (q.UpperLimitPrice > 0 && limited > q.UpperLimitPrice) limited = q.UpperLimitPrice;
        if (q.LowerLimitPrice > 0 && limited < q.LowerLimitPrice) limited = q.LowerLimitPrice;
    }
    out = PositionOrder(p, direction, offset, volume, limited, userID);
    return true;
}

// Closes the free volume and then opens the same volume on the other side. A long position with 3
// from today and 2 from before gives sales of 3 (offset '3'), 2 ('4') and 5 ('0') where today's
// volume is closed separately, otherwise 5 ('1') and 5 ('0'). The result is empty when there is no
// opening price or nothing free.
std::vector<CTqxInputOrderField> MakeReverseOrders(const CTqxInvestorPositionField& p,
                                                   const CTqxDepthMarketDataField& q, const char* userID,
                                                   const char* clientID) {
    std::vector<CTqxInputOrderField> orders;
    const char direction = p.PosiDirection == '3' ? '0' : '1';
    const bool buy = direction == '0';
    // The closes are priced at the day's limit, the furthest price allowed, so they can match
    // whatever the other side offers; the opening order takes the best opposite price.
    const double closePrice = buy ? q.UpperLimitPrice : q.LowerLimitPrice;
    const double openPrice = buy ? q.AskPrice1 : q.BidPrice1;
    // Tested before an order is made, so there is no close without its matching opening order.
    if (openPrice < 1e-6) return orders;
    // Volume held by resting closes cannot be closed again: only the free part is reversed.
    int today = 0;
    int yesterday = 0;
    GetClosableVolume(today, yesterday, &p);
    // A negative part is raised to zero, so it cannot reduce the other part in the sums below.
    today = std::max(0, today);
    yesterday = std::max(0, yesterday);
    const char exchange[2] = {p.ExchangeID, '\0'};
    if (IsCloseTodayExchange(exchange)) {
        if (today > 0) orders.push_back(PositionOrder(p, direction, '3', today, closePrice, userID));
        if (yesterday > 0) orders.push_back(PositionOrder(p, direction, '4', yesterday, closePrice, userID));
    } else if (today + yesterday > 0) {
        orders.push_back(PositionOrder(p, direction, '1', today + yesterday, closePrice, userID));
    }
    if (orders.empty()) return orders;
    // The opening order has to stay last: it must follow the closes, and Reverse shows the volume
    // of the last order as the total in its prompt.
    orders.push_back(PositionOrder(p, direction, '0', today + yesterday, openPrice, userID));
    if (clientID != nullptr)
        for (CTqxInputOrderField& o : orders) CopyFixedString<16>(o.ClientID, clientID);
    return orders;
}

// Sets up the grid common to the lists and then adds what the kind needs: buttons and click
// handlers for positions, the two view buttons for trades, a double-click for notices and the feed
// for funds. An unknown kind is logged and leaves an empty grid with its header row.
CAccountGridDialog::CAccountGridDialog(int kind, CSystemData* store, AccountFeed::Options feed, QWidget* parent)
    : CMessageWnd<QWidget>(parent), m_nKind(kind), m_pStore(store), m_pGrid(new CGridCtrl(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pGrid);
    m_pGrid->setObjectName(QStringLiteral("accountGrid"));
    m_pGrid->SetDefaultRowHeight(24);
    m_pGrid->SetFixedRowCount(1);
    m_pGrid->SetFixedColumnCount(0);
    m_pGrid->SetRowCount(1);
    // The range is tested first, because an unknown kind would index outside kGridKinds.
    if (kind < 0 || kind >= PUBLIC_DIALOG_COUNT ||
        OpenGridLayout(kGridKinds[kind], m_Layout, *m_pGrid) < 0) {
        LOG(ERROR) << "根据窗体标识确定列配置文件失败";
    }
    if (kind >= 0 && kind < PUBLIC_DIALOG_COUNT) {
        m_pGrid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_pGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ContextMenu(pos); });
        // The message names the layout that was changed. The trade list compares it with the view
        // it shows at the moment, so a change to the other view's columns causes no reload.
        OnMessage(WM_GRID_SETTINGS_CHANGED, [this](WPARAM gridKind, LPARAM) -> LRESULT {
            const bool summary = m_nKind == PUBLIC_TRADES && m_bSummary;
            if (static_cast<int>(gridKind) == (summary ? GRID_TRADE_SUMMARY : kGridKinds[m_nKind])) ReloadLayout();
            return 0;
        });
    }
    if (kind == PUBLIC_RFQ_NOTICES) {
        connect(m_pGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            // The model index counts data rows without the header, while the methods here expect
            // grid rows, so the fixed row is added: index 0 becomes grid row 1.
            AnswerNotice(index.row() + m_pGrid->GetFixedRowCount());
        });
    }
    if (kind == PUBLIC_POSITIONS) {
        LoadPositionCfg();
        auto* buttons = new QHBoxLayout;
        buttons->setContentsMargins(3, 0, 3, 0);
        auto* close = new QPushButton(QStringLiteral("一键平仓"), this);
        close->setObjectName(QStringLiteral("oneKeyCloseButton"));
        auto* reverse = new QPushButton(QStringLiteral("反手"), this);
        reverse->setObjectName(QStringLiteral("reverseButton"));
        for (QPushButton* b : {close, reverse}) {
            b->setFixedSize(79, 20);
            b->setAutoDefault(false);
            buttons->addWidget(b);
        }
        buttons->addStretch(1);
        layout->addLayout(buttons);
        connect(close, &QPushButton::clicked, this, [this] { OneKeyClose(); });
        connect(m_pGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
            OnPositionClick(index.row() + m_pGrid->GetFixedRowCount());
        });
        connect(m_pGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            OnPositionDoubleClick(index.row() + m_pGrid->GetFixedRowCount());
        });
        // The button works on the grid's current cell; without one the click does nothing.
        connect(reverse, &QPushButton::clicked, this, [this] {
            const QModelIndex current = m_pGrid->currentIndex();
            if (current.isValid()) Reverse(current.row() + m_pGrid->GetFixedRowCount());
        });
    }
    if (kind == PUBLIC_TRADES) {
        auto* buttons = new QHBoxLayout;
        buttons->setContentsMargins(3, 0, 3, 0);
        buttons->setSpacing(0);
        auto* detail = new QPushButton(QStringLiteral("明细"), this);
        detail->setObjectName(QStringLiteral("tradeDetailButton"));
        detail->setFixedSize(76, 20);
        auto* summary = new QPushButton(QStringLiteral("汇总"), this);
        summary->setObjectName(QStringLiteral("tradeSummaryButton"));
        summary->setFixedSize(69, 20);
        for (QPushButton* b : {detail, summary}) {
            b->setCheckable(true);
            b->setAutoDefault(false);
            buttons->addWidget(b);
        }
        detail->setChecked(true);
        buttons->addStretch(1);
        layout->addLayout(buttons);
        // A checkable button toggles itself when clicked, so a second click on the active view
        // would uncheck it. Both states are therefore set by hand, and SetSummary ignores a view
        // that is already shown.
        connect(detail, &QPushButton::clicked, this, [this, detail, summary] {
            detail->setChecked(true);
            summary->setChecked(false);
            SetSummary(false);
        });
        connect(summary, &QPushButton::clicked, this, [this, detail, summary] {
            summary->setChecked(true);
            detail->setChecked(false);
            SetSummary(true);
        });
    }
    if (kind == PUBLIC_FUNDS) {
        LOG(INFO) << "创建RTD服务...";
        m_pFeed = std::make_unique<AccountFeed>(std::move(feed));
        // The callback arrives on the feed's thread and is passed on to the UI thread as a queued
        // call. Using this widget as the context makes Qt drop calls still waiting when the widget
        // is destroyed.
        m_pFeed->SetOnClientAccepted([this] {
            QMetaObject::invokeMethod(this, [this] { SendFeed(); }, Qt::QueuedConnection);
        });
        if (m_pFeed->Start() != 0) {
            // SendFeed tests the pointer, so the list itself works as usual without a feed.
            m_pFeed.reset();  // the terminal runs on without the feed
        } else {
            LOG(INFO) << "RTD服务创建成功.";
        }
    }
    m_bWindow = true;
}

// Stopping the feed joins its thread before the members go away, so its callback cannot post to a
// widget that is half destroyed.
CAccountGridDialog::~CAccountGridDialog() {
    m_bWindow = false;
    if (m_pFeed) m_pFeed->Stop();
}

// The export name and the grid kind follow the view shown, so the trade list offers the summary's
// columns while the summary is up. A click below the rows gives row -1 and no row-specific entry.
QMenu* CAccountGridDialog::ContextMenu(const QPoint& pos, bool popup) {
    static const char* const kExportNames[PUBLIC_DIALOG_COUNT] = {"持仓", "成交明细", "资金", "交易信息", "询价信息"};
    const bool summary = m_nKind == PUBLIC_TRADES && m_bSummary;
    TListMenu items;
    items.exportName = QString::fromUtf8(summary ? "成交汇总" : kExportNames[m_nKind]);
    items.gridKind = summary ? GRID_TRADE_SUMMARY : kGridKinds[m_nKind];
    items.reload = [this] { ReloadLayout(); };
    if (m_nKind == PUBLIC_POSITIONS) {
        const QModelIndex at = m_pGrid->indexAt(pos);
        const int gridRow = at.isValid() ? at.row() + m_pGrid->GetFixedRowCount() : -1;
        CTqxInvestorPositionField p;
        const CTqxInstrumentField* instrument = nullptr;
        // The exercise entry is offered only if the row still stands for an open position and its
        // instrument is an option.
        if (gridRow > 0 && LivePosition(gridRow, p)) instrument = m_pStore->GetInstrument(p.InstrumentID);
        if (instrument != nullptr && instrument->OptionsType != 0)
            items.extend = [this, gridRow](QMenu& menu) {
                // The entry keeps the row number, not the position. ExerciseOption reads the row
                // again when it is chosen, as the list may have been refilled while the menu was
                // open.
                menu.addAction(QStringLiteral("行权"), this, [this, gridRow] { ExerciseOption(gridRow); });
            };
    }
    return ShowListMenu(this, *m_pGrid, pos, items, popup);
}

// Holds the grid's lock from clearing the layout to refilling the rows, so a refresh cannot fill
// cells from a half-loaded layout. RefreshRows takes the same lock again, which requires it to be
// recursive.
void CAccountGridDialog::ReloadLayout() {
    AssertOnUiThread("CAccountGridDialog::ReloadLayout");
    std::lock_guard lock(m_pGrid->Lock());
    const bool summary = m_nKind == PUBLIC_TRADES && m_bSummary;
    m_Layout.clear();
    // Cut back to the header first, so no cells of the old columns survive under the new ones.
    m_pGrid->SetRowCount(1);
    if (OpenGridLayout(summary ? GRID_TRADE_SUMMARY : kGridKinds[m_nKind], m_Layout, *m_pGrid) < 0)
        LOG(ERROR) << "根据窗体标识确定列配置文件失败";
    RefreshRows(m_nKind == PUBLIC_TRADES ? m_nTradeCount : m_nLastCount);
}

// Notices are numbered from 1 in the store, so the grid row is passed on unchanged, as in
// FillRfqNotices.
void CAccountGridDialog::AnswerNotice(int gridRow) {
    AssertOnUiThread("CAccountGridDialog::AnswerNotice");
    if (m_nKind != PUBLIC_RFQ_NOTICES || m_pStore == nullptr || gridRow < 1) return;
    const TRFQNotice* notice = m_pStore->GetRFQNoticeAt(gridRow);
    if (notice == nullptr) return;
    const TRFQNotice copy = *notice;  // filed once, never changed
    // The dialog is given a pointer to the local copy, which stays alive because exec returns only
    // after the dialog has closed.
    CBilateralOfferDlg dialog(m_pStore, &copy, this);
    dialog.exec();
}

// Checks the kind, the position and the option type again rather than relying on the menu, since
// time has passed since it was opened. The dialog works on a copy of the position taken now.
void CAccountGridDialog::ExerciseOption(int gridRow) {
    AssertOnUiThread("CAccountGridDialog::ExerciseOption");
    CTqxInvestorPositionField p;
    if (m_nKind != PUBLIC_POSITIONS || m_pStore == nullptr || !LivePosition(gridRow, p)) return;
    const CTqxInstrumentField* instrument = m_pStore->GetInstrument(p.InstrumentID);
    if (instrument == nullptr || instrument->OptionsType == 0) return;
    COptExecDlg dialog(m_pStore, &p, instrument->StrikePrice, this);
    dialog.exec();
}

// The count sizes the lists that are read by index: trade details, messages and notices.
// Positions, funds and the trade summary size themselves from the store's records. The lock covers
// the whole fill, so a layout change or a click does not meet a half-filled grid.
int CAccountGridDialog::RefreshRows(int count) {
    std::lock_guard lock(m_pGrid->Lock());
    m_nLastCount = count;
    switch (m_nKind) {
        case PUBLIC_POSITIONS: FillPositions(); break;
        case PUBLIC_TRADES:
            // Kept so that switching between details and summary can refill the list without
            // waiting for the next refresh.
            m_nTradeCount = count;
            if (m_bSummary) {
                FillTradeSummary();
            } else {
                // The rows are resized only when their number differs; otherwise the existing ones
                // are overwritten in place.
                if (m_pGrid->GetRowCount() != count + 1) m_pGrid->SetRowCount(count + 1);
                FillTrades();
            }
            break;
        case PUBLIC_FUNDS: FillFunds(); break;
        case PUBLIC_MESSAGES: {
            if (m_pGrid->GetRowCount() != count + 1) m_pGrid->SetRowCount(count + 1);
            FillMessages();
            break;
        }
        case PUBLIC_RFQ_NOTICES:
            if (m_pGrid->GetRowCount() != count + 1) m_pGrid->SetRowCount(count + 1);
            FillRfqNotices();
            break;
        default:
            if (m_pGrid->GetRowCount() != count + 1) m_pGrid->SetRowCount(count + 1);
            break;
    }
    return 0;
}

// The layout maps a grid column to a field number, and the switch goes by that number, so columns
// can stand in another order without a change here. The other Fill methods work the same way.
void CAccountGridDialog::FillRfqNotices() {
    CGridCtrl& g = *m_pGrid;
    const int count = g.GetRowCount() - 1;
    for (int r = 1; r <= count; ++r) {
        const TRFQNotice* notice = m_pStore->GetRFQNoticeAt(r);
        if (notice == nullptr) continue;
        CTqxDepthMarketDataField q{};
        const bool quoted = m_pStore->ReadDepthMarketData(notice->ContractID, q);
        const char* format = m_pStore->GetPriceFormat(notice->ContractID);
        if (format == nullptr || *format == '\0') format = "%.4lf";
        // Without a quote the price cells are blank instead of showing the zeros of the empty
        // record.
        auto price = [&](double value) { return quoted ? Format(format, value) : QString(); };
        CenterRow(g, r);
        for (const auto& entry : m_Layout.left) {
            if (!entry.second) continue;
            const int c = static_cast<int>(entry.first);
            switch (entry.second->uIndex) {
                case 0: g.SetItemText(r, c, QString::number(r)); break;
                case 1: g.SetItemTextGbk(r, c, notice->ContractID); break;
                case 4: g.SetItemText(r, c, price(q.BidPrice1)); break;
                case 5: g.SetItemText(r, c, price(q.AskPrice1)); break;
                case 6: g.SetItemText(r, c, price(q.AskPrice1 - q.BidPrice1)); break;
                case 7: g.SetItemText(r, c, price(q.LastPrice)); break;
                // Clears fields this list has no value for, unlike the other lists, which leave
                // such cells alone.
                default: g.SetItemText(r, c, QString()); break;
            }
        }
    }
}

// Copies the open positions under the store's lock and fills the cells after releasing it, so the
// store is not held up by the grid. The copy is kept as m_RowPositions, where entry i belongs to
// grid row i + 1; Reverse and LivePosition depend on that. Positions with no volume are left out.
void CAccountGridDialog::FillPositions() {
    m_RowPositions.clear();
    {
        std::lock_guard<std::recursive_mutex> lock(m_pStore->m_PositionLock);
        for (const auto& p : m_pStore->m_Positions)
            if (p->Position > 0) m_RowPositions.push_back(*p);
    }
    CGridCtrl& g = *m_pGrid;
    const int rows = static_cast<int>(m_RowPositions.size());
    if (g.GetRowCount() != rows + 1) g.SetRowCount(rows + 1);
    for (int i = 0; i < rows; ++i) {
        const CTqxInvestorPositionField& p = m_RowPositions[static_cast<std::size_t>(i)];
        const int r = i + 1;
        const char exchange[2] = {p.ExchangeID, '\0'};
        CenterRow(g, r);
        for (const auto& entry : m_Layout.left) {
            if (!entry.second) continue;
            const int c = static_cast<int>(entry.first);
            switch (entry.second->uIndex) {
                case 0: g.SetItemTextGbk(r, c, p.InvestorID); break;
                case 1: g.SetItemTextGbk(r, c, p.ClientID); break;
                case 2: g.SetItemTextGbk(r, c, p.InstrumentID); break;
                case 3:
                    // The blanks push the word for buying to the left and the one for selling to
                    // the right, so the sides differ in place as well as in colour.
                    g.SetItemText(r, c, p.PosiDirection == '2' ? QStringLiteral("买   ") : QStringLiteral("   卖"));
                    g.SetItemFgColour(r, c, p.PosiDirection == '2' ? kRed : kGreen);
                    break;
                case 4: g.SetItemTextGbk(r, c, GetHedgeFlagName(p.HedgeFlag)); break;
                case 5: g.SetItemText(r, c, QString::number(p.Position)); break;
                case 6: g.SetItemText(r, c, QString::number(p.YdPosition)); break;
                case 7: g.SetItemText(r, c, QString::number(p.TodayPosition)); break;
                // The free volume is what resting closes do not hold. With 6 from before and 4
                // from today, 2 and 1 of them frozen, this column shows 10 - 1 - 2 = 7 and the
                // next two show 4 and 3.
                case 8: g.SetItemText(r, c, QString::number(p.Position - p.TodayFrozen - p.YdFrozen)); break;
                case 9: g.SetItemText(r, c, QString::number(p.YdPosition - p.YdFrozen)); break;
                case 10: g.SetItemText(r, c, QString::number(p.TodayPosition - p.TodayFrozen)); break;
                case 11: g.SetItemText(r, c, QString::number(p.YdFrozen)); break;
                case 12: g.SetItemText(r, c, QString::number(p.TodayFrozen)); break;
                case 13: g.SetItemText(r, c, Format("%.3lf", p.AvgPrice)); break;
                case 14: g.SetItemText(r, c, Amount(p.UseMargin)); break;
                case 15: g.SetItemText(r, c, Amount(p.CloseProfit)); break;
                case 16:
                    g.SetItemText(r, c, Amount(p.PositionProfit));
                    // A profit of exactly zero takes the same colour as a loss.
                    g.SetItemFgColour(r, c, p.PositionProfit > 0 ? kRed : kGreen);
                    break;
                case 17: g.SetItemText(r, c, Format("%.3lf", p.LastPrice)); break;
                case 18: {
                    const char* name = m_pStore->GetExchangeName(exchange);
                    g.SetItemTextGbk(r, c, name != nullptr ? name : exchange);
                    break;
                }
                case 19: {
                    const CTqxInstrumentField* instrument = m_pStore->GetInstrument(p.InstrumentID);
                    CTqxDepthMarketDataField underlying{};
                    // The underlying's quote is read only if the instrument is known and names
                    // one. Without a quote a null is passed on, which makes the value of an option
                    // "-".
                    const bool quoted = instrument != nullptr && instrument->UnderlyingInstrID != nullptr &&
                                        m_pStore->ReadDepthMarketData(instrument->UnderlyingInstrID, underlying);
                    g.SetItemText(r, c, PositionIntrinsicValue(p, instrument, quoted ? &underlying : nullptr));
                    // Grid rows are reused when positions come and go, so a background left by the
                    // row's former position has to be removed before a new one may be set.
                    g.ClearItemColours(r, c);
                    if (const auto back = PositionIntrinsicBackground(instrument, std::atoi(m_pStore->TradingDay)))
                        g.SetItemBkColour(r, c, *back);
                    break;
                }
                default: break;
            }
        }
    }
}

// Shows the newest trade first: the store counts from 0 in order of arrival, so with 5 trades row
// 1 reads index 4 and row 5 reads index 0. A trade the store does not return leaves its row as it
// was.
void CAccountGridDialog::FillTrades() {
    CGridCtrl& g = *m_pGrid;
    const int count = g.GetRowCount() - 1;
    for (int r = 1; r <= count; ++r) {
        const CTqxTradeField* found = m_pStore->GetTradeAt(count - r);
        if (found == nullptr) continue;
        const CTqxTradeField t = *found;  // trades are filed once and never change
        const char* format = m_pStore->GetPriceFormat(t.InstrumentID);
        CenterRow(g, r);
        for (const auto& entry : m_Layout.left) {
            if (!entry.second) continue;
            const int c = static_cast<int>(entry.first);
            switch (entry.second->uIndex) {
                case 0: g.SetItemText(r, c, FromGbk(t.TradeID).trimmed()); break;
                case 1: g.SetItemTextGbk(r, c, t.UserID); break;
                case 2: g.SetItemTextGbk(r, c, t.InvestorID); break;
                case 3: g.SetItemTextGbk(r, c, t.InstrumentID); break;
                case 4: g.SetItemTextGbk(r, c, GetDirectionName(t.Direction)); break;
                case 5: g.SetItemTextGbk(r, c, GetOffsetFlagName(t.OffsetFlag)); break;
                // An instrument without a price format of its own is shown with four decimals.
                case 6: g.SetItemText(r, c, Format(format != nullptr && *format ? format : "%.4lf", t.Price)); break;
                case 7: g.SetItemText(r, c, QString::number(t.Volume)); break;
                case 8: g.SetItemTextGbk(r, c, t.TradeTime); break;
                case 9: g.SetItemTextGbk(r, c, t.OrderSysID); break;
                case 10: g.SetItemTextGbk(r, c, GetTradeTypeName(t.TradeType)); break;
                case 11: g.SetItemTextGbk(r, c, GetHedgeFlagName(t.HedgeFlag)); break;
                case 12: g.SetItemTextGbk(r, c, t.ClientID); break;
                case 13: {
                    const char* name = m_pStore->GetExchangeName(t.ExchangeID);
                    g.SetItemTextGbk(r, c, name != nullptr ? name : t.ExchangeID);
                    break;
                }
                default: break;
            }
        }
    }
}

// Sorts an account by the first exchange, tried in the order below, for which it has a trading
// code. Exchanges '1' to '4' and 'C' share group '0', others form a group under their own code. An
// account with codes on '2' and '7' lands in '0', because '2' is tried first; one without codes
// lands there too.
char CAccountGridDialog::FundsGroup(const char* accountID) {
    auto known = m_FundsGroups.find(accountID);
    if (known != m_FundsGroups.end()) return known->second;
    char group = '0';
    std::vector<CTqxTradingCodeField*> codes;
    for (const char* exchange : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"}) {
        m_pStore->GetAccountIDs(exchange, codes);
        const bool own = std::any_of(codes.begin(), codes.end(), [&](const CTqxTradingCodeField* c) {
            return std::strncmp(c->InvestorID, accountID, sizeof c->InvestorID) == 0;
        });
        if (!own) continue;
        group = exchange[0] < '5' || exchange[0] == 'C' ? '0' : exchange[0];
        break;
    }
    // The answer is remembered for this dialog's lifetime, including the default, so the exchanges
    // are searched once per account and not at every refresh.
    m_FundsGroups.emplace(accountID, group);
    return group;
}

// The flag changes under the grid's lock together with the layout and the rows, because
// RefreshRows reads it under that lock to choose between the two fills.
void CAccountGridDialog::SetSummary(bool summary) {
    AssertOnUiThread("CAccountGridDialog::SetSummary");
    std::lock_guard lock(m_pGrid->Lock());
    if (m_nKind != PUBLIC_TRADES || summary == m_bSummary) return;
    m_bSummary = summary;
    m_Layout.clear();
    m_pGrid->SetRowCount(1);
    if (OpenGridLayout(summary ? GRID_TRADE_SUMMARY : GRID_TRADES, m_Layout, *m_pGrid) < 0)
        LOG(ERROR) << "根据窗体标识确定列配置文件失败";
    RefreshRows(m_nTradeCount);
}

// Takes its rows from the store's running summary, in the order of the container's second index,
// and not from the trade count. The copy keeps the trade lock short; the cells are filled after it
// is released.
void CAccountGridDialog::FillTradeSummary() {
    std::vector<TTradeSummary> rows;
    {
        std::lock_guard<std::mutex> lock(m_pStore->m_TradeLock);
        for (const auto& s : m_pStore->m_TradeSummary.get<1>()) rows.push_back(*s);
    }
    CGridCtrl& g = *m_pGrid;
    const int count = static_cast<int>(rows.size());
    if (g.GetRowCount() != count + 1) g.SetRowCount(count + 1);
    // Turns a null text into an empty one before it reaches the grid.
    auto text = [](const char* s) { return s != nullptr ? s : ""; };
    for (int r = 1; r <= count; ++r) {
        const TTradeSummary& t = rows[static_cast<std::size_t>(r - 1)];
        CenterRow(g, r);
        for (const auto& entry : m_Layout.left) {
            if (!entry.second) continue;
            const int c = static_cast<int>(entry.first);
            switch (entry.second->uIndex) {
                case 0: g.SetItemTextGbk(r, c, text(t.UserID)); break;
                case 1: g.SetItemTextGbk(r, c, text(t.InvestorID)); break;
                case 2: g.SetItemTextGbk(r, c, text(t.InstrumentID)); break;
                case 3: g.SetItemTextGbk(r, c, GetDirectionName(t.Direction)); break;
                case 4: g.SetItemText(r, c, QString::number(t.OpenVolume)); break;
                case 5: g.SetItemText(r, c, QString::number(t.CloseVolume)); break;
                case 6: g.SetItemText(r, c, Format("%.3lf", t.OpenAvgPrice)); break;
                case 7: g.SetItemText(r, c, Format("%.3lf", t.CloseAvgPrice)); break;
                case 8: g.SetItemTextGbk(r, c, GetHedgeFlagName(t.HedgeFlag)); break;
                case 9: g.SetItemTextGbk(r, c, text(t.ClientID)); break;
                case 10: g.SetItemTextGbk(r, c, text(t.ExchangeName)); break;
                default: break;
            }
        }
    }
}

void CAccountGridDialog::FillFunds() {
    // Each group lists its accounts, then their totals; futures first, then gold, CME, the rest.
    std::vector<CTqxTradingAccountField> accounts;
    {
        std::lock_guard<std::recursive_mutex> lock(m_pStore->m_PositionLock);
        for (const auto& a : m_pStore->m_TradingAccounts) accounts.push_back(*a);
    }
    // The rank is the sort key of the map below: '0' comes first, then '7', then 'A'. Other groups
    // add their character code to 3, which puts them behind and keeps them apart, for example '5'
    // at 3 + 53 = 56.
    auto rank = [](char group) { return group == '0' ? 0 : group == '7' ? 1 : group == 'A' ? 2 : 3 + group; };
    std::map<int, std::vector<CTqxTradingAccountField>> groups;
    for (const CTqxTradingAccountField& a : accounts) {
        // Every refresh passes through here, so Changed tells SendFeed whether the latest one
        // brought new figures. The entry is made the first time an account is seen.
        std::shared_ptr<TSendCapital>& send = m_SendCapitals[a.AccountID];
        if (!send) send = std::make_shared<TSendCapital>();
        send->Update(&a);
        groups[rank(FundsGroup(a.AccountID))].push_back(a);
    }
    std::vector<std::pair<QString, CTqxTradingAccountField>> shown;  // empty title: an account
    for (auto& [key, members] : groups) {
        CTqxTradingAccountField total{};
        for (const CTqxTradingAccountField& a : members) {
            shown.emplace_back(QString(), a);
            // Adds up the listed figures through member pointers. A new money column must be added
            // to this list too, or it will stay zero in the totals rows.
            for (double CTqxTradingAccountField::*f :
                 {&CTqxTradingAccountField::PreBalance, &CTqxTradingAccountField::PreMargin,
                  &CTqxTradingAccountField::Deposit, &CTqxTradingAccountField::Withdraw,
                  &CTqxTradingAccountField::FrozenMargin, &CTqxTradingAccountField::FrozenCash,
                  &CTqxTradingAccountField::FrozenCommission, &CTqxTradingAccountField::CurrMargin,
                  &CTqxTradingAccountField::Commission, &CTqxTradingAccountField::CloseProfit,
                  &CTqxTradingAccountField::PositionProfit, &CTqxTradingAccountField::Balance,
                  &CTqxTradingAccountField::Available, &CTqxTradingAccountField::GetRoyalty,
                  &CTqxTradingAccountField::PutRoyalty})
                total.*f += a.*f;
        }
        shown.emplace_back(key == 0   ? QStringLiteral("期货合计")
                           : key == 1 ? QStringLiteral("黄金合计")
                           : key == 2 ? QStringLiteral("CME合计")
                                      : QStringLiteral("LME合计"),
                           total);
    }
    CGridCtrl& g = *m_pGrid;
    const int rows = static_cast<int>(shown.size());
    if (g.GetRowCount() != rows + 1) g.SetRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        const auto& [title, a] = shown[static_cast<std::size_t>(r - 1)];
        const bool totals = !title.isEmpty();
        // A totals row carries no account id, so no option market value is asked for it, and the
        // last two columns count it as 0.
        const double marketValue = totals ? 0 : m_pStore->CalcOptionMarketValue(a.AccountID);
        CenterRow(g, r);
        for (const auto& entry : m_Layout.left) {
            if (!entry.second) continue;
            const int c = static_cast<int>(entry.first);
            switch (entry.second->uIndex) {
                case 0:
                    if (totals) g.SetItemText(r, c, title);
                    else g.SetItemTextGbk(r, c, a.AccountID);
                    break;
                case 1: g.SetItemText(r, c, Amount(a.PreBalance)); break;
                case 2: g.SetItemText(r, c, Amount(a.Deposit)); break;
                case 3: g.SetItemText(r, c, Amount(a.Withdraw)); break;
                case 4: g.SetItemText(r, c, Amount(a.CurrMargin)); break;
                case 5: g.SetItemText(r, c, Amount(a.FrozenCommission)); break;
                case 6: g.SetItemText(r, c, Amount(a.FrozenMargin)); break;
                case 7: g.SetItemText(r, c, Amount(a.FrozenCash)); break;
                case 8: g.SetItemText(r, c, Amount(a.CloseProfit)); break;
                case 9: g.SetItemText(r, c, Amount(a.PositionProfit)); break;
                case 10: g.SetItemText(r, c, Amount(a.Commission)); break;
                case 11: g.SetItemText(r, c, Amount(a.Available)); break;
                case 12: g.SetItemText(r, c, Amount(a.Balance)); break;
                case 13:
                    // The risk is margin over balance in percent: 2500 on 10000 gives 25.0000. A
                    // balance closer to zero than 0.0005 shows 0, as the division would give a
                    // meaningless or infinite figure.
                    g.SetItemText(r, c, Format("%.4lf", std::fabs(a.Balance) < 5e-4 ? 0 : a.CurrMargin / a.Balance * 100));
                    break;
                case 14: g.SetItemText(r, c, Amount(a.GetRoyalty)); break;
                case 15: g.SetItemText(r, c, Amount(a.PutRoyalty)); break;
                case 16: g.SetItemText(r, c, Amount(marketValue)); break;
                case 17: g.SetItemText(r, c, Amount(marketValue + a.Balance)); break;
                default: break;
            }
        }
    }
}

// Shows the newest message first, with the same index reversal as the trade list.
void CAccountGridDialog::FillMessages() {
    CGridCtrl& g = *m_pGrid;
    int textColumn = -1;
    // Finds where the layout has put the message text, the one column aligned to the left. If it
    // is not shown, -1 remains and the whole row is centred.
    for (const auto& entry : m_Layout.left)
        if (entry.second && entry.second->uIndex == 3) textColumn = static_cast<int>(entry.first);
    const int count = g.GetRowCount() - 1;
    for (int r = 1; r <= count; ++r) {
        const TMsgInfo* found = m_pStore->GetMsgInfo(count - r);
        if (found == nullptr) continue;
        std::tm local{};
        // The reentrant variant writes into the local variable, so calls on other threads cannot
        // overwrite the result.
        localtime_r(&found->Time, &local);
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
        CenterRow(g, r, textColumn);
        for (const auto& entry : m_Layout.left) {
            if (!entry.second) continue;
            const int c = static_cast<int>(entry.first);
            switch (entry.second->uIndex) {
                case 0: g.SetItemText(r, c, QString::fromLatin1(time)); break;
                case 1: g.SetItemTextGbk(r, c, GetMsgLevelName(found->Level)); break;
                case 2: g.SetItemTextGbk(r, c, GetMsgTypeName(found->Type)); break;
                // The message text is UTF-8, while the level and type names are GBK and go through
                // the other setter.
                case 3: g.SetItemText(r, c, QString::fromUtf8(found->Text)); break;
                default: break;
            }
        }
    }
}

// Builds the texts under both locks and sends them after releasing them. The grid's lock is taken
// first, the same order as when RefreshRows fills the list; the reverse order could deadlock with
// it. Accounts whose latest refresh changed none of the compared figures are skipped.
void CAccountGridDialog::SendFeed() {
    if (!m_pFeed) return;
    std::vector<std::string> texts;
    {
        // The entries change under the grid's lock on the refresh thread.
        std::lock_guard lock(m_pGrid->Lock());
        std::lock_guard<std::recursive_mutex> positions(m_pStore->m_PositionLock);
        for (const auto& [id, send] : m_SendCapitals) {
            if (!send->Changed) continue;
            // These are bare pointers into the store's list, so the text has to be finished before
            // the position lock is released.
            std::vector<const CTqxInvestorPositionField*> own;
            for (const auto& p : m_pStore->m_Positions)
                if (std::strncmp(p->InvestorID, send->Account.AccountID, 13) == 0) own.push_back(p.get());
            texts.push_back(BuildAccountText(send->Account, own));
        }
    }
    for (const std::string& text : texts) m_pFeed->Send(text);
}

// Completes the order with what the builders leave open, the broker id and a new order reference,
// and sends it. A failed send is shown to the user and reported as false.
bool CAccountGridDialog::SendOrder(CTqxInputOrderField& order) {
    CopyFixedString<10>(order.BrokerID, m_pStore->BrokerID);
    m_pStore->GetNextOrderRef(order.OrderRef);
    // Registered before the request goes out, so the entry already exists when an answer to this
    // reference comes in.
    if (g_nErrorPrompt == 1) AddOrderErrorPrompt(order.OrderRef, order.UserID);
    if (m_pStore->ReqOrderInsert(&order) == 0) return true;
    ShowMessageBox(this, QStringLiteral("下单失败"));
    return false;
}

// Works on copies of the open positions, because the message boxes and the sends must not run
// under the store's lock. A position without a quote is reported and skipped, one with nothing to
// close is skipped silently, and a failed send does not stop the ones after it.
void CAccountGridDialog::OneKeyClose() {
    AssertOnUiThread("CAccountGridDialog::OneKeyClose");
    if (m_nKind != PUBLIC_POSITIONS) return;
    if (ShowMessageBox(this, QStringLiteral("是否执行一键平仓"), QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    std::vector<CTqxInvestorPositionField> positions;
    {
        std::lock_guard<std::recursive_mutex> lock(m_pStore->m_PositionLock);
        for (const auto& p : m_pStore->m_Positions)
            if (p->Position > 0) positions.push_back(*p);
    }
    for (const CTqxInvestorPositionField& p : positions) {
        CTqxDepthMarketDataField quote{};
        if (!m_pStore->ReadDepthMarketData(p.InstrumentID, quote)) {
            ShowMessageBox(this, QStringLiteral("下单失败: 获取合约行情失败"));
            continue;
        }
        CTqxInputOrderField order;
        if (MakeOneKeyCloseOrder(p, quote, g_nPositionPriceType, m_pStore->UserID, order)) SendOrder(order);
    }
}

// The row tells which position is meant and the store tells its present size. The two locks are
// taken one after the other, not nested.
void CAccountGridDialog::Reverse(int gridRow) {
    AssertOnUiThread("CAccountGridDialog::Reverse");
    if (m_nKind != PUBLIC_POSITIONS) return;
    CTqxInvestorPositionField p;
    {
        std::lock_guard lock(m_pGrid->Lock());
        if (gridRow < 1 || gridRow > static_cast<int>(m_RowPositions.size())) return;
        p = m_RowPositions[static_cast<std::size_t>(gridRow - 1)];
    }
    // The row's position as the store has it now.
    {
        std::lock_guard<std::recursive_mutex> lock(m_pStore->m_PositionLock);
        const CTqxInvestorPositionField* live =
            m_pStore->FindInvestorPosition(p.InvestorID, p.InstrumentID, p.ClientID, p.PosiDirection, p.HedgeFlag);
        // The position may have been closed since the row was drawn, and there is then nothing to
        // reverse.
        if (live == nullptr || live->Position <= 0) return;
        p = *live;
    }
    CTqxDepthMarketDataField quote{};
    if (!m_pStore->ReadDepthMarketData(p.InstrumentID, quote)) return;
    std::vector<CTqxInputOrderField> orders =
        MakeReverseOrders(p, quote, m_pStore->UserID, m_pStore->GetClientIDByInstrument(p.InvestorID, p.InstrumentID));
    if (orders.empty()) return;
    if (g_nSendPrompt > 0) {
        COptinoTitleDlg box(COptinoTitleDlg::KIND_ORDER, this);
        char text[160];
        // The volume shown is that of the opening order, which equals the sum of the closes before
        // it.
        std::snprintf(text, sizeof text, "反手:%s\n数量:%d\n", FromGbk(p.InstrumentID).toUtf8().constData(),
                      orders.back().VolumeTotalOriginal);
        box.SetMessageText(QString::fromUtf8(text));
        if (box.exec() != QDialog::Accepted) return;
    }
    // The closes come first, so if one of them cannot be sent the opening order is held back and
    // does not add a position on top of the old one.
    for (CTqxInputOrderField& order : orders)
        if (!SendOrder(order)) return;  // the first failure stops the rest
}

// Takes the identity of the row's position (account, instrument, client, direction and hedge flag)
// and replaces the copy with the store's present record. It returns false for a row outside the
// list or a position that is gone or empty; the output may then hold the old copy and must not be
// used.
bool CAccountGridDialog::LivePosition(int gridRow, CTqxInvestorPositionField& out) {
    {
        std::lock_guard lock(m_pGrid->Lock());
        if (gridRow < 1 || gridRow > static_cast<int>(m_RowPositions.size())) return false;
        out = m_RowPositions[static_cast<std::size_t>(gridRow - 1)];
    }
    std::lock_guard<std::recursive_mutex> lock(m_pStore->m_PositionLock);
    const CTqxInvestorPositionField* live =
        m_pStore->FindInvestorPosition(out.InvestorID, out.InstrumentID, out.ClientID, out.PosiDirection, out.HedgeFlag);
    if (live == nullptr || live->Position <= 0) return false;
    out = *live;
    return true;
}

void CAccountGridDialog::OnPositionClick(int gridRow) {
    AssertOnUiThread("CAccountGridDialog::OnPositionClick");
    CTqxInvestorPositionField p;
    if (m_nKind != PUBLIC_POSITIONS || !LivePosition(gridRow, p)) return;
    // Positions on exchanges 'A' and 'B' cannot be reversed, so the button follows the position
    // last clicked.
    if (auto* reverse = findChild<QPushButton*>(QStringLiteral("reverseButton")))
        reverse->setEnabled(p.ExchangeID != 'A' && p.ExchangeID != 'B');
    // The setting decides which click hands the position to the order entry: 1 means the single
    // click, other values the double click.
    if (g_nPositionOrderClick == 1 && orderFromPosition) orderFromPosition(p);
}

// In setting 1 the single click has already filled the order entry, as Qt reports it before the
// double click, so the double click is free to close the position at once.
void CAccountGridDialog::OnPositionDoubleClick(int gridRow) {
    AssertOnUiThread("CAccountGridDialog::OnPositionDoubleClick");
    CTqxInvestorPositionField p;
    if (m_nKind != PUBLIC_POSITIONS || !LivePosition(gridRow, p)) return;
    if (g_nPositionOrderClick == 1) {
        QuickClose(p);
    } else if (orderFromPosition) {
        orderFromPosition(p);
    }
}

// Closes one position with the same order rules as the one-key close, but asks first when send
// prompts are switched on. If there is nothing to close or no price it ends without a message.
void CAccountGridDialog::QuickClose(const CTqxInvestorPositionField& p) {
    CTqxDepthMarketDataField quote{};
    if (!m_pStore->ReadDepthMarketData(p.InstrumentID, quote)) {
        ShowMessageBox(this, QStringLiteral("获取合约行情失败"));
        return;
    }
    CTqxInputOrderField order;
    if (!MakeOneKeyCloseOrder(p, quote, g_nPositionPriceType, m_pStore->UserID, order)) return;
    if (g_nSendPrompt > 0) {
        COptinoTitleDlg box(COptinoTitleDlg::KIND_ORDER, this);
        box.SetOrderText(order.InstrumentID, order.Direction, order.CombOffsetFlag[0], order.VolumeTotalOriginal, 1,
                         "%.3lf", order.LimitPrice);
        // Everything but an explicit acceptance, closing the box included, leaves the order
        // unsent.
        if (box.exec() != QDialog::Accepted) return;
    }
    SendOrder(order);
}
