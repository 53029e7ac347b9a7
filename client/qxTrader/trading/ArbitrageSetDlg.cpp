/*
 * Builds the dialog that creates an arbitrage group or edits an existing one, and turns its
 * widgets into the record the engine takes. Each constructor lays out the widgets with Build and
 * then fills them: InitAdd from the instrument's definition and the tradable accounts, InitModify
 * from the group's current record. A timer keeps the bid and ask fresh through ShowQuote while the
 * user types. OnApply checks the inputs, composes a new group record, hands it to the engine and
 * then tells the run view which row to append or refill. The mode number, 1 for add and 2 for
 * modify, decides the kind of leg cells, the group number sent and the engine call.
 */
#include "trading/ArbitrageSetDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <boost/make_shared.hpp>

#include "core/CoreGlobals.h"
#include "core/SystemData.h"
#include "strategy/CustomArbitrageApiImpl.h"
#include "trading/ArbitrageInputs.h"
#include "trading/ArbitrageRunDlg.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

// Column numbers of the leg table. They must keep the order of the header labels set in Build, and
// AddLegRow loops from LEG_ACCOUNT to LEG_OFFSET, so those three must stay adjacent.
enum { LEG_INSTRUMENT = 0, LEG_ACCOUNT = 1, LEG_HEDGE = 2, LEG_OFFSET = 3 };

// Both the position and the leading digit matter in these two lists: InitModify and AddLegRow pick
// entries by index, while OnApply reads the first character of the chosen text. Reordering or
// rewording an entry means changing those places too.
const QStringList kHedgeTexts = {QStringLiteral("1-保值"), QStringLiteral("2-套利"), QStringLiteral("3-投机")};
const QStringList kOffsetTexts = {QStringLiteral("0-开仓"), QStringLiteral("1-平仓"), QStringLiteral("9-自动")};

// The pickers' times when a group has none: pauses, then starts.
const QTime kDefaultTimes[2 * kArbitrageTimeSlots] = {
    QTime(10, 14, 55), QTime(11, 29, 55), QTime(14, 59, 55), QTime(2, 29, 55),
    QTime(10, 30, 5),  QTime(13, 30, 5),  QTime(21, 0, 5),   QTime(9, 0, 5),
};

// Lets OnApply read the legs the same way in both modes: add mode puts combo boxes in the cells,
// modify mode plain items. The cell widget is tried first; a cell with neither gives an empty
// string, as does a combo box without entries.
QString CellText(QTableWidget* table, int row, int column) {
    if (auto* combo = qobject_cast<QComboBox*>(table->cellWidget(row, column))) return combo->currentText();
    QTableWidgetItem* item = table->item(row, column);
    return item != nullptr ? item->text() : QString();
}

// Table items are editable by default, so the flag is cleared to keep the user from typing over
// the contract or, in modify mode, the other leg fields.
QTableWidgetItem* ReadOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

// Add mode. The group number set here is provisional, one above the largest shown; OnApply sends 0
// and replaces it with the number the engine returns. Build must run before InitAdd, which fills
// the widgets it creates.
CArbitrageSetDlg::CArbitrageSetDlg(const std::string& instrumentName, CArbitrageRunDlg* runView,
                                   CCustomArbitrageApiImpl* engine, CSystemData* store, QWidget* parent)
    : QDialog(parent), m_nMode(1), m_nGroupID(g_nMaxArbitrageGroupNo + 1), m_Name(instrumentName),
      m_pEngine(engine != nullptr ? engine : g_pArbitrageApi), m_pStore(store != nullptr ? store : g_pSystemData),
      m_pRunView(runView) {
    Build();
    InitAdd();
}

// Modify mode. The instrument name is not passed in; InitModify takes it from the group's record,
// and ShowQuote depends on it.
CArbitrageSetDlg::CArbitrageSetDlg(int groupID, CArbitrageRunDlg* runView, CCustomArbitrageApiImpl* engine,
                                   CSystemData* store, QWidget* parent)
    : QDialog(parent), m_nMode(2), m_nGroupID(groupID), m_pEngine(engine != nullptr ? engine : g_pArbitrageApi),
      m_pStore(store != nullptr ? store : g_pSystemData), m_pRunView(runView) {
    Build();
    InitModify();
}

