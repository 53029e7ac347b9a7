/*
 * Lays out the order entry pane and turns its controls into order requests, condition order drafts
 * and hot key orders. An instrument arrives by typing, by a ladder click or through SetInstrument
 * and LoadPosition, and each way ends in SetCurrentInstrument, which also tells the quote side
 * what to let through. OnMarketData copies a matching quote under m_QuoteLock and posts
 * ApplyQuote, which updates price, last price and ladder on the UI thread, where the controls
 * belong. OnInitialUpdate has to follow construction: it fills the accounts, starts the quotes and
 * loads the settings.
 */
#include "trading/OrderPaneDialog.h"

#include <glog/logging.h>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/CoreGlobals.h"
#include "core/FixedString.h"
#include "boards/MultyLevelView.h"
#include "core/SystemData.h"
#include "settings/ColorFont.h"
#include "settings/DefaultVolume.h"
#include "settings/Options.h"
#include "trading/HotKeySettings.h"
#include "trading/OptinoTitleDlg.h"
#include "trading/OrderTypeTable.h"
#include "trading/PriceEdit.h"
#include "trading/UpDownCtrl.h"
#include "trading/VolumeEdit.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

// The pane is placed by fixed coordinates: labels start at x 6, fields at x 62, so a label is 62 -
// 6 - 2 = 54 pixels wide. The vertical shifts in ApplyOrderTypeOption and SetExternalMarketLayout
// are worked out from the y values in BuildControls and must change with them.
constexpr int kLabelX = 6;
constexpr int kFieldX = 62;
constexpr int kRowHeight = 22;
constexpr int kCheckHeight = 18;

// The padlock of the volume lock, drawn here: shackle open or closed over the body.
QIcon PadlockIcon(bool closed) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 90), 2));
    painter.setBrush(Qt::NoBrush);
    if (closed)
        painter.drawArc(QRect(4, 1, 8, 10), 0, 180 * 16);
    else
        painter.drawArc(QRect(7, 0, 8, 10), 0, 180 * 16);
    // Qt counts arc angles in sixteenths of a degree, so 180 * 16 above is the upper half circle.
    // These two lines lengthen its legs to y 8, and the body, drawn last from y 7, covers their
    // ends.
    painter.drawLine(closed ? 4 : 7, 6, closed ? 4 : 7, 8);
    painter.drawLine(12, 6, 12, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(closed ? QColor(200, 150, 30) : QColor(150, 150, 150));
    painter.drawRoundedRect(QRect(2, 7, 12, 8), 2, 2);
    return QIcon(pixmap);
}

