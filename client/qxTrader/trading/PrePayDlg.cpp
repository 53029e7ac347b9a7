/*
 * Lets the trader choose how a prepared order is released, by hand, on re-entry to trading or on a
 * price test, and files it with the store as a condition order. m_Exchanges, filled once from the
 * store's instruments, drives three chained combos: an exchange refills the products, a product
 * refills the contracts, and the contract sets the trigger's tick and decimals. accept() checks
 * the input, builds a new record from m_Order and the chosen condition, and hands it over. Without
 * a store the combos stay empty and accept() acts as a cancel.
 */
#include "trading/PrePayDlg.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "core/Clock.h"
#include "core/CoreGlobals.h"
#include "core/DateNumber.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "trading/UpDownCtrl.h"
#include "ui/DoubleEdit.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

// 10 to the power of the decimals of a price format ("%.2lf"); 1 for none.
int ScaleOfFormat(const std::string& format) {
    // "%.2lf" has the digit '2' after the dot, so the loop multiplies twice and returns 100.
    // "%.0lf" and digits above 6 give 1.
    const std::size_t dot = format.find("%.");
    if (dot == std::string::npos || dot + 2 >= format.size()) return 1;
    const char digit = format[dot + 2];
    if (digit < '1' || digit > '6') return 1;
    int scale = 1;
    for (char d = '1'; d <= digit; ++d) scale *= 10;
    return scale;
}

// The format must take exactly one double, since it goes straight to snprintf. Longer results are
// cut to 63 characters.
QString Format(const std::string& format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format.empty() ? "%.2lf" : format.c_str(), value);
    return QString::fromLatin1(text);
}

}  // namespace

// m_CompareFormat copies m_OrderFormat, so it has to be declared after it in the class. The
// order's own tick and format serve the trigger until OnCompareChanged finds a contract.
// OnKindClicked runs last to bring the condition controls in line with the checked radio button.
CPrePayDlg::CPrePayDlg(const TConditionOrder& order, double priceTick, const char* priceFormat,
                       CSystemData* store, QWidget* parent)
    : QDialog(parent),
      m_pStore(store),
      m_Order(order),
      m_OrderFormat(priceFormat != nullptr ? priceFormat : "%.2lf"),
      m_dCompareTick(priceTick),
      m_CompareFormat(m_OrderFormat) {
    AssertOnUiThread("CPrePayDlg");
    setModal(true);
    setWindowTitle(QStringLiteral("设置触发条件"));
    BuildControls();
    FillExchanges();
    OnKindClicked();
}