// Hands the text back so that a refusal in OnApply fits in one statement: the comma expression
// shows the message and then yields false.
QString CArbitrageSetDlg::Tell(const QString& text) {
    ShowMessageBox(this, text);
    return text;
}

void CArbitrageSetDlg::Build() {
    AssertOnUiThread("CArbitrageSetDlg");
    setModal(true);
    const auto edit = [this](const char* name, bool readOnly = false) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        return e;
    };
    const auto box = [this](const QString& text, const char* name) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_pLegs = new QTableWidget(0, 4, this);
    m_pLegs->setObjectName(QStringLiteral("legs"));
    m_pLegs->setHorizontalHeaderLabels(
        {QStringLiteral("合约"), QStringLiteral("账户"), QStringLiteral("投保"), QStringLiteral("开平")});
    m_pLegs->verticalHeader()->hide();
    m_pLegs->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_pLegs->setMinimumHeight(110);
    m_pBid = edit("bid", true);
    m_pAsk = edit("ask", true);
    m_pDirection = new QComboBox(this);
    m_pDirection->setObjectName(QStringLiteral("direction"));
    m_pDirection->addItems({QStringLiteral("0-买"), QStringLiteral("1-卖")});
    m_pPrice = edit("price");
    m_pVolume = edit("volume");
    m_pProfit = box(QStringLiteral("止盈"), "profit");
    m_pProfitPrice = edit("profitPrice");
    m_pLoss = box(QStringLiteral("止损"), "loss");
    m_pLossPrice = edit("lossPrice");
    m_pCycle = box(QStringLiteral("循环"), "cycle");
    m_pOk = new QPushButton(QStringLiteral("确定"), this);
    m_pOk->setObjectName(QStringLiteral("ok"));
    m_pCancel = new QPushButton(QStringLiteral("取消"), this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    m_pApply = new QPushButton(QStringLiteral("应用"), this);
    m_pApply->setObjectName(QStringLiteral("apply"));
    m_pApply->hide();
    // Push buttons in a QDialog are auto-default, so Enter in a price or volume field would click
    // one of them. Turning this off means a group is not submitted by a stray Enter.
    for (QPushButton* b : {m_pOk, m_pCancel, m_pApply}) b->setAutoDefault(false);

    auto* quote = new QGridLayout;
    quote->addWidget(new QLabel(QStringLiteral("买价"), this), 0, 0);
    quote->addWidget(m_pBid, 0, 1);
    quote->addWidget(new QLabel(QStringLiteral("卖价"), this), 0, 2);
    quote->addWidget(m_pAsk, 0, 3);
    quote->addWidget(new QLabel(QStringLiteral("买卖"), this), 1, 0);
    quote->addWidget(m_pDirection, 1, 1);
    quote->addWidget(new QLabel(QStringLiteral("价格"), this), 1, 2);
    quote->addWidget(m_pPrice, 1, 3);
    quote->addWidget(new QLabel(QStringLiteral("手数"), this), 1, 4);
    quote->addWidget(m_pVolume, 1, 5);
    quote->addWidget(m_pProfit, 2, 0);
    quote->addWidget(m_pProfitPrice, 2, 1);
    quote->addWidget(m_pLoss, 2, 2);
    quote->addWidget(m_pLossPrice, 2, 3);
    quote->addWidget(m_pCycle, 2, 4);
    auto* times = new QGridLayout;
    times->addWidget(new QLabel(QStringLiteral("暂停时间："), this), 0, 0);
    times->addWidget(new QLabel(QStringLiteral("启动时间："), this), 1, 0);
    static const char* const names[2 * kArbitrageTimeSlots] = {"stop0", "stop1", "stop2", "stop3",
                                                                "start0", "start1", "start2", "start3"};
    // One loop builds both rows of times: the first half of the slots are pauses, the second half
    // starts. Slot 5, for instance, is start1 and lands in row 5 / 4 = 1, column 1 + 5 % 4 = 2,
    // beside the labels in column 0.
    for (int slot = 0; slot < 2 * kArbitrageTimeSlots; ++slot) {
        auto* check = new QCheckBox(this);
        check->setObjectName(QStringLiteral("%1Box").arg(QLatin1String(names[slot])));
        auto* picker = new QTimeEdit(this);
        picker->setObjectName(QLatin1String(names[slot]));
        picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        m_pTimeBoxes[slot] = check;
        m_pTimePickers[slot] = picker;
        auto* pair = new QHBoxLayout;
        pair->setSpacing(2);
        pair->addWidget(check);
        pair->addWidget(picker, 1);
        times->addLayout(pair, slot / kArbitrageTimeSlots, 1 + slot % kArbitrageTimeSlots);
        connect(check, &QCheckBox::toggled, picker, &QWidget::setEnabled);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pApply);
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pLegs);
    layout->addLayout(quote);
    layout->addLayout(times);
    layout->addLayout(buttons);

    connect(m_pApply, &QPushButton::clicked, this, [this] { OnApply(); });
    // The dialog closes only when OnApply succeeds; after a refusal it stays open with the inputs
    // intact. The timer is stopped because hiding a dialog does not stop its timers, and ShowQuote
    // would go on polling the engine.
    connect(m_pOk, &QPushButton::clicked, this, [this] {
        if (OnApply()) {
            m_QuoteTimer.stop();
            accept();
        }
    });
    connect(m_pCancel, &QPushButton::clicked, this, [this] {
        m_QuoteTimer.stop();
        reject();
    });
    // Cyclic running is tied to take-profit: switching take-profit off also clears and disables
    // the cycle box, so no hidden tick is left behind for OnApply to read.
    connect(m_pProfit, &QCheckBox::toggled, this, [this](bool on) {
        m_pProfitPrice->setEnabled(on);
        m_pCycle->setEnabled(on);
        if (!on) m_pCycle->setChecked(false);
    });
    connect(m_pLoss, &QCheckBox::toggled, m_pLossPrice, &QWidget::setEnabled);
    connect(&m_QuoteTimer, &QTimer::timeout, this, &CArbitrageSetDlg::ShowQuote);

    // A new check box is already unchecked, so setChecked(false) emits no toggled signal. The
    // dependent fields therefore have to be disabled explicitly.
    m_pLoss->setChecked(false);
    m_pLossPrice->setEnabled(false);
    m_pProfit->setChecked(false);
    m_pProfitPrice->setEnabled(false);
    m_pCycle->setChecked(false);
    m_pCycle->setEnabled(false);
    resize(620, 330);
}