// The colour value holds red in its lowest byte, then green, then blue: 0x008000 gives green 128
// with red and blue 0. QColor's own integer form has red and blue the other way round, hence the
// unpacking by hand.
QColor ColorOf(unsigned colorRef) {
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

// The text read as a decimal number; 0 for a text that is not one.
double ReadDecimal(const QString& text) {
    // The whole text has to parse: "12.5x" gives 0, not 12.5. Callers need no separate error path,
    // because IsOrderPrice turns down 0 just as it does a price that is too small.
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

// Same rule as ReadDecimal: an empty text, trailing letters or a number too large for an int all
// read as 0, which the order checks refuse as a volume.
int ReadInteger(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// A limit price the order checks accept: above 1e-6.
bool IsOrderPrice(double price) { return price > 1e-6; }

// The first entry that begins with the trimmed text; -1 for none or an empty text.
int FindEntryBeginning(const QComboBox* combo, const QString& text) {
    const QString typed = text.trimmed();
    // The empty test keeps "" from matching entry 0, since every string starts with the empty one.
    for (int i = 0; i < combo->count() && !typed.isEmpty(); ++i) {
        if (combo->itemText(i).startsWith(typed)) return i;
    }
    return -1;
}

// Blocks in a nested event loop until answered, so quotes go on being applied to the pane
// meanwhile. Callers go ahead on Yes alone.
QMessageBox::StandardButton AskYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

COrderPaneDialog::COrderPaneDialog(QWidget* parent) : QWidget(parent) {
    AssertOnUiThread("COrderPaneDialog");
    BuildControls();
}

COrderPaneDialog::~COrderPaneDialog() {
    // No quote may reach the pane while its controls are destroyed.
    Stop();
    // The pane's address is the key its holding was registered under in SetCurrentInstrument, so
    // the entry has to go before that address is freed. The store may already be gone at this
    // point.
    if (g_pSystemData != nullptr) g_pSystemData->ReleaseQuoteHolding(this);
}

// Creates the controls first and connects them at the end, so no handler can run while a control
// it uses is still missing. The widgets are children of the pane, which deletes them.
void COrderPaneDialog::BuildControls() {
    setObjectName(QStringLiteral("orderPane"));
    auto label = [this](const QString& text, int y, int width = kFieldX - kLabelX - 2) {
        auto* l = new QLabel(text, this);
        l->setGeometry(kLabelX, y, width, kRowHeight);
        return l;
    };
    auto named = [](QWidget* w, const char* name) { w->setObjectName(QString::fromLatin1(name)); };

    label(QStringLiteral("账号"), 6);
    // Drop-down combos: the trader may type into them, which selects, never adds.
    auto combo = [this, &named](int y, const char* name) {
        auto* c = new QComboBox(this);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setGeometry(kFieldX, y, 140, kRowHeight);
        named(c, name);
        return c;
    };
    m_pAccount = combo(6, "account");

    label(QStringLiteral("合约"), 30);
    m_pInstrument = new QLineEdit(this);
    m_pInstrument->setGeometry(kFieldX, 30, 140, kRowHeight);
    // The same limit as the copy in SetCurrentInstrument, so a typed ID is not cut there.
    m_pInstrument->setMaxLength(static_cast<int>(kDisplayIDLength));
    named(m_pInstrument, "instrument");

    label(QStringLiteral("买卖"), 54);
    m_pBuy = new QRadioButton(QStringLiteral("买入"), this);
    m_pSell = new QRadioButton(QStringLiteral("卖出"), this);
    m_pBuy->setGeometry(kFieldX, 54, 64, kRowHeight);
    m_pSell->setGeometry(kFieldX + 70, 54, 64, kRowHeight);
    named(m_pBuy, "buy");
    named(m_pSell, "sell");

    m_pOffsetLabel = label(QStringLiteral("开平"), 78);
    m_pOpen = new QRadioButton(QStringLiteral("开仓"), this);
    m_pCloseToday = new QRadioButton(QStringLiteral("平今"), this);
    m_pClose = new QRadioButton(QStringLiteral("平仓"), this);
    m_pOpen->setGeometry(kFieldX, 78, 52, kRowHeight);
    m_pCloseToday->setGeometry(kFieldX + 52, 78, 52, kRowHeight);
    m_pClose->setGeometry(kFieldX + 104, 78, 52, kRowHeight);
    named(m_pOpen, "open");
    named(m_pCloseToday, "closeToday");
    named(m_pClose, "close");

    m_pArbitrage = new QCheckBox(QStringLiteral("套利"), this);
    m_pHedge = new QCheckBox(QStringLiteral("保值"), this);
    m_pArbitrage->setGeometry(kFieldX, 102, 64, kCheckHeight);
    m_pHedge->setGeometry(kFieldX + 70, 102, 64, kCheckHeight);
    named(m_pArbitrage, "arbitrage");
    named(m_pHedge, "hedge");

    m_pVolumeLabel = label(QStringLiteral("手数"), 134);
    m_pVolume = new CVolumeEdit(this, this);
    m_pVolume->setGeometry(kFieldX, 134, 84, kRowHeight);
    // The validator bars signs and letters from typing but lets an empty text through, which
    // Volume() reads as 0. It does not check setText, so code that sets the volume has to keep the
    // range itself.
    m_pVolume->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pVolume));
    named(m_pVolume, "volume");
    m_pVolumeSpin = new CUpDownCtrl(this);
    m_pVolumeSpin->setGeometry(kFieldX + 85, 134, 16, kRowHeight);
    named(m_pVolumeSpin, "volumeSpin");
    m_pVolumeLock = new QToolButton(this);
    m_pVolumeLock->setAutoRaise(true);
    m_pVolumeLock->setGeometry(kFieldX + 106, 134, kRowHeight, kRowHeight);
    m_pVolumeLock->setToolTip(QStringLiteral("锁定手数"));
    named(m_pVolumeLock, "volumeLock");

    m_pOrderTypeLabel = label(QStringLiteral("定单类型"), 162);
    m_pOrderType = combo(162, "orderType");
    m_pOrderAttrLabel = label(QStringLiteral("定单属性"), 188);
    m_pOrderAttr = combo(188, "orderAttr");

    m_pPriceMode = new QPushButton(QStringLiteral("指定价"), this);
    m_pPriceMode->setGeometry(kLabelX, 222, kFieldX - kLabelX - 2, kRowHeight);
    m_pPriceMode->setAutoDefault(false);
    named(m_pPriceMode, "priceMode");
    m_pPrice = new CPriceEdit(this, this);
    m_pPrice->setGeometry(kFieldX, 222, 120, kRowHeight);
    named(m_pPrice, "price");
    m_pPriceSpin = new CUpDownCtrl(this);
    m_pPriceSpin->setGeometry(kFieldX + 121, 222, 16, kRowHeight);
    named(m_pPriceSpin, "priceSpin");
    m_pLastPrice = new QLabel(this);
    m_pLastPrice->setGeometry(kFieldX, 246, 140, kRowHeight);
    named(m_pLastPrice, "lastPrice");

    m_pSend = new QPushButton(QStringLiteral("下单"), this);
    m_pSend->setGeometry(kLabelX, 272, 96, 28);
    m_pSend->setDefault(true);
    named(m_pSend, "send");
    m_pCondition = new QPushButton(QStringLiteral("预埋/条件"), this);
    m_pCondition->setGeometry(kLabelX + 104, 272, 96, 28);
    m_pCondition->setAutoDefault(false);
    named(m_pCondition, "condition");

    // Where the depth ladder is placed.
    m_pLadderArea = new QGroupBox(this);
    // The ladder draws ten levels in 230 pixels.
    m_pLadderArea->setGeometry(2, 306, 218, 232);
    named(m_pLadderArea, "ladderArea");
    m_pLadder = new CMultyLevelView(this);
    m_pLadder->setGeometry(m_pLadderArea->geometry());
    named(m_pLadder, "ladder");
    // Puts -1 into every level, so the ladder starts out empty and a click on it before the first
    // quote is ignored.
    ClearLadder();
    connect(m_pLadder, &CMultyLevelView::RowSelected, this, &COrderPaneDialog::OnLadderRowClicked);

    setMinimumSize(222, 542);

    // Checked sides and offsets stand out in their colours, in black whatever the look.
    setStyleSheet(QStringLiteral(
        "QRadioButton#buy:checked { background-color: rgb(255,100,100); color: black; }"
        "QRadioButton#sell:checked { background-color: rgb(100,100,252); color: black; }"
        "QRadioButton#open:checked, QRadioButton#closeToday:checked, QRadioButton#close:checked"
        " { background-color: rgb(255,255,0); color: black; }"));

    // The radios of a row are unchecked by the pane as well, so each row is kept by hand.
    for (QRadioButton* r : {m_pBuy, m_pSell, m_pOpen, m_pCloseToday, m_pClose})
        r->setAutoExclusive(false);
    // Without auto-exclusion a click on a radio that is already checked would uncheck it. The
    // handlers therefore set the clicked one again and clear its partner, which leaves a side
    // chosen after any click.
    connect(m_pBuy, &QRadioButton::clicked, this, [this] {
        m_pBuy->setChecked(true);
        m_pSell->setChecked(false);
        OnSideClicked();
    });
    connect(m_pSell, &QRadioButton::clicked, this, [this] {
        m_pSell->setChecked(true);
        m_pBuy->setChecked(false);
        OnSideClicked();
    });
    connect(m_pOpen, &QRadioButton::clicked, this, [this] { SetOffsetChecks(true, false, false); });
    connect(m_pCloseToday, &QRadioButton::clicked, this,
            [this] { SetOffsetChecks(false, true, false); });
    connect(m_pClose, &QRadioButton::clicked, this,
            [this] { SetOffsetChecks(false, false, true); });
    // At most one hedge choice.
    connect(m_pArbitrage, &QCheckBox::clicked, this, [this](bool on) {
        // setChecked does not emit clicked, so clearing the other box does not come back through
        // its handler.
        if (on) m_pHedge->setChecked(false);
    });
    connect(m_pHedge, &QCheckBox::clicked, this, [this](bool on) {
        if (on) m_pArbitrage->setChecked(false);
    });

    // textChanged also fires for setText, so SetInstrument and LoadPosition reach
    // OnInstrumentChanged through this connection whenever they change the text.
    connect(m_pInstrument, &QLineEdit::textChanged, this, [this] { OnInstrumentChanged(); });
    m_pInstrument->installEventFilter(this);
    // activated comes from the trader's choice alone. Code that changes the index and wants the
    // new account passed on has to call OnAccountSelected itself, as SelectAccount and
    // LoadPosition do.
    connect(m_pAccount, qOverload<int>(&QComboBox::activated), this,
            [this] { OnAccountSelected(); });
    connect(m_pOrderType, qOverload<int>(&QComboBox::activated), this,
            &COrderPaneDialog::OnOrderTypeSelected);
    // textEdited is not emitted for setEditText, so the handler can complete the typed text
    // without calling itself again.
    connect(m_pOrderType->lineEdit(), &QLineEdit::textEdited, this,
            &COrderPaneDialog::OnOrderTypeEdited);
    connect(m_pOrderAttr, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index >= 0) m_nOrderAttrIndex = index;
    });
    connect(m_pOrderAttr->lineEdit(), &QLineEdit::textEdited, this,
            &COrderPaneDialog::OnOrderAttrEdited);
    connect(m_pVolumeSpin, &CUpDownCtrl::DeltaPos, this, &COrderPaneDialog::OnVolumeSpin);
    connect(m_pPriceSpin, &CUpDownCtrl::DeltaPos, this, &COrderPaneDialog::OnPriceSpin);
    connect(m_pPriceMode, &QPushButton::clicked, this, &COrderPaneDialog::TogglePriceMode);
    connect(m_pVolumeLock, &QToolButton::clicked, this, &COrderPaneDialog::ToggleVolumeLock);
    connect(m_pSend, &QPushButton::clicked, this, &COrderPaneDialog::NewOrder);
    connect(m_pCondition, &QPushButton::clicked, this, &COrderPaneDialog::OnConditionOrder);
}

// --- Start-up --------------------------------------------------------------------------------

