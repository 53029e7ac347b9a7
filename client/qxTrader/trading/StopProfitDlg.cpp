/*
 * Edits one instrument's stop-profit parameter as plain numbers and list indexes. The constructor
 * fills the instrument list, loads the parameter the store has for the chosen instrument and shows
 * it. After that the members and the controls are kept in step by two methods: ReadValues copies
 * controls to members, ShowValues members to controls. A handler that changes a member therefore
 * reads first and shows last, or what the user typed would be lost. Accepting reads once more,
 * checks, and hands a newly made record to the store.
 */
#include "trading/StopProfitDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "core/CoreGlobals.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "trading/UpDownCtrl.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

// Limit for the instrument id, used both to cut the text and as the size of the record's field in
// accept().
constexpr int kInstrumentChars = 80;

// Nine digits at most: every typed number fits an int.
QLineEdit* TickEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(QStringLiteral("0"), parent);
    edit->setObjectName(QString::fromLatin1(name));
    // The pattern also lets the field be empty, which ReadValues takes as 0. The validator is made
    // a child of the edit because setValidator does not take ownership.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));
    edit->setAlignment(Qt::AlignRight);
    edit->setMinimumWidth(70);
    return edit;
}

QComboBox* List(QWidget* parent, const char* name, const QStringList& items) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    return combo;
}

}  // namespace

CStopProfitDlg::CStopProfitDlg(const QString& instrumentID, QWidget* parent, CSystemData* store)
    : QDialog(parent), m_pStore(store != nullptr ? store : g_pSystemData),
      m_InstrumentID(instrumentID.left(kInstrumentChars)) {
    AssertOnUiThread("CStopProfitDlg");
    setModal(true);
    setWindowTitle(QStringLiteral("移动止盈止损"));
    BuildControls();

    if (m_pStore != nullptr) {
        // Shared lock: the instruments are only read here, and the texts are copied into the combo
        // before it is released.
        std::shared_lock<std::shared_mutex> lock(m_pStore->m_RefLock);
        for (const auto& instrument : m_pStore->m_Instruments) {
            // The display id is preferred and the instrument id used where there is none. The text
            // listed here is also the key under which the parameter is looked up and filed.
            const char* id = instrument->DisplayID != nullptr ? instrument->DisplayID : instrument->InstrumentID;
            m_pInstrument->addItem(FromGbk(id));
        }
    }
    if (m_InstrumentID.isEmpty()) {
        // Matches the list without selecting anything, as a combo makes the first item added its
        // current one. With an empty list the id stays empty, and accept() refuses it.
        m_InstrumentID = m_pInstrument->itemText(0).left(kInstrumentChars);
    } else {
        int index = m_pInstrument->findText(m_InstrumentID);
        // A parameter of an instrument the store no longer lists can still be changed.
        if (index < 0) {
            m_pInstrument->addItem(m_InstrumentID);
            index = m_pInstrument->count() - 1;
        }
        m_pInstrument->setCurrentIndex(index);
    }
    if (m_pStore != nullptr && !m_InstrumentID.isEmpty()) {
        const std::string gbk = ToGbk(m_InstrumentID);
        // No parameter yet leaves the members at 0: first choice in each list and all distances 0,
        // which accept() will not take until they are raised.
        if (std::shared_ptr<TStopProfitParam> p = m_pStore->GetStopProfitParam(gbk.c_str())) {
            m_nStopProfitType = p->StopProfitType;
            m_nStopProfitPriceType = p->StopProfitPriceType;
            m_nTrigerPriceType = p->TrigerPriceType;
            m_nOrderPriceType = p->OrderPriceType;
            m_nFixedTick = p->FixedTick;
            m_nMoveTick = p->MoveTick;
            m_nStopTick = p->StopTick;
            m_nSendTick = p->SendTick;
        }
    }
    ShowValues();
}