// Called once while the dialog fills and then by the timer. When the engine has no quote for the
// name, the texts shown before stay.
void CArbitrageSetDlg::ShowQuote() {
    TArbitrageMarketDataField quote;
    if (m_pEngine == nullptr || !m_pEngine->GetArbitrageQuote(m_Name, quote)) return;
    // A side without volume has no usable price and shows a dash: a bid of 12.5 with volume 3
    // reads 12.500000, with volume 0 it reads "-".
    m_pBid->setText(quote.BidVolume > 0 ? QString::asprintf("%.6lf", quote.BidPrice) : QStringLiteral("-"));
    m_pAsk->setText(quote.AskVolume > 0 ? QString::asprintf("%.6lf", quote.AskPrice) : QStringLiteral("-"));
}

// Appends one leg at the end of the table with its contract cell blank; the caller fills that in
// afterwards through the last row. The accounts matter only in add mode, as modify mode gives four
// read-only text cells.
void CArbitrageSetDlg::AddLegRow(const QStringList& accounts) {
    const int row = m_pLegs->rowCount();
    m_pLegs->insertRow(row);
    m_pLegs->setItem(row, LEG_INSTRUMENT, ReadOnlyItem(QString()));
    if (m_nMode == 2) {
        for (int c = LEG_ACCOUNT; c <= LEG_OFFSET; ++c) m_pLegs->setItem(row, c, ReadOnlyItem(QString()));
        return;
    }
    auto* account = new QComboBox(m_pLegs);
    account->addItems(accounts);
    auto* hedge = new QComboBox(m_pLegs);
    hedge->addItems(kHedgeTexts);
    // Index 2 is "3-投机", the preset for a new leg. The offset box is left at its first entry,
    // "0-开仓".
    hedge->setCurrentIndex(2);
    auto* offset = new QComboBox(m_pLegs);
    offset->addItems(kOffsetTexts);
    m_pLegs->setCellWidget(row, LEG_ACCOUNT, account);
    m_pLegs->setCellWidget(row, LEG_HEDGE, hedge);
    m_pLegs->setCellWidget(row, LEG_OFFSET, offset);
}