void COrderPaneDialog::OnInitialUpdate() {
    // Runs once the pane is built. The order counts: LoadOrderPaneCfg has to come before
    // ApplyOrderTypeOption, which reads g_OrderPaneCfg, and the order type combo needs its first
    // entry before FillOrderTypes adds the others behind it.
    AssertOnUiThread("COrderPaneDialog::OnInitialUpdate");
    QFont font(QStringLiteral("黑体"));
    font.setPointSizeF(12.9);
    font.setWeight(QFont::ExtraLight);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pPrice, m_pInstrument, m_pVolume})
        w->setFont(font);
    m_pVolume->setText(QStringLiteral("1"));

    m_bVolumeLocked = false;
    m_pVolumeLock->setIcon(PadlockIcon(false));
    FillAccounts();

    // A failed start is logged and the pane stays usable; prices can still be typed or read from
    // the store's last quotes.
    if (Start() != 0) LOG(ERROR) << "订阅行情失败";

    LoadOrderPaneCfg();
    LoadMarketCfg();
    m_pLadder->OnInitialUpdate();

    // Matches the layout BuildControls made, with both combos visible. ApplyOrderTypeOption moves
    // controls only on a change from this value, so a wrong start value would shift the lower rows
    // or leave them unshifted.
    m_bOrderTypeHidden = false;
    ApplyOrderTypeOption(static_cast<char>(g_OrderPaneCfg.hideOrderType));
    m_pOrderType->clear();
    m_pOrderType->addItem(QString::fromUtf8(kOrderTypeTexts[0]));
    // FillOrderTypes returns early when the row is the one already filled. A number that differs
    // from the looked-up row makes the first call go through.
    m_nOrderTypeRow = 255;
    FillOrderTypes(0);

    if (const TColorFont* colors = GetColorFont()) {
        m_nUpColor = colors->upColor;
        m_nDownColor = colors->downColor;
    } else {
        m_nUpColor = MakeRgb(255, 0, 0);
        m_nDownColor = MakeRgb(0, 128, 0);
    }
    if (g_pSystemData != nullptr) LoadDefaultOrderVolume(g_pSystemData->UserID);
    LoadHotKeySettings();
}

int COrderPaneDialog::FillAccounts() {
    AssertOnUiThread("COrderPaneDialog::FillAccounts");
    if (m_pAccount == nullptr) return -1;
    m_pAccount->clear();
    if (g_pSystemData == nullptr) return 0;
    std::set<std::string> accounts;  // sorted, each once
    {
        // The IDs are copied into the set under the shared lock and the combo is filled after its
        // release, so the store is not held while widgets update. One account can have several
        // trading codes; the set reduces them to one entry.
        std::shared_lock<std::shared_mutex> lock(g_pSystemData->m_RefLock);
        for (const auto& code : g_pSystemData->m_TradingCodes) accounts.insert(code->InvestorID);
    }
    for (const std::string& account : accounts) m_pAccount->addItem(FromGbk(account));
    m_pAccount->setCurrentIndex(m_pAccount->count() > 0 ? 0 : -1);
    return 0;
}

// Refills the list with the accounts that have a trading code on this exchange. The former
// selection is lost with clear(), so callers save the account first or select one afterwards.
void COrderPaneDialog::FillAccountsOf(char exchange) {
    m_pAccount->clear();
    if (g_pSystemData == nullptr) return;
    const char code[2] = {exchange, '\0'};
    std::vector<CTqxTradingCodeField*> codes;
    g_pSystemData->GetAccountIDs(code, codes);
    std::set<std::string> accounts;
    for (const CTqxTradingCodeField* c : codes) accounts.insert(c->InvestorID);
    for (const std::string& account : accounts) m_pAccount->addItem(FromGbk(account));
}

// Keeps the account when the refilled list still has it. Otherwise the first account is taken and
// reported through OnAccountSelected, because the selection is then no longer the one the caller
// asked for; with an empty list the index is -1.
void COrderPaneDialog::SelectAccount(const QString& account) {
    const int found = m_pAccount->findText(account, Qt::MatchExactly);
    if (found >= 0) {
        m_pAccount->setCurrentIndex(found);
        return;
    }
    m_pAccount->setCurrentIndex(m_pAccount->count() > 0 ? 0 : -1);
    OnAccountSelected();
}

void COrderPaneDialog::OnAccountSelected() {
    if (g_pSystemData == nullptr || !m_Hooks.selectTradingCode) return;
    const char code[2] = {m_cExchange, '\0'};
    // The combo holds Unicode text and the store GBK bytes, so the text is converted before the
    // comparison.
    const std::string account = ToGbk(m_pAccount->currentText().trimmed());
    std::vector<CTqxTradingCodeField*> codes;
    g_pSystemData->GetAccountIDs(code, codes);
    for (const CTqxTradingCodeField* c : codes) {
        // Passes on the first trading code of the account on the current exchange. Without a match
        // the hook is not called and the earlier selection stands.
        if (account == c->InvestorID) {
            m_Hooks.selectTradingCode(c);
            return;
        }
    }
}

// --- Instrument ------------------------------------------------------------------------------

void COrderPaneDialog::SetCurrentInstrument(const char* displayID) {
    // Null or an empty ID means no instrument. m_szInstrument is the UI thread's own and is read
    // there without a lock; OnMarketData must use the second copy, m_szQuoteInstrument, under
    // m_QuoteLock. Change both together, through this method, or quotes are filtered by the wrong
    // name.
    CopyFixedString<kDisplayIDLength>(m_szInstrument, displayID != nullptr ? displayID : "");
    {
        std::lock_guard<std::mutex> lock(m_QuoteLock);
        std::memcpy(m_szQuoteInstrument, m_szInstrument, sizeof m_szQuoteInstrument);
    }
    // The pane holds the quotes of the instrument it shows, whichever window gave it.
    if (g_pSystemData != nullptr) {
        // The list replaces the pane's former holding. With no instrument it is empty, which gives
        // the holding up.
        std::vector<std::string> held;
        if (m_szInstrument[0] != '\0') held.emplace_back(m_szInstrument);
        g_pSystemData->SetQuoteHolding(this, held);
    }
}

void COrderPaneDialog::TakeInstrument(const CTqxInstrumentField& instrument) {
    m_dPriceTick = instrument.PriceTick;
    // The pointer is kept, not the text, so the instrument's format string has to stay alive while
    // the pane shows its prices. FormatPrice passes the format a single double, so it must take
    // exactly that.
    m_pPriceFormat = instrument.PriceFormat != nullptr ? instrument.PriceFormat : "%.2lf";
}

// Runs at each change of the text, so half-typed IDs come through here too. An unknown one
// silently clears the instrument; the message is left to OnInstrumentFocusOut.
void COrderPaneDialog::OnInstrumentChanged() {
    const CTqxInstrumentField* instrument =
        g_pSystemData != nullptr
            ? g_pSystemData->GetInstrument(ToGbk(m_pInstrument->text().trimmed()).c_str())
            : nullptr;
    // The last price and the depth shown are never another instrument's.
    m_pLastPrice->clear();
    ClearLadder();
    if (instrument == nullptr) {
        SetCurrentInstrument("");
        m_cExchange = 0;
        return;
    }
    // The exchange is set first because the layout, the order types and the number of ladder
    // levels in ShowQuote are all derived from it.
    m_cExchange = instrument->ExchangeID[0];
    SetCurrentInstrument(instrument->DisplayID);
    TakeInstrument(*instrument);

    const bool external = m_cExchange == 'A' || m_cExchange == 'B';
    // SetExternalMarketLayout shifts controls relative to where they are, so calling it without a
    // real change would shift them a second time.
    if (external != m_bExternalMarket) SetExternalMarketLayout(external ? 1 : 0);
    if (!m_bVolumeLocked)
        SetVolume(GetDefaultOrderVolume(instrument->ProductID, instrument->DisplayID));
    // While the combos are hidden the fill is skipped; ApplyOrderTypeOption makes up for it when
    // they are shown again.
    if (!m_bOrderTypeHidden) FillOrderTypes(m_cExchange);

    CTqxDepthMarketDataField quote;
    // Shows the store's last quote at once, so a quiet instrument does not leave the ladder blank
    // until its next quote. The price field is not touched here.
    if (g_pSystemData->ReadDepthMarketData(m_szInstrument, quote)) ShowQuote(quote);
}