void CPrePayDlg::BuildControls() {
    const auto named = [](QWidget* w, const char* name) { w->setObjectName(QString::fromLatin1(name)); };
    m_pManual = new QRadioButton(QStringLiteral("预埋(本地), 手动触发"), this);
    m_pAuto = new QRadioButton(QStringLiteral("预埋(本地), 当重新进入交易状态时"), this);
    m_pPrice = new QRadioButton(QStringLiteral("条件(本地), 当行情满足以下条件时"), this);
    named(m_pManual, "radio1041");
    named(m_pAuto, "radio1042");
    named(m_pPrice, "radio1043");
    m_pManual->setChecked(true);
    // The chosen kind stands out in yellow.
    setStyleSheet(QStringLiteral("QRadioButton:checked { background-color: rgb(255,255,0); }"));

    m_pExchange = new QComboBox(this);
    m_pProduct = new QComboBox(this);
    m_pCompare = new QComboBox(this);
    m_pSource = new QComboBox(this);
    m_pComparison = new QComboBox(this);
    named(m_pExchange, "combo1200");
    named(m_pProduct, "combo1050");
    named(m_pCompare, "combo1071");
    named(m_pSource, "combo1045");
    named(m_pComparison, "combo1046");
    m_pCompare->setMinimumContentsLength(12);
    // accept() stores the row numbers of these two combos as PriceSource and Comparison, so
    // reordering the entries changes what a filed order means: "<" is row 2.
    m_pSource->addItems({QStringLiteral("最新价"), QStringLiteral("买一价"), QStringLiteral("卖一价")});
    m_pComparison->addItems({QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<"),
                             QStringLiteral("<=")});
    m_pSource->setCurrentIndex(0);
    m_pComparison->setCurrentIndex(0);
    m_pTrigger = new CDoubleEdit(this);
    named(m_pTrigger, "edit1047");
    m_pTrigger->setText(Format(m_OrderFormat, m_Order.Price).left(23));
    m_pTrigger->setMinimumWidth(90);
    m_pSpin = new CUpDownCtrl(this);
    named(m_pSpin, "spin1048");
    m_pAt = new QLabel(QStringLiteral("时"), this);

    m_pSummary = new QLabel(SummaryText(), this);
    named(m_pSummary, "static1044");
    m_pSummary->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("黑体"));
    font.setPointSize(12);
    m_pSummary->setFont(font);

    m_pOk = new QPushButton(QStringLiteral("确定"), this);
    m_pClose = new QPushButton(QStringLiteral("关闭"), this);
    m_pOk->setDefault(true);

    auto* condition = new QGridLayout;
    condition->setContentsMargins(24, 0, 0, 0);
    condition->addWidget(m_pExchange, 0, 0);
    condition->addWidget(m_pProduct, 0, 1);
    condition->addWidget(m_pCompare, 0, 2);
    auto* test = new QHBoxLayout;
    test->addWidget(m_pSource);
    test->addWidget(m_pComparison);
    test->addWidget(m_pTrigger, 1);
    test->addWidget(m_pSpin);
    test->addWidget(m_pAt);
    condition->addLayout(test, 1, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pSummary);
    layout->addSpacing(6);
    layout->addWidget(m_pManual);
    layout->addWidget(m_pAuto);
    layout->addWidget(m_pPrice);
    layout->addLayout(condition);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    // One handler serves all three, because it looks at the state of m_pPrice and not at the
    // sender.
    for (QRadioButton* radio : {m_pManual, m_pAuto, m_pPrice})
        connect(radio, &QRadioButton::clicked, this, &CPrePayDlg::OnKindClicked);
    // activated fires for the user's choices but not for setCurrentIndex, so code that selects a
    // row must call the handler itself, as FillExchanges does.
    connect(m_pExchange, qOverload<int>(&QComboBox::activated), this, &CPrePayDlg::OnExchangeChanged);
    connect(m_pProduct, qOverload<int>(&QComboBox::activated), this, &CPrePayDlg::OnProductChanged);
    // currentIndexChanged also fires on changes made by code, so refilling the contracts updates
    // the tick and the format without an explicit call.
    connect(m_pCompare, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int) { OnCompareChanged(); });
    connect(m_pSpin, &CUpDownCtrl::DeltaPos, this, &CPrePayDlg::OnSpin);
    connect(m_pOk, &QPushButton::clicked, this, &CPrePayDlg::accept);
    connect(m_pClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Direction '0', offset '3' and volume 2 end the text with " 买平今 2 手". An offset flag outside the
// three adds nothing. arg() applies to the last literal alone, so a percent sign in the instrument
// id is left as it is.
QString CPrePayDlg::SummaryText() const {
    QString text = FromGbk(m_Order.InstrumentID) + QStringLiteral(" 按价格 ") +
                   Format(m_OrderFormat, m_Order.Price).left(23);
    text += m_Order.Direction == '0'   ? QStringLiteral(" 买")
            : m_Order.Direction == '1' ? QStringLiteral(" 卖")
                                       : QStringLiteral(" ");
    if (m_Order.OffsetFlag == '0')
        text += QStringLiteral("开仓");
    else if (m_Order.OffsetFlag == '1')
        text += QStringLiteral("平仓");
    else if (m_Order.OffsetFlag == '3')
        text += QStringLiteral("平今");
    return text + QStringLiteral(" %1 手").arg(m_Order.Volume);
}

void CPrePayDlg::FillExchanges() {
    if (m_pStore == nullptr) return;
    {
        // The lock covers the scan of the instrument list. The codes and ids are copied into
        // m_Exchanges here, so filling the combos later needs no access to that list.
        std::shared_lock<std::shared_mutex> lock(m_pStore->m_RefLock);
        for (const auto& instrument : m_pStore->m_Instruments) {
            // strnlen stops at 8 bytes, so a code that fills the field without a terminator is
            // still read correctly.
            const std::string code(instrument->ExchangeID, strnlen(instrument->ExchangeID, 8));
            // A linear search keeps the exchanges in the order they are first met. The combo below
            // is filled in that order, which lets its row number serve as the index into
            // m_Exchanges.
            auto exchange = m_Exchanges.begin();
            while (exchange != m_Exchanges.end() && exchange->Code != code) ++exchange;
            if (exchange == m_Exchanges.end()) {
                m_Exchanges.push_back({code, {}});
                // push_back may move the vector's storage, so the iterator is taken anew.
                exchange = m_Exchanges.end() - 1;
            }
            const char* id =
                instrument->DisplayID != nullptr ? instrument->DisplayID : instrument->InstrumentID;
            exchange->Products[instrument->ProductID].insert(id);
        }
    }
    for (const TExchange& exchange : m_Exchanges) {
        const char* name = m_pStore->GetExchangeName(exchange.Code.c_str());
        m_pExchange->addItem(name != nullptr && name[0] != '\0' ? FromGbk(name)
                                                                : QStringLiteral("未知"));
    }
    // The order's own instrument is the first choice.
    const CTqxInstrumentField* own = m_pStore->GetInstrument(m_Order.InstrumentID);
    // Row 0 stays the choice when no code matches. The comparison uses the first character of the
    // order's exchange, so a longer code cannot match.
    int index = 0;
    for (std::size_t i = 0; i < m_Exchanges.size(); ++i) {
        if (m_Exchanges[i].Code == std::string(1, m_Order.ExchangeID[0])) index = static_cast<int>(i);
    }
    if (m_Exchanges.empty()) return;
    m_pExchange->setCurrentIndex(index);
    // Called by hand because setCurrentIndex does not raise activated. Exchange, product and
    // contract must be chosen in this order, since each step refills the next combo and would
    // discard an earlier choice in it.
    OnExchangeChanged(index);
    if (own != nullptr) {
        const int product = m_pProduct->findText(FromGbk(own->ProductID));
        if (product >= 0) {
            m_pProduct->setCurrentIndex(product);
            OnProductChanged(product);
        }
    }
    // An instrument missing from the list leaves the first contract of the chosen product
    // selected.
    const int compare = m_pCompare->findText(FromGbk(m_Order.InstrumentID));
    if (compare >= 0) m_pCompare->setCurrentIndex(compare);
}

void CPrePayDlg::OnExchangeChanged(int index) {
    m_pProduct->clear();
    if (index < 0 || index >= static_cast<int>(m_Exchanges.size())) return;
    // Maps keep the products and instruments sorted.
    for (const auto& product : m_Exchanges[index].Products)
        m_pProduct->addItem(FromGbk(product.first));
    m_pProduct->setCurrentIndex(0);
    // Selecting the first product here refills the contracts too; otherwise they would still
    // belong to the previous exchange.
    OnProductChanged(0);
}

void CPrePayDlg::OnProductChanged(int index) {
    const int exchange = m_pExchange->currentIndex();
    // Cleared before the checks, so a failed lookup leaves no contract, and accept() refuses an
    // empty one for a price condition.
    m_pCompare->clear();
    if (exchange < 0 || exchange >= static_cast<int>(m_Exchanges.size()) || index < 0) return;
    // The map keys are GBK while the combo shows converted text, so the text is converted back
    // before the lookup.
    const auto found = m_Exchanges[exchange].Products.find(ToGbk(m_pProduct->itemText(index)));
    if (found == m_Exchanges[exchange].Products.end()) return;
    for (const std::string& id : found->second) m_pCompare->addItem(FromGbk(id));
    m_pCompare->setCurrentIndex(0);
}

void CPrePayDlg::OnCompareChanged() {
    // The trigger is the compare instrument's price: its tick steps it, its decimals show it.
    if (m_pStore == nullptr) return;
    const std::string id = ToGbk(m_pCompare->currentText());
    const CTqxInstrumentField* instrument = m_pStore->GetInstrument(id.c_str());
    // An unknown contract, or the empty text while the combo is being refilled, keeps the previous
    // tick and format. The trigger text itself is not touched; the next spin step reformats it.
    if (instrument == nullptr) return;
    m_dCompareTick = instrument->PriceTick;
    m_CompareFormat = m_pStore->GetPriceFormat(id.c_str());
}

// Disabled controls keep their contents, so switching to another kind and back loses nothing.
// accept() reads them for the price kind alone.
void CPrePayDlg::OnKindClicked() {
    const bool condition = m_pPrice->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_pExchange, m_pProduct, m_pCompare, m_pSource,
                                                      m_pComparison, m_pTrigger, m_pSpin, m_pAt})
        w->setEnabled(condition);
}