void CArbitrageSetDlg::InitAdd() {
    QStringList accounts;
    if (m_pStore != nullptr) {
        // The lock covers only the copying of the account numbers and is released before the
        // engine and the instrument lookup are called.
        std::lock_guard lock(m_pStore->m_PositionLock);
        for (const auto& funds : m_pStore->m_TradingAccounts) accounts.push_back(FromGbk(funds->AccountID));
    }
    if (!m_Name.empty()) {
        ShowQuote();
        CTqxArbitrageInstrumentGroupField def;
        if (m_pEngine != nullptr && m_pEngine->GetArbitrageInstrument(m_Name, def)) {
            for (const auto& [order, leg] : def.InstrumentGroup.left) {
                if (const CTqxInstrumentField* instrument =
                        m_pStore != nullptr ? m_pStore->GetInstrument(leg.InstrumentID.c_str()) : nullptr) {
                    // Only the accounts that trade on the leg's exchange.
                    std::vector<CTqxTradingCodeField*> codes;
                    m_pStore->GetAccountIDs(instrument->ExchangeID, codes);
                    accounts.clear();
                    for (const CTqxTradingCodeField* code : codes)
                        if (!accounts.contains(FromGbk(code->InvestorID))) accounts.push_back(FromGbk(code->InvestorID));
                    accounts.sort();
                }
                AddLegRow(accounts);
                m_pLegs->item(m_pLegs->rowCount() - 1, LEG_INSTRUMENT)->setText(FromGbk(leg.InstrumentID));
            }
        }
    }
    setWindowTitle(QStringLiteral("增加套利组合,合约:") + FromGbk(m_Name));
    m_pDirection->setCurrentIndex(0);
    for (int slot = 0; slot < 2 * kArbitrageTimeSlots; ++slot) {
        m_pTimePickers[slot]->setTime(kDefaultTimes[slot]);
        // Every pause and start slot begins ticked with its default time, so a new group gets all
        // of them unless the user unticks some.
        m_pTimeBoxes[slot]->setChecked(true);
        m_pTimePickers[slot]->setEnabled(true);
    }
    m_QuoteTimer.start(500);
}