// The final check when the trader leaves the field: an unknown ID gets a message and the field is
// emptied, so no order can be built on it.
void COrderPaneDialog::OnInstrumentFocusOut() {
    if (g_pSystemData == nullptr) return;
    const CTqxInstrumentField* instrument =
        g_pSystemData->GetInstrument(ToGbk(m_pInstrument->text().trimmed()).c_str());
    if (instrument == nullptr) {
        ShowBox(QStringLiteral("合约不存在"));
        m_pInstrument->clear();
        SetCurrentInstrument("");
        m_cExchange = 0;
        return;
    }
    // OnInstrumentChanged has normally taken this instrument already. The names differ when the
    // store's answer for the same text has changed since the last keystroke, and the pane then
    // catches up.
    if (std::strcmp(instrument->DisplayID, m_szInstrument) != 0) {
        m_cExchange = instrument->ExchangeID[0];
        SetCurrentInstrument(instrument->DisplayID);
        TakeInstrument(*instrument);
    }
}

bool COrderPaneDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only the focus moving to another control ends the choice: an empty edit is no choice
    // yet, and another window or a popup (the edit's own menu) taking the focus is none.
    if (watched == m_pInstrument && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            !m_pInstrument->text().trimmed().isEmpty()) {
            OnInstrumentFocusOut();
        }
    }
    // The event is only watched: it is passed on, so the edit still does its own focus handling.
    return QWidget::eventFilter(watched, event);
}

// Loads an instrument given by another window and proposes an order for it. Side 1 is buy and 0
// sell, with price, offset and perhaps volume filled in; any other side loads the instrument
// alone. A null instrument resets the volume and returns -2.
int COrderPaneDialog::SetInstrument(int side, const CTqxInstrumentField* instrument) {
    AssertOnUiThread("COrderPaneDialog::SetInstrument");
    if (instrument == nullptr) {
        SetVolume(g_nOtherDefaultVolume);
        return -2;
    }
    TakeInstrument(*instrument);
    // Read before FillAccountsOf, which empties the combo; SelectAccount then looks for the same
    // account in the new list.
    const QString account = m_pAccount->currentText().trimmed().left(12);
    const char exchange = instrument->ExchangeID[0];
    if (exchange != m_cExchange) {
        m_cExchange = exchange;
        FillAccountsOf(exchange);
    }
    SelectAccount(account);
    const bool different = std::strcmp(instrument->DisplayID, m_szInstrument) != 0;
    // A followed price belongs to the instrument the trader was watching. On a change to another
    // one the price goes back to a fixed one, so it does not start moving unasked.
    if (m_nPriceMode == PRICE_FOLLOW && different) SetPriceMode(PRICE_SPECIFIED);

    const QString shown = FromGbk(instrument->DisplayID);
    // setText with an unchanged text emits no textChanged, so the handler is called directly to
    // refresh the defaults and the quote.
    if (m_pInstrument->text() == shown)
        OnInstrumentChanged();
    else
        m_pInstrument->setText(shown);
    // The handler looked the instrument up by its shown text. Setting it again makes sure the
    // given instrument counts, whatever that lookup found.
    SetCurrentInstrument(instrument->DisplayID);

    const char hedge = HedgeFlag();
    if (side != 0 && side != 1) return 0;
    // setChecked does not trigger OnSideClicked, so the price for the side is set below: a buy
    // takes the ask, a sell the bid.
    m_pBuy->setChecked(side == 1);
    m_pSell->setChecked(side == 0);

    CTqxDepthMarketDataField quote;
    if (g_pSystemData != nullptr && g_pSystemData->ReadDepthMarketData(m_szInstrument, quote)) {
        SetPrice(side == 1 ? quote.AskPrice1 : quote.BidPrice1);
    } else {
        m_pPrice->clear();
    }

    CTqxInvestorPositionField position;
    // An order closes the opposite position: a buy closes a short one ('3'), a sell a long one
    // ('2'). Without such a position the order can only open.
    if (!FindClosedPosition(side == 1 ? '3' : '2', hedge, position)) {
        SetOffsetChecks(true, false, false);
        return 0;
    }
    int today = 0;
    int yesterday = 0;
    GetClosableVolume(today, yesterday, &position);
    const char code[2] = {m_cExchange, '\0'};
    if (today >= 1) {
        // Today's volume is closed first. Exchanges that tell today's positions apart need the
        // close-today radio; on the others the plain close covers it.
        if (IsCloseTodayExchange(code))
            SetOffsetChecks(false, true, false);
        else
            SetOffsetChecks(false, false, true);
        // The volume is lowered to what can be closed but not raised. With a default of 5, a
        // closable 3 sets 3, while a closable 8 leaves the field as it is. The volume lock
        // prevents both.
        if (!m_bVolumeLocked && today < g_nOtherDefaultVolume) SetVolume(today);
    } else if (yesterday >= 1) {
        SetOffsetChecks(false, false, true);
        if (!m_bVolumeLocked && yesterday < g_nOtherDefaultVolume) SetVolume(yesterday);
    } else {
        SetOffsetChecks(true, false, false);
    }
    return 0;
}

// Prepares the order that closes the given position: opposite side, closable volume, same account
// and hedge flag. Returns -2 after a message when the position is null or its instrument is
// unknown, with the pane unchanged.
int COrderPaneDialog::LoadPosition(const CTqxInvestorPositionField* position) {
    AssertOnUiThread("COrderPaneDialog::LoadPosition");
    const CTqxInstrumentField* instrument =
        position != nullptr && g_pSystemData != nullptr
            ? g_pSystemData->GetInstrument(position->InstrumentID)
            : nullptr;
    if (instrument == nullptr) {
        ShowBox(QStringLiteral("所选合约不存在"));
        return -2;
    }
    CTqxInvestorPositionField held;
    {
        // The record is the store's and can change with the next position update, so one
        // consistent copy is taken under the lock and used from here on.
        std::lock_guard<std::recursive_mutex> lock(g_pSystemData->m_PositionLock);
        held = *position;
    }
    TakeInstrument(*instrument);
    const char exchange = instrument->ExchangeID[0];
    if (exchange != m_cExchange) {
        m_cExchange = exchange;
        FillAccountsOf(exchange);
    }
    const QString before = m_pAccount->currentText();
    const int found = m_pAccount->findText(FromGbk(held.InvestorID), Qt::MatchExactly);
    m_pAccount->setCurrentIndex(found >= 0 ? found : (m_pAccount->count() > 0 ? 0 : -1));
    // Compares the text before and after, as a refilled list can show the same account at another
    // index. The hook is told only of a real change.
    if (m_pAccount->currentText() != before) OnAccountSelected();

    const QString shown = FromGbk(instrument->DisplayID);
    if (m_pInstrument->text() == shown)
        OnInstrumentChanged();
    else
        m_pInstrument->setText(shown);
    SetCurrentInstrument(instrument->DisplayID);

    const bool sell = held.PosiDirection == '2';  // a long position is closed by a sell
    m_pBuy->setChecked(!sell);
    m_pSell->setChecked(sell);
    CTqxDepthMarketDataField quote;
    double price = 0;
    if (g_pSystemData->ReadDepthMarketData(m_szInstrument, quote)) {
        // Setting 0 takes the opposite side's best price, 1 the own side's, any other value the
        // last price. Closing a long position with bid 99, ask 101 and last 100 gives 99, 101 or
        // 100.
        if (g_nPositionPriceType == 0)
            price = sell ? quote.BidPrice1 : quote.AskPrice1;
        else if (g_nPositionPriceType == 1)
            price = sell ? quote.AskPrice1 : quote.BidPrice1;
        else
            price = quote.LastPrice;
    }
    // Without a quote the price is shown as 0, which NewOrder refuses until the trader enters one.
    SetPrice(price);

    int today = 0;
    int yesterday = 0;
    GetClosableVolume(today, yesterday, &held);
    const char code[2] = {m_cExchange, '\0'};
    // Today's and yesterday's volumes are not added up, since one order carries one offset. With 2
    // from today and 5 from yesterday the pane proposes 2. The volume lock is not consulted here:
    // the amount comes from the position.
    if (today >= 1) {
        SetVolume(today);
        if (IsCloseTodayExchange(code))
            SetOffsetChecks(false, true, false);
        else
            SetOffsetChecks(false, false, true);
    } else {
        SetVolume(yesterday);
        SetOffsetChecks(false, false, true);
    }
    // Both boxes are set from the record, so a choice left from an earlier order is cleared; any
    // other flag leaves both unchecked.
    m_pArbitrage->setChecked(held.HedgeFlag == '2');
    m_pHedge->setChecked(held.HedgeFlag == '3');
    return 0;
}