QString CPrePayDlg::FormatTrigger(double value) const { return Format(m_CompareFormat, value); }

// Delta 1 lowers the trigger and -1 raises it: with a tick of 0.2, a text of 10.0 becomes 9.8 on
// delta 1. Text that is no number counts as 0, and the result stops at 0, a value accept() refuses
// for a price condition.
void CPrePayDlg::OnSpin(int delta) {
    if (delta != 1 && delta != -1) return;
    bool ok = false;
    double trigger = m_pTrigger->text().trimmed().toDouble(&ok);
    if (!ok) trigger = 0;
    trigger += delta == 1 ? -m_dCompareTick : m_dCompareTick;
    if (trigger < 0) trigger = 0;
    m_pTrigger->setText(FormatTrigger(trigger));
}

void CPrePayDlg::ShowBox(const QString& text) { ShowMessageBox(this, text); }

// Each failed check returns after its message without calling QDialog::accept, so the dialog stays
// open and nothing is filed.
void CPrePayDlg::accept() {
    if (m_pStore == nullptr) return QDialog::reject();
    auto order = std::make_shared<TConditionOrder>();
    if (m_pPrice->isChecked()) {
        const std::string compare = ToGbk(m_pCompare->currentText());
        if (compare.empty() || m_pStore->GetInstrument(compare.c_str()) == nullptr)
            return ShowBox(QStringLiteral("所选比价合约不存在！"));
        bool ok = false;
        // The test below is written as !(trigger > 0), not trigger <= 0, so that NaN is refused as
        // well: it compares false with everything.
        const double trigger = m_pTrigger->text().trimmed().toDouble(&ok);
        // An empty trigger would read as 0, and "> 0" fires at once.
        if (!ok || !(trigger > 0)) return ShowBox(QStringLiteral("触发价格必须是大于0的数字！"));
        order->OrderType = CONDITION_PRICE;
        CopyFixedString<sizeof order->CompareInstrumentID - 1>(order->CompareInstrumentID,
                                                               compare.c_str());
        order->PriceSource = m_pSource->currentIndex();
        order->Comparison = m_pComparison->currentIndex();
        // The scale comes from the compare contract's format, not the order's, and has to be set
        // before the next line uses it. "%.2lf" gives 100.
        order->PriceScale = ScaleOfFormat(m_pStore->GetPriceFormat(compare.c_str()));
        order->TriggerPrice = RoundScaled(order->PriceScale, trigger);
    } else {
        // A parked order has no price test, so its source, comparison and trigger price are left
        // as constructed, and the compare instrument is the order's own.
        order->OrderType = m_pManual->isChecked() ? CONDITION_PARKED_MANUAL : CONDITION_PARKED_AUTO;
        CopyFixedString<sizeof order->CompareInstrumentID - 1>(order->CompareInstrumentID,
                                                               m_Order.InstrumentID);
    }
    // Taken after the checks, so refused input uses up no number. fetch_add returns the value
    // before the increment in one atomic step, so concurrent callers get different numbers.
    order->OrderID = g_nNextConditionOrderID.fetch_add(1);
    order->OrderStatus = CONDITION_STATUS_WAITING;
    // Source and target are the same struct type, so copying the full size of the field also
    // brings its terminator.
    std::memcpy(order->AccountID, m_Order.AccountID, sizeof order->AccountID);
    std::memcpy(order->InstrumentID, m_Order.InstrumentID, sizeof order->InstrumentID);
    order->Direction = m_Order.Direction;
    order->OffsetFlag = m_Order.OffsetFlag;
    order->HedgeFlag = m_Order.HedgeFlag;
    order->Price = m_Order.Price;
    order->Volume = m_Order.Volume;
    std::memcpy(order->ExchangeID, m_Order.ExchangeID, sizeof order->ExchangeID);
    GetClock().PrintTimeOfDay(order->TrigTime);
    // The raw pointer has to be read before the move below empties the shared pointer. It owns
    // nothing and is valid only while the record is kept alive elsewhere.
    m_pFiled = order.get();
    m_pStore->AddConditionOrder(std::move(order));
    QDialog::accept();
}

// exec() blocks in its own event loop until the dialog closes. Its result is dropped: a confirmed
// order reaches the store inside accept(), and the caller's order is left unchanged.
void RunPrePayDlg(const TConditionOrder& order, double priceTick, const char* priceFormat,
                  QWidget* parent) {
    CPrePayDlg dialog(order, priceTick, priceFormat, g_pSystemData, parent);
    dialog.exec();
}