void CArbitrageSetDlg::InitModify() {
    // The default times are put in first, unticked, so that a slot the group does not use still
    // offers a sensible time once ticked. The pickers are disabled by hand because an unchanged
    // check box sends no signal.
    for (int slot = 0; slot < 2 * kArbitrageTimeSlots; ++slot) {
        m_pTimePickers[slot]->setTime(kDefaultTimes[slot]);
        m_pTimeBoxes[slot]->setChecked(false);
        m_pTimePickers[slot]->setEnabled(false);
    }
    CTqxArbitrageGroupInstanceField group;
    if (m_pEngine == nullptr || !m_pEngine->GetGroup(m_nGroupID, group)) {
        ShowMessageBox(this, QStringLiteral("套利组合查询失败.\n 没有相应合约的记录"));
        return;
    }
    m_Name = group.InstrumentName;
    // A group may have no thread; it then counts as not paused and stays editable.
    const CCustomArbitrageThread* thread = m_pEngine->GetGroupThread(m_nGroupID);
    const bool paused = thread != nullptr && thread->GetRunState() == ARB_RUN_PAUSED;
    if (paused) {
        // A paused group can be looked at but not changed: with OK and Apply disabled, OnApply
        // cannot be reached from the buttons. The cancel button stays enabled.
        for (QWidget* w : std::initializer_list<QWidget*>{m_pPrice, m_pVolume, m_pProfit, m_pProfitPrice, m_pLoss,
                                                          m_pLossPrice, m_pApply, m_pOk})
            w->setEnabled(false);
        setWindowTitle(QStringLiteral("套利组合处于暂停状态,不能修改，合约：") + FromGbk(m_Name));
    } else {
        setWindowTitle(QStringLiteral("修改套利组合,合约:") + FromGbk(m_Name));
    }
    ShowQuote();
    m_pPrice->setText(QString::asprintf("%.6f", group.BuyPrice));
    m_pDirection->setCurrentIndex(group.Direction == '1' ? 1 : 0);
    m_pLoss->setChecked(group.LossFlag == '1');
    m_pLossPrice->setText(QString::asprintf("%.6f", group.LossPrice));
    m_pProfit->setChecked(group.ProfitFlag == '1');
    m_pProfitPrice->setText(QString::asprintf("%.6f", group.ProfitPrice));
    // Ticking the boxes above fires their toggled handlers, which enable the price fields even for
    // a paused group. These lines must come after the setChecked calls to restore the right state.
    m_pLossPrice->setEnabled(!paused && group.LossFlag == '1');
    m_pProfitPrice->setEnabled(!paused && group.ProfitFlag == '1');
    m_pCycle->setChecked(group.Execute_Cir_Flag != 0);
    // Has to follow the take-profit tick, whose handler enables the cycle box without looking at
    // stop-loss. Here the box opens only for a group with take-profit on and stop-loss off.
    m_pCycle->setEnabled(group.ProfitFlag == '1' && group.LossFlag == '0');
    CTqxArbitrageInstrumentGroupField def;
    if (m_pEngine->GetArbitrageInstrument(m_Name, def)) {
        for (const auto& [order, defLeg] : def.InstrumentGroup.left) {
            // The row is added before the group's own leg is looked up. A leg the definition has
            // but the group lacks stays as a blank row, and OnApply refuses it for its empty
            // account.
            AddLegRow({});
            const int row = m_pLegs->rowCount() - 1;
            auto leg = group.InstrumentSet.find(defLeg.InstrumentID);
            if (leg == group.InstrumentSet.end()) continue;
            const CTqxArbitrageGroupLegField& l = leg->second;
            m_pLegs->item(row, LEG_INSTRUMENT)->setText(FromGbk(l.InstrumentID));
            m_pLegs->item(row, LEG_ACCOUNT)->setText(FromGbk(l.InvestorID));
            // The record's hedge digits run opposite to the displayed ones: '1' shows as "3-投机",
            // '2' as "2-套利" and anything else as "1-保值". OnApply applies the reverse mapping, so
            // the two must be changed together.
            m_pLegs->item(row, LEG_HEDGE)->setText(l.HedgeFlag == '1'   ? kHedgeTexts[2]
                                                   : l.HedgeFlag == '2' ? kHedgeTexts[1]
                                                                        : kHedgeTexts[0]);
            m_pLegs->item(row, LEG_OFFSET)->setText(l.OffsetFlag == '0'   ? kOffsetTexts[0]
                                                    : l.OffsetFlag == '1' ? kOffsetTexts[1]
                                                                          : kOffsetTexts[2]);
            // There is one volume field for the whole group, and it shows the volume of the leg
            // with order 1. OnApply writes the entered number into every leg.
            if (order == 1) m_pVolume->setText(QString::number(l.Volume));
        }
    }
    // The direction of an existing group is fixed. OnApply still reads it from the disabled box,
    // so it must have been set from the record above.
    m_pDirection->setEnabled(false);
    // Lines up the pause and start texts in the same order as the boxes and pickers, pauses first,
    // so one loop can restore them all. The pointers refer into the local group record.
    const std::string* texts[2 * kArbitrageTimeSlots];
    for (int slot = 0; slot < kArbitrageTimeSlots; ++slot) {
        texts[slot] = &group.Stop_Time[slot];
        texts[kArbitrageTimeSlots + slot] = &group.auto_time[slot];
    }
    for (int slot = 0; slot < 2 * kArbitrageTimeSlots; ++slot) {
        // Only a full time such as 09:00:05, eight characters that also parse, ticks its slot. An
        // empty or malformed text leaves the slot unticked with its default time.
        if (texts[slot]->size() != 8) continue;
        const QTime time = QTime::fromString(QString::fromLatin1(texts[slot]->c_str()), QStringLiteral("HH:mm:ss"));
        if (!time.isValid()) continue;
        m_pTimeBoxes[slot]->setChecked(true);
        m_pTimePickers[slot]->setEnabled(true);
        m_pTimePickers[slot]->setTime(time);
    }
    m_QuoteTimer.start(500);
}