void COrderPaneDialog::OnLadderRowClicked(int row, double price) {
    AssertOnUiThread("COrderPaneDialog::OnLadderRowClicked");
    // Empty levels hold a price of -1, so a click on one ends here.
    if (price < 0 || m_szInstrument[0] == '\0' || g_pSystemData == nullptr) return;
    const CTqxInstrumentField* instrument = g_pSystemData->GetInstrument(m_szInstrument);
    if (instrument == nullptr) return;
    // Rows 0 to 4 are the asks and 5 to 9 the bids, with the best ones at 4 and 5. A click on row
    // 2 therefore sets up a buy. SetInstrument fills in the best price, so the clicked price has
    // to be set after it.
    SetInstrument(row <= 4 ? 1 : 0, instrument);
    SetPrice(price);
    // The best ask and bid may go on following the market; a deeper row is a price of its own.
    if (m_nPriceMode == PRICE_FOLLOW && row != 4 && row != 5) SetPriceMode(PRICE_SPECIFIED);
}

void COrderPaneDialog::OnSideClicked() {
    if (m_szInstrument[0] == '\0' || g_pSystemData == nullptr) return;
    CTqxDepthMarketDataField quote;
    // Without a stored quote the price in the field stays as it was.
    if (g_pSystemData->ReadDepthMarketData(m_szInstrument, quote)) SetBestPrice(quote);
}

// --- Order types -----------------------------------------------------------------------------

void COrderPaneDialog::FillOrderTypes(char exchange) {
    const int row = OrderTypeRowOf(exchange);
    // Exchanges that share a table row offer the same types, so switching between them keeps the
    // trader's choice of type and attribute.
    if (row == m_nOrderTypeRow) return;
    m_nOrderTypeRow = row;
    while (m_pOrderType->count() > 1) m_pOrderType->removeItem(1);
    if (m_pOrderType->count() == 0) m_pOrderType->addItem(QString::fromUtf8(kOrderTypeTexts[0]));
    // Bit n of the mask allows type n, and entry 0 is in the combo regardless. A mask of binary
    // 100 adds type 2 alone, which then stands at index 1: index and type number are not the same
    // thing.
    for (int type = 1; type < kOrderTypeCount; ++type) {
        if (kOrderTypeRows[row].Types & (1U << type))
            m_pOrderType->addItem(QString::fromUtf8(kOrderTypeTexts[type]));
    }
    m_pPrice->setReadOnly(false);
    // A change of index from code emits no activated signal, so the attributes are refilled by
    // hand.
    m_pOrderType->setCurrentIndex(0);
    FillOrderAttrs(0);
}

void COrderPaneDialog::FillOrderAttrs(int typeIndex) {
    m_nOrderTypeIndex = typeIndex;
    m_pOrderAttr->clear();
    // The entry's own number, not its place in the combo, picks the attribute mask.
    const int type = ReadInteger(m_pOrderType->itemText(typeIndex).left(1));
    // The row number can lie outside the table before the first fill; row 0 is used then, so the
    // array is not read past its end.
    const int row = m_nOrderTypeRow < kOrderTypeRowCount ? m_nOrderTypeRow : 0;
    for (int attr = 0; attr < kOrderTypeCount; ++attr) {
        if (kOrderTypeRows[row].Attrs[type] & (1U << attr))
            m_pOrderAttr->addItem(QString::fromUtf8(kOrderAttrTexts[attr]));
    }
    m_pOrderAttr->setCurrentIndex(m_pOrderAttr->count() > 0 ? 0 : -1);
    // The remembered index must point into the list just filled, because OnOrderAttrEdited falls
    // back on it.
    m_nOrderAttrIndex = 0;
    m_pPrice->setReadOnly(typeIndex != 0);  // market types carry no price
}

void COrderPaneDialog::OnOrderTypeSelected(int index) {
    if (index < 0) return;
    FillOrderAttrs(index);
}

void COrderPaneDialog::OnOrderTypeEdited(const QString& text) {
    // Typing selects: the first entry that begins with the typed text is completed in the field. A
    // text that matches none, or an emptied field, brings the last chosen entry back.
    const int found = FindEntryBeginning(m_pOrderType, text);
    if (found < 0) {
        m_pOrderType->setCurrentIndex(m_nOrderTypeIndex);
        m_pOrderType->setEditText(m_pOrderType->itemText(m_nOrderTypeIndex));
        return;
    }
    m_pOrderType->setCurrentIndex(found);
    m_pOrderType->setEditText(m_pOrderType->itemText(found));
    // Refilling resets the attribute to the first entry, so it is done for a new type only.
    if (found != m_nOrderTypeIndex) FillOrderAttrs(found);
}

void COrderPaneDialog::OnOrderAttrEdited(const QString& text) {
    int found = FindEntryBeginning(m_pOrderAttr, text);
    if (found < 0) found = m_nOrderAttrIndex;
    m_pOrderAttr->setCurrentIndex(found);
    m_pOrderAttr->setEditText(m_pOrderAttr->itemText(found));
    m_nOrderAttrIndex = found;
}

void COrderPaneDialog::MoveControls(std::initializer_list<QWidget*> controls, int dy) {
    // Moves are relative, so the shifts for hidden order types and for the external layout add up
    // in either order. Each shift has to be undone by its exact opposite.
    for (QWidget* w : controls) w->move(w->x(), w->y() + dy);
}

char COrderPaneDialog::ApplyOrderTypeOption(char hide) {
    AssertOnUiThread("COrderPaneDialog::ApplyOrderTypeOption");
    const bool on = hide != 0;
    // A repeated call must not move the controls again. The argument is returned unchanged in
    // either case.
    if (on == m_bOrderTypeHidden) return hide;
    m_bOrderTypeHidden = on;
    setUpdatesEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pOrderTypeLabel, m_pOrderAttrLabel,
                                                      m_pOrderType, m_pOrderAttr}) {
        w->setVisible(!on);
    }
    // The price row sits at y 222 and the order type row at 162, so 222 - 162 = 60 pixels move the
    // price and the buttons into the place of the two hidden combos.
    MoveControls({m_pPriceMode, m_pPrice, m_pPriceSpin, m_pLastPrice, m_pSend, m_pCondition},
                 on ? -60 : 60);
    // With the combos hidden NewOrder sends limit orders, so the price has to be editable even if
    // a market type was selected before.
    if (on) {
        m_pPrice->setReadOnly(false);
    } else {
        // The instrument may have moved to another exchange while the combos were hidden. If the
        // table row is still the same the fill returns early and keeps the selected type, so the
        // read-only state is derived from that type afterwards.
        FillOrderTypes(m_cExchange);
        m_pPrice->setReadOnly(m_pOrderType->currentIndex() > 0);
    }
    setUpdatesEnabled(true);
    update();
    return hide;
}