void CStopProfitDlg::BuildControls() {
    m_pType = List(this, "combo1071", {QStringLiteral("开仓止盈止损"), QStringLiteral("持仓止盈止损")});
    m_pInstrument = List(this, "combo1074", {});
    m_pInstrument->setMinimumContentsLength(12);
    m_pPriceType = List(this, "combo1072", {QStringLiteral("成交均价"), QStringLiteral("持仓均价")});
    // Never chosen by the user: OnTypeChanged sets it to follow the order type.
    m_pPriceType->setEnabled(false);
    m_pFixed = TickEdit(this, "edit1150");
    m_pMove = TickEdit(this, "edit1151");
    m_pStop = TickEdit(this, "edit1152");
    // The index in this list is the stored value, for the reference price and for the order price
    // alike, so the order of the items must stay.
    const QStringList prices = {QStringLiteral("最新价"), QStringLiteral("挂价"), QStringLiteral("对价")};
    m_pTriger = List(this, "combo1073", prices);
    m_pOrderPrice = List(this, "combo1070", prices);
    m_pSend = TickEdit(this, "edit1153");
    m_pOk = new QPushButton(QStringLiteral("确定"), this);
    m_pClose = new QPushButton(QStringLiteral("关闭"), this);
    m_pOk->setObjectName(QStringLiteral("button1"));
    m_pClose->setObjectName(QStringLiteral("button2"));
    m_pOk->setDefault(true);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    int row = 0;
    // Both helpers advance the shared `row`, so the order of the calls below is the order on
    // screen. A combo spans the three columns that a tick row uses for edit, spin and unit.
    const auto addCombo = [&](const QString& label, QComboBox* combo) {
        grid->addWidget(new QLabel(label, this), row, 0, Qt::AlignRight);
        grid->addWidget(combo, row, 1, 1, 3);
        ++row;
    };
    const auto addTicks = [&](const QString& label, QLineEdit* edit, const char* spinName) {
        auto* spin = new CUpDownCtrl(this);
        spin->setObjectName(QString::fromLatin1(spinName));
        // As tall as its edit, so the rows keep the lists' spacing.
        spin->setFixedSize(16, edit->sizeHint().height());
        // The edit is captured by value: the pointer parameter is gone once the helper returns,
        // while the connection lives on.
        connect(spin, &CUpDownCtrl::DeltaPos, this, [this, edit](int delta) { Spin(edit, delta); });
        grid->addWidget(new QLabel(label, this), row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
        grid->addWidget(spin, row, 2);
        grid->addWidget(new QLabel(QStringLiteral("TICK"), this), row, 3);
        ++row;
    };
    addCombo(QStringLiteral("报单类型："), m_pType);
    addCombo(QStringLiteral("合约代码："), m_pInstrument);
    addCombo(QStringLiteral("触发价类型："), m_pPriceType);
    addTicks(QStringLiteral("固定止盈点："), m_pFixed, "spin1096");
    addTicks(QStringLiteral("移动止盈点："), m_pMove, "spin1098");
    addTicks(QStringLiteral("固定止损点："), m_pStop, "spin1092");
    addCombo(QStringLiteral("参考行情："), m_pTriger);
    addCombo(QStringLiteral("委托价类型："), m_pOrderPrice);
    addTicks(QStringLiteral("滑点："), m_pSend, "spin1105");
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    // `activated` comes from the user's choice only. ShowValues can therefore set the index inside
    // the handler without starting it again.
    connect(m_pType, qOverload<int>(&QComboBox::activated), this, &CStopProfitDlg::OnTypeChanged);
    // accept() is virtual, so this runs the checks below before the dialog may close.
    connect(m_pOk, &QPushButton::clicked, this, &CStopProfitDlg::accept);
    connect(m_pClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Overwrites every value member from the controls. A list showing no choice gives -1 here, not the
// stored value it could not show.
void CStopProfitDlg::ReadValues() {
    const auto value = [](const QLineEdit* edit) { return edit->text().toInt(); };  // empty: 0
    m_nStopProfitType = m_pType->currentIndex();
    m_InstrumentID = m_pInstrument->currentText().left(kInstrumentChars);
    m_nStopProfitPriceType = m_pPriceType->currentIndex();
    m_nFixedTick = value(m_pFixed);
    m_nMoveTick = value(m_pMove);
    m_nStopTick = value(m_pStop);
    m_nTrigerPriceType = m_pTriger->currentIndex();
    m_nOrderPriceType = m_pOrderPrice->currentIndex();
    m_nSendTick = value(m_pSend);
}

void CStopProfitDlg::ShowValues() {
    // A stored index outside a list shows no choice rather than a wrong one.
    m_pType->setCurrentIndex(m_nStopProfitType < m_pType->count() ? m_nStopProfitType : -1);
    m_pPriceType->setCurrentIndex(m_nStopProfitPriceType < m_pPriceType->count() ? m_nStopProfitPriceType : -1);
    m_pTriger->setCurrentIndex(m_nTrigerPriceType < m_pTriger->count() ? m_nTrigerPriceType : -1);
    m_pOrderPrice->setCurrentIndex(m_nOrderPriceType < m_pOrderPrice->count() ? m_nOrderPriceType : -1);
    m_pFixed->setText(QString::number(m_nFixedTick));
    m_pMove->setText(QString::number(m_nMoveTick));
    m_pStop->setText(QString::number(m_nStopTick));
    m_pSend->setText(QString::number(m_nSendTick));
}

void CStopProfitDlg::OnTypeChanged(int) {
    // Takes over the distances typed so far, which ShowValues writes back at the end.
    ReadValues();
    if (m_nStopProfitType == 1) {
        ShowMessageBox(this, QStringLiteral("暂不支持持仓移动止盈止损！"));
        m_nStopProfitType = 0;
    }
    // The price type takes the type's number. As type 1 has just been set back to 0, choosing it
    // ends with both lists on their first item.
    m_nStopProfitPriceType = m_nStopProfitType;
    ShowValues();
}

// The delta is subtracted, so a negative one counts up: 10 with -1 gives 11, and 0 with 1 stays 0.
// The upper bound is needed because setText does not go through the validator, and a tenth digit
// might no longer fit the int that ReadValues reads.
void CStopProfitDlg::Spin(QLineEdit* edit, int delta) {
    const long long next = edit->text().toLongLong() - delta;
    edit->setText(QString::number(next < 0 ? 0 : next > 999999999 ? 999999999 : next));
}

void CStopProfitDlg::Refuse(const QString& text, QLineEdit* focus) {
    ShowMessageBox(this, text);
    // Set after the message box has closed, so the cursor lands in the field to correct.
    focus->setFocus();
}

// The distances are checked from top to bottom and the first bad one ends the call, leaving the
// dialog open. The slippage in m_nSendTick is not checked and may be 0.
void CStopProfitDlg::accept() {
    ReadValues();
    if (m_nFixedTick <= 0) return Refuse(QStringLiteral("固定止盈点位必须大于0！"), m_pFixed);
    if (m_nMoveTick <= 0) return Refuse(QStringLiteral("移动止盈点位必须大于0！"), m_pMove);
    if (m_nStopTick <= 0) return Refuse(QStringLiteral("固定止损点位必须大于0！"), m_pStop);
    if (m_InstrumentID.isEmpty() || m_pStore == nullptr) {
        ShowMessageBox(this, QStringLiteral("请选择合约代码！"));
        return;
    }

    // A new record for each acceptance, filled completely before the store gets it; the one read
    // by the constructor is not touched.
    auto param = std::make_shared<TStopProfitParam>();
    CopyFixedString<kInstrumentChars>(param->InstrumentID, ToGbk(m_InstrumentID).c_str());
    param->Running = 1;
    param->StopProfitType = m_nStopProfitType;
    param->StopProfitPriceType = m_nStopProfitPriceType;
    param->TrigerPriceType = m_nTrigerPriceType;
    param->OrderPriceType = m_nOrderPriceType;
    param->FixedTick = m_nFixedTick;
    param->MoveTick = m_nMoveTick;
    param->StopTick = m_nStopTick;
    param->SendTick = m_nSendTick;
    // Ownership passes to the store here, so `param` must not be used afterwards.
    m_pStore->SetStopProfitParam(std::move(param));
    QDialog::accept();
}