// Every check comes before the single engine call at the end, so a refused input leaves the
// engine's group untouched. Returns true only when the engine has accepted the record, which is
// what lets the OK button close the dialog.
bool CArbitrageSetDlg::OnApply() {
    // The record is composed afresh from the widgets instead of being copied from the engine's, so
    // a group field not set below goes out with its default value, also when modifying.
    auto group = boost::make_shared<CTqxArbitrageGroupInstanceField>();
    group->GroupID = m_nMode == 2 ? m_nGroupID : 0;
    group->InstrumentName = m_Name;
    // The direction is the leading digit of the combo text: '0' for buy, '1' for sell.
    group->Direction = m_pDirection->currentText().at(0).toLatin1();
    if (!IsArbitragePriceText(m_pPrice->text())) return Tell(QStringLiteral("进手价格输入不合法")), false;
    group->BuyPrice = std::atof(m_pPrice->text().toLatin1().constData());
    group->CycleMode = '0';
    if (m_pCycle->isChecked()) {
        group->Execute_Cir_Flag = 1;
        ShowMessageBox(this, QStringLiteral("策略设置成循环执行"), QMessageBox::Information);
    }
    // Parsed even when the box is unticked, because the price is stored along with a '0' flag and
    // InitModify shows it again. Empty text parses as 0.
    const double profit = std::atof(m_pProfitPrice->text().toLatin1().constData());
    if (m_pProfit->isChecked()) {
        if (!IsArbitragePriceText(m_pProfitPrice->text())) return Tell(QStringLiteral("止盈价格输入不合法")), false;
        // Take-profit must lie strictly on the winning side of the entry price. Buying at 100, 105
        // passes while 100 is refused; selling at 100, it has to be below 100.
        const bool sound = group->Direction == '0' ? profit > group->BuyPrice : profit < group->BuyPrice;
        if (!sound) return Tell(QStringLiteral("止盈价格不合法")), false;
        group->ProfitFlag = '1';
    } else {
        group->ProfitFlag = '0';
    }
    group->ProfitPrice = profit;
    const double loss = std::atof(m_pLossPrice->text().toLatin1().constData());
    if (m_pLoss->isChecked()) {
        group->LossFlag = '1';
        if (!IsArbitragePriceText(m_pLossPrice->text())) return Tell(QStringLiteral("止损价格输入不合法")), false;
        // The mirror of the take-profit rule: buying at 100, a stop at 95 passes and 100 is
        // refused; selling, the stop has to be above 100.
        const bool sound = group->Direction == '0' ? loss < group->BuyPrice : loss > group->BuyPrice;
        if (!sound) return Tell(QStringLiteral("止损价格不合法")), false;
    } else {
        group->LossFlag = '0';
    }
    group->LossPrice = loss;
    // Filled in by the leg loop, where the volume text is checked; with no legs it stays 0 and
    // goes to CheckEntryVolume like that.
    int volume = 0;
    for (int row = 0; row < m_pLegs->rowCount(); ++row) {
        CTqxArbitrageGroupLegField leg;
        leg.InstrumentID = ToGbk(CellText(m_pLegs, row, LEG_INSTRUMENT));
        leg.InvestorID = ToGbk(CellText(m_pLegs, row, LEG_ACCOUNT));
        // An empty account arises when no investor has a trading code on the leg's exchange, which
        // leaves the account box without entries, or from a blank leg row in modify mode.
        if (leg.InvestorID.empty())
            return Tell(QStringLiteral("合约:%1不可交易！").arg(FromGbk(leg.InstrumentID))), false;
        const QString hedge = CellText(m_pLegs, row, LEG_HEDGE);
        const char h = hedge.isEmpty() ? 0 : hedge.at(0).toLatin1();
        // Translates the displayed digit to the record's: "1-保值" becomes '3', "3-投机" becomes '1',
        // and '2' stays. An empty text gives a zero byte.
        leg.HedgeFlag = h == '1' ? '3' : h == '2' ? '2' : h == '3' ? '1' : 0;
        const QString offset = CellText(m_pLegs, row, LEG_OFFSET);
        const char o = offset.isEmpty() ? 0 : offset.at(0).toLatin1();
        // "9-自动" is stored as a zero byte, not as '9'. InitModify shows any flag other than '0'
        // and '1' as automatic, so the choice survives a round trip.
        leg.OffsetFlag = o == '0' ? '0' : o == '1' ? '1' : 0;
        if (!IsArbitrageVolumeText(m_pVolume->text())) return Tell(QStringLiteral("做单量输入不合法")), false;
        volume = std::atoi(m_pVolume->text().toLatin1().constData());
        if (volume <= 0) return Tell(QStringLiteral("手数必须大于0")), false;
        leg.Volume = volume;
        // Keyed by contract, the same key InitModify uses to find a leg again.
        group->InstrumentSet[leg.InstrumentID] = leg;
    }
    if (m_pEngine == nullptr) return false;
    if (!m_pEngine->CheckEntryVolume(m_Name, volume)) {
        // The engine would refuse it: said once, nothing is sent.
        CTqxArbitrageInstrumentGroupField def;
        const double ratio = m_pEngine->GetArbitrageInstrument(m_Name, def) && def.Leg(1) != nullptr
                                 ? def.Leg(1)->VolumeRatio
                                 : 0;
        Tell(QStringLiteral("修改套利组合失败:\n--数量必须是第一合约手数配比的整数倍,且是整数--\n--该组合的第一合约的手数配比为: ") +
             QString::asprintf("%.6lf", ratio));
        return false;
    }
    if (m_nMode == 2) {
        const CCustomArbitrageThread* thread = m_pEngine->GetGroupThread(m_nGroupID);
        // The run state is read again because the group may have been paused after the dialog
        // opened. A paused group is refused only while its pair state is not idle.
        if (thread != nullptr && thread->GetRunState() == ARB_RUN_PAUSED && thread->GetPairState() != PAIR_IDLE)
            return Tell(QStringLiteral("组合 [%1] 正在配对中,不能修改").arg(m_nGroupID)), false;
    }
    // The times go in the record the engine takes, never after it has it.
    if (ShowMessageBox(this, QStringLiteral("请特别注意：暂停时间和自动启动时间是否设置正确？"), QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        const QDate today = QDate::currentDate();
        for (int slot = 0; slot < 2 * kArbitrageTimeSlots; ++slot) {
            if (!m_pTimeBoxes[slot]->isChecked()) continue;
            const QTime time = m_pTimePickers[slot]->time();
            const std::string text = time.toString(QStringLiteral("HH:mm:ss")).toStdString();
            // Each time is also stored as a moment of today, counted in whole seconds from
            // midnight: 10:14:55 is 36895 seconds.
            const boost::posix_time::ptime when(boost::gregorian::date(today.year(), today.month(), today.day()),
                                                boost::posix_time::seconds(time.msecsSinceStartOfDay() / 1000));
            // The text keeps its slot position while the list of moments takes only ticked slots.
            // With slot 5 at 13:30:05, the text goes to auto_time[1] and the moment is appended to
            // AutoTimes.
            if (slot < kArbitrageTimeSlots) {
                group->Stop_Time[slot] = text;
                group->StopTimes.push_back(when);
            } else {
                group->auto_time[slot - kArbitrageTimeSlots] = text;
                group->AutoTimes.push_back(when);
            }
        }
        group->ShowStoredPhase = true;
        group->Strategy_Phase = 0;
    }
    if (m_nMode == 2) {
        // Anything but 0 is a refusal by the engine; the dialog then stays open and the run view
        // is not told.
        if (m_pEngine->ModifyGroup(group) != 0) return Tell(QStringLiteral("修改套利组合失败")), false;
        if (m_pRunView) m_pRunView->ApplyGroupChange(m_nGroupID, 2);
        return true;
    }
    // The engine assigns the number, always positive on success. It replaces the provisional one
    // and becomes the base for the next new group's provisional number before the run view is
    // asked to append the row.
    const int id = m_pEngine->AddGroup(group);
    if (id <= 0) return false;  // the engine logged why
    m_nGroupID = id;
    g_nMaxArbitrageGroupNo = id;
    if (m_pRunView) m_pRunView->ApplyGroupChange(id, 1);
    return true;
}