// Hides the offset row and the arbitrage box and closes the gap, or brings them back. Call it on a
// change only, as OnInstrumentChanged does: the moves are relative and a repeated call would add
// up.
void COrderPaneDialog::SetExternalMarketLayout(unsigned char on) {
    AssertOnUiThread("COrderPaneDialog::SetExternalMarketLayout");
    m_bExternalMarket = on != 0;
    setUpdatesEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pOffsetLabel, m_pOpen, m_pCloseToday,
                                                      m_pClose, m_pArbitrage}) {
        w->setVisible(!m_bExternalMarket);
    }
    const int sign = m_bExternalMarket ? -1 : 1;
    // The hedge box goes from y 102 to 93 and, being 18 high, ends at 111. The volume row goes
    // from 134 to 134 - 23 = 111 and so starts right below it.
    MoveControls({m_pHedge}, sign * 9);
    MoveControls({m_pVolumeLabel, m_pVolume, m_pVolumeSpin, m_pOrderTypeLabel, m_pOrderAttrLabel,
                  m_pOrderType, m_pOrderAttr, m_pVolumeLock, m_pPriceMode, m_pPrice, m_pPriceSpin,
                  m_pLastPrice, m_pSend, m_pCondition},
                 sign * 23);
    m_pPrice->setReadOnly(false);
    setUpdatesEnabled(true);
    update();
}

// --- Price and volume inputs -----------------------------------------------------------------

QString COrderPaneDialog::FormatPrice(double price) const {
    char text[64];
    // Uses the instrument's own number of decimals: with "%.2lf" a price of 3.5 becomes "3.50". A
    // text longer than the buffer is cut, not written past it.
    std::snprintf(text, sizeof text, m_pPriceFormat, price);
    return QString::fromLatin1(text);
}

int COrderPaneDialog::Volume() const { return ReadInteger(m_pVolume->text()); }

void COrderPaneDialog::SetVolume(int volume) {
    m_pVolume->setText(QString::number(volume));
    m_pVolume->setCursorPosition(static_cast<int>(m_pVolume->text().size()));
}

void COrderPaneDialog::SetPrice(double price) {
    m_pPrice->setText(FormatPrice(price));
    m_pPrice->setCursorPosition(static_cast<int>(m_pPrice->text().size()));
}

// Changes the mode and the button's text but not the price. After a switch to following, the price
// field moves with the next quote that ApplyQuote takes.
void COrderPaneDialog::SetPriceMode(int mode) {
    m_nPriceMode = mode;
    m_pPriceMode->setText(mode == PRICE_FOLLOW ? QStringLiteral("跟盘价")
                                               : QStringLiteral("指定价"));
}

void COrderPaneDialog::TogglePriceMode() {
    SetPriceMode(m_nPriceMode == PRICE_SPECIFIED ? PRICE_FOLLOW : PRICE_SPECIFIED);
}

void COrderPaneDialog::ToggleVolumeLock() {
    m_bVolumeLocked = !m_bVolumeLocked;
    m_pVolumeLock->setIcon(PadlockIcon(m_bVolumeLocked));
}

void COrderPaneDialog::AddVolume() {
    AssertOnUiThread("COrderPaneDialog::AddVolume");
    // An empty field counts as 0, so the first step up gives 1.
    SetVolume(Volume() + 1);
}

void COrderPaneDialog::SubVolume() {
    AssertOnUiThread("COrderPaneDialog::SubVolume");
    const int volume = Volume();
    // Stops at 1, the smallest volume an order can have.
    if (volume >= 2) SetVolume(volume - 1);
}

void COrderPaneDialog::AddPrice() {
    AssertOnUiThread("COrderPaneDialog::AddPrice");
    // Without an instrument there is no tick to step by, so the price stays.
    if (m_szInstrument[0] != '\0') SetPrice(ReadDecimal(m_pPrice->text()) + m_dPriceTick);
    // A step by hand ends following; otherwise the next quote would overwrite the new price.
    if (m_nPriceMode == PRICE_FOLLOW) SetPriceMode(PRICE_SPECIFIED);
}

void COrderPaneDialog::SubPrice() {
    AssertOnUiThread("COrderPaneDialog::SubPrice");
    if (m_szInstrument[0] != '\0') {
        const double price = ReadDecimal(m_pPrice->text()) - m_dPriceTick;
        // A step that would reach 0 or less is dropped and the price stays: with a tick of 0.5, a
        // price of 0.5 remains 0.5.
        if (price > 0) SetPrice(price);
    }
    if (m_nPriceMode == PRICE_FOLLOW) SetPriceMode(PRICE_SPECIFIED);
}

// The edits hand their wheel turns to the pane. True means the turn was used; false, when the
// option for that field is off or the edit is not one of the two, leaves it to the caller.
bool COrderPaneDialog::OnEditWheel(CVolumeEdit* edit, int delta) {
    if (edit == m_pVolume) {
        if (!(g_OrderPaneCfg.mouseWheel & MOUSE_WHEEL_VOLUME)) return false;
        const int volume = Volume() + (delta >= 1 ? 1 : -1);
        // Turning down stops at 1; an empty field also becomes 1 in either direction.
        m_pVolume->setText(QString::number(volume < 1 ? 1 : volume));
    } else if (edit == m_pPrice) {
        if (!(g_OrderPaneCfg.mouseWheel & MOUSE_WHEEL_PRICE)) return false;
        const double price =
            ReadDecimal(m_pPrice->text()) + (delta >= 1 ? m_dPriceTick : -m_dPriceTick);
        m_pPrice->setText(FormatPrice(price < 0 ? 0 : price));
    } else {
        return false;
    }
    // With the text selected, the next typed digit replaces the number instead of being added to
    // it.
    edit->selectAll();
    return true;
}

void COrderPaneDialog::OnEditArrow(CVolumeEdit* edit, bool up) {
    if (edit == m_pVolume)
        up ? AddVolume() : SubVolume();
    else if (edit == m_pPrice)
        up ? AddPrice() : SubPrice();
}

void COrderPaneDialog::OnPriceTyped() {
    if (m_nPriceMode == PRICE_FOLLOW) SetPriceMode(PRICE_SPECIFIED);
}

// The spin control reports the upper arrow as a negative delta. Unlike SubVolume, a step down from
// 1 gives 0 here, which the order checks refuse.
void COrderPaneDialog::OnVolumeSpin(int delta) {
    const int volume = Volume();
    if (delta < 0)
        SetVolume(volume + 1);
    else if (delta > 0)
        SetVolume(volume >= 2 ? volume - 1 : 0);
}

void COrderPaneDialog::OnPriceSpin(int delta) {
    if (m_szInstrument[0] == '\0') return;
    // Same sign rule as the volume spin: a negative delta raises the price by one tick. A result
    // below 0 is shown as 0, and the price then stays fixed.
    const double price = ReadDecimal(m_pPrice->text()) + (delta < 0 ? m_dPriceTick : -m_dPriceTick);
    SetPrice(price < 0 ? 0 : price);
    SetPriceMode(PRICE_SPECIFIED);
}

// --- Quotes ----------------------------------------------------------------------------------

void COrderPaneDialog::OnMarketData(CTqxDepthMarketDataField* snapshot) {
    if (snapshot == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(m_QuoteLock);
        if (m_szQuoteInstrument[0] == '\0' ||
            std::strcmp(snapshot->InstrumentID, m_szQuoteInstrument) != 0)
            return;
        m_Quote = *snapshot;
    }
    // One hand-over at a time: quotes that come before the UI thread took the last one only
    // replace it.
    if (!m_bQuotePending.exchange(true)) {
        // The queued call runs on the pane's own thread. With the pane as context object, Qt
        // discards the call if the pane is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { ApplyQuote(); }, Qt::QueuedConnection);
    }
}

void COrderPaneDialog::ApplyQuote() {
    // The flag is cleared before the quote is copied. A quote that arrives in between posts
    // another call, at worst showing the same data twice; clearing it after the copy could leave
    // the newest quote unshown until the next one came.
    m_bQuotePending.store(false);
    CTqxDepthMarketDataField quote;
    {
        std::lock_guard<std::mutex> lock(m_QuoteLock);
        quote = m_Quote;
    }
    // The instrument can change between posting and running, and an old quote must not show under
    // the new name.
    if (m_szInstrument[0] == '\0' || std::strcmp(quote.InstrumentID, m_szInstrument) != 0) return;
    // Following writes the best price again with each quote, for the side that is checked.
    if (m_nPriceMode == PRICE_FOLLOW) SetBestPrice(quote);
    ShowQuote(quote);
}

void COrderPaneDialog::ShowQuote(const CTqxDepthMarketDataField& quote) {
    ShowLastPrice(quote);
    // Only these exchanges send five levels; elsewhere levels 2-5 stay empty.
    const bool fiveLevels = m_cExchange == '7' || m_cExchange == '9' || m_cExchange == 'A' || m_cExchange == 'B';
    const double bids[5] = {quote.BidPrice1, quote.BidPrice2, quote.BidPrice3, quote.BidPrice4, quote.BidPrice5};
    const double asks[5] = {quote.AskPrice1, quote.AskPrice2, quote.AskPrice3, quote.AskPrice4, quote.AskPrice5};
    const int bidVolumes[5] = {quote.BidVolume1, quote.BidVolume2, quote.BidVolume3, quote.BidVolume4, quote.BidVolume5};
    const int askVolumes[5] = {quote.AskVolume1, quote.AskVolume2, quote.AskVolume3, quote.AskVolume4, quote.AskVolume5};
    TDepthLevels& levels = m_pLadder->m_Levels;
    for (int i = 0; i < 5; ++i) {
        // Level 1 is shown for every exchange. An unused level gets -1 in price and volume, the
        // value ClearLadder sets and OnLadderRowClicked turns away.
        const bool shown = i == 0 || fiveLevels;
        levels.dBidPrice[i] = shown ? bids[i] : -1.0;
        levels.dAskPrice[i] = shown ? asks[i] : -1.0;
        levels.nBidVolume[i] = shown ? bidVolumes[i] : -1;
        levels.nAskVolume[i] = shown ? askVolumes[i] : -1;
    }
    m_pLadder->m_pPriceFormat = m_pPriceFormat;
    m_pLadder->update();
}

void COrderPaneDialog::ClearLadder() {
    TDepthLevels& levels = m_pLadder->m_Levels;
    for (int i = 0; i < 5; ++i) {
        levels.dBidPrice[i] = levels.dAskPrice[i] = -1.0;
        levels.nBidVolume[i] = levels.nAskVolume[i] = -1;
    }
    m_pLadder->update();
}

// A buy takes the ask and a sell the bid, the prices at which the other side is offering. With no
// side checked the price stays as it is.
void COrderPaneDialog::SetBestPrice(const CTqxDepthMarketDataField& quote) {
    if (m_pBuy->isChecked())
        SetPrice(quote.AskPrice1);
    else if (m_pSell->isChecked())
        SetPrice(quote.BidPrice1);
}

void COrderPaneDialog::ShowLastPrice(const CTqxDepthMarketDataField& quote) {
    m_pLastPrice->setText(FormatPrice(quote.LastPrice));
    QColor color(Qt::black);
    // The colour compares the last price with the previous settlement price, not with the previous
    // quote; an equal price is black.
    if (quote.LastPrice < quote.PreSettlementPrice)
        color = ColorOf(m_nDownColor);
    else if (quote.LastPrice > quote.PreSettlementPrice)
        color = ColorOf(m_nUpColor);
    QPalette palette = m_pLastPrice->palette();
    palette.setColor(QPalette::WindowText, color);
    m_pLastPrice->setPalette(palette);
}

// --- Orders ----------------------------------------------------------------------------------

char COrderPaneDialog::HedgeFlag() const {
    // '1' stands when neither box is checked. The click handlers keep the two from being checked
    // together, so the order of the tests matters only if code checks both.
    return m_pArbitrage->isChecked() ? '2' : m_pHedge->isChecked() ? '3' : '1';
}

void COrderPaneDialog::SetOffsetChecks(bool open, bool closeToday, bool close) {
    m_pOpen->setChecked(open);
    m_pCloseToday->setChecked(closeToday);
    m_pClose->setChecked(close);
}

// Looks up a position by its own direction, '2' long or '3' short, not by that of the order. The
// account comes from the combo and the instrument from the pane, so both have to be set before.
// The result is a copy made under the position lock and can be used after it is released.
bool COrderPaneDialog::FindClosedPosition(char direction, char hedgeFlag,
                                          CTqxInvestorPositionField& out) const {
    if (g_pSystemData == nullptr) return false;
    const std::string account = ToGbk(m_pAccount->currentText().trimmed());
    const char exchange[2] = {m_cExchange, '\0'};
    const char* client = g_pSystemData->GetClientID(exchange, account.c_str());
    std::lock_guard<std::recursive_mutex> lock(g_pSystemData->m_PositionLock);
    const CTqxInvestorPositionField* position = g_pSystemData->FindInvestorPosition(
        account.c_str(), m_szInstrument, client != nullptr ? client : "", direction, hedgeFlag);
    if (position == nullptr) return false;
    out = *position;
    return true;
}

void COrderPaneDialog::ShowBox(const QString& text) { ShowMessageBox(this, text); }

// Checks the inputs from top to bottom; the first one that fails shows its message and ends the
// call, so one click shows one problem. The request is sent in the last line and nothing has
// reached the store before the order reference is taken.
void COrderPaneDialog::NewOrder() {
    AssertOnUiThread("COrderPaneDialog::NewOrder");
    if (g_pSystemData == nullptr) return;
    // Zeroed, so fields not set below are 0 and the copies of at most size - 1 characters stay
    // terminated.
    CTqxInputOrderField order{};

    const QString account = m_pAccount->currentText().trimmed();
    if (account.isEmpty()) return ShowBox(QStringLiteral("账号不能为空！"));
    CopyFixedString<sizeof order.InvestorID - 1>(order.InvestorID, ToGbk(account).c_str());

    if (m_szInstrument[0] == '\0') return ShowBox(QStringLiteral("请选择合约"));
    CopyFixedString<sizeof order.InstrumentID - 1>(order.InstrumentID, m_szInstrument);

    if (m_pBuy->isChecked())
        order.Direction = '0';
    else if (m_pSell->isChecked())
        order.Direction = '1';
    else
        return ShowBox(QStringLiteral("请选择买卖方向"));

    // The arbitrage box is hidden in the external layout but can still be checked from before; it
    // then counts as '1'.
    if (m_pArbitrage->isChecked())
        order.CombHedgeFlag[0] = m_bExternalMarket ? '1' : '2';
    else if (m_pHedge->isChecked())
        order.CombHedgeFlag[0] = '3';
    else
        order.CombHedgeFlag[0] = '1';

    const char exchange[2] = {m_cExchange, '\0'};
    // The offset radios are hidden for external markets, so whatever they hold, the order opens.
    if (m_bExternalMarket || m_pOpen->isChecked()) {
        order.CombOffsetFlag[0] = '0';
    } else if (m_pCloseToday->isChecked() || m_pClose->isChecked()) {
        const bool today = m_pCloseToday->isChecked();
        CTqxInvestorPositionField position;
        if (FindClosedPosition(order.Direction == '0' ? '3' : '2', order.CombHedgeFlag[0],
                               position) &&
            position.Position > 0) {
            // Exchanges that separate today's positions get '3' for close today and '4' for the
            // plain close. The others get '1' whichever of the two radios is checked.
            order.CombOffsetFlag[0] = IsCloseTodayExchange(exchange) ? (today ? '3' : '4') : '1';
        } else {
            // With nothing to close the trader may turn the order into an opening one. A refusal
            // sends nothing; on Yes the radios are changed too, so the pane shows what goes out.
            if (AskYesNo(this, QStringLiteral("无持仓可平,是否要开仓？")) != QMessageBox::Yes)
                return;
            SetOffsetChecks(true, false, false);
            order.CombOffsetFlag[0] = '0';
        }
    } else {
        return ShowBox(QStringLiteral("请选择开平"));
    }

    bool limit = true;
    order.TimeCondition = '3';
    order.VolumeCondition = '1';
    // With the combos hidden their contents are ignored: the two conditions set above stand and
    // the order is a limit order.
    if (!m_bOrderTypeHidden) {
        const QString attr = m_pOrderAttr->currentText();
        if (attr.startsWith(u'1')) {
            order.TimeCondition = '1';
        } else if (attr.startsWith(u'2')) {
            order.TimeCondition = '1';
            order.VolumeCondition = '3';
        }
        // The type is read from the leading digit of the text, because an entry's index depends on
        // which types the exchange offers. Types 1 and 2 skip the price check and leave LimitPrice
        // at 0.
        const QString type = m_pOrderType->currentText();
        if (type.startsWith(u'1')) {
            order.OrderPriceType = '1';
            limit = false;
        } else if (type.startsWith(u'2')) {
            order.OrderPriceType = 'G';
            limit = false;
        }
    }
    if (limit) {
        const QString text = m_pPrice->text().trimmed();
        const double price = ReadDecimal(text);
        if (!IsOrderPrice(price)) {
            return ShowBox(text.isEmpty() ? QStringLiteral("请填写价格")
                                          : QStringLiteral("价格不能为") + text);
        }
        order.LimitPrice = price;
        order.OrderPriceType = '2';
    }

    const int volume = Volume();
    if (volume <= 0) return ShowBox(QStringLiteral("数量不能为%1").arg(volume));
    order.VolumeTotalOriginal = volume;

    CopyFixedString<sizeof order.UserID - 1>(order.UserID, g_pSystemData->UserID);

    // Cancelling here returns before an order reference is taken, so no number is used up by an
    // order that was not sent.
    if (g_nSendPrompt > 0) {
        COptinoTitleDlg box(COptinoTitleDlg::KIND_ORDER, this);
        box.SetOrderText(order.InstrumentID, order.Direction, order.CombOffsetFlag[0], volume, 0,
                         m_pPriceFormat, order.LimitPrice);
        if (box.exec() != QDialog::Accepted) return;
    }

    // The reference has to exist before the error prompt is registered, and both come before the
    // request, so an answer that arrives at once already finds its entry.
    g_pSystemData->GetNextOrderRef(order.OrderRef);
    if (g_nErrorPrompt == 1 && m_Hooks.addOrderErrorPrompt)
        m_Hooks.addOrderErrorPrompt(order.OrderRef, order.UserID);
    if (g_pSystemData->ReqOrderInsert(&order) != 0) ShowBox(QStringLiteral("下单失败!"));
}

// Builds a draft from the pane and hands it to the hook with the tick and price format; nothing is
// sent from here. A price is required whatever order type is selected, and a close is not checked
// against the positions held. Without a hook the draft is dropped.
void COrderPaneDialog::OnConditionOrder() {
    TConditionOrder order{};
    const QString account = m_pAccount->currentText().trimmed();
    if (account.isEmpty()) return ShowBox(QStringLiteral("账号不能为空！"));
    if (m_szInstrument[0] == '\0') return ShowBox(QStringLiteral("合约不存在"));
    if (m_pBuy->isChecked())
        order.Direction = '0';
    else if (m_pSell->isChecked())
        order.Direction = '1';
    else
        return ShowBox(QStringLiteral("请选择买卖方向"));
    if (m_bExternalMarket || m_pOpen->isChecked())
        order.OffsetFlag = '0';
    else if (m_pClose->isChecked())
        order.OffsetFlag = '1';
    else if (m_pCloseToday->isChecked())
        order.OffsetFlag = '3';
    else
        return ShowBox(QStringLiteral("请选择开平"));
    if (m_pArbitrage->isChecked())
        order.HedgeFlag = m_bExternalMarket ? '1' : '2';
    else if (m_pHedge->isChecked())
        order.HedgeFlag = '3';
    else
        order.HedgeFlag = '1';
    // The same price check as an order's, so an option below 1 can be set up as well.
    const QString text = m_pPrice->text().trimmed().left(23);
    const double price = ReadDecimal(text);
    if (!IsOrderPrice(price)) return ShowBox(QStringLiteral("价格不能为") + text);
    const int volume = Volume();
    if (volume <= 0) return ShowBox(QStringLiteral("数量不能为%1").arg(volume));

    order.OrderType = CONDITION_PRICE;
    CopyFixedString<sizeof order.AccountID - 1>(order.AccountID, ToGbk(account).c_str());
    CopyFixedString<sizeof order.InstrumentID - 1>(order.InstrumentID, m_szInstrument);
    order.Price = price;
    order.Volume = volume;
    // The rest of the field is zero from the initialisation, so the single character forms a
    // terminated string.
    order.ExchangeID[0] = m_cExchange;
    if (m_Hooks.conditionOrder) m_Hooks.conditionOrder(order, m_dPriceTick, m_pPriceFormat);
}

// Orders for the instrument of the snapshot, which need not be the one in the pane; volume and
// hedge flag still come from the pane. Returns -1 when an input is missing or no hook is set,
// otherwise the hook's result.
int COrderPaneDialog::HotKeyOrder(char key, const CTqxDepthMarketDataField* snapshot) {
    AssertOnUiThread("COrderPaneDialog::HotKeyOrder");
    if (snapshot == nullptr || g_pSystemData == nullptr) return -1;
    const int volume = Volume();
    if (volume <= 0) {
        ShowBox(QStringLiteral("数量必须大于0"));
        return -1;
    }
    std::string account;
    // The selected account is valid for the pane's exchange only. For a snapshot from another
    // exchange the first trading code there decides, and none at all leaves the account empty,
    // which is reported below.
    if (m_cExchange == snapshot->ExchangeID) {
        account = ToGbk(m_pAccount->currentText().trimmed()).substr(0, 12);
    } else {
        const char code[2] = {snapshot->ExchangeID, '\0'};
        std::vector<CTqxTradingCodeField*> codes;
        g_pSystemData->GetAccountIDs(code, codes);
        if (!codes.empty()) account = codes.front()->InvestorID;
    }
    if (account.empty()) {
        ShowBox(QStringLiteral("没有对应的资金账号"));
        return -1;
    }
    if (!m_Hooks.hotKeyOrder) return -1;
    return m_Hooks.hotKeyOrder(key, snapshot, account.c_str(), HedgeFlag(), volume);
}
