/*
 * Turns the table of leg widgets into an instrument definition and back, and keeps the name list,
 * the engine and the two boards in step with it. Choosing a name reads its definition from the
 * engine into the fields. Add and modify go the other way: ReadLegs checks the fields and builds
 * the definition, the engine takes it, and after that succeeds the boards are told. m_Current
 * holds the name last shown, and OnSelectName compares against it so that a selection made by the
 * code does not refill the fields. A failure at any step shows a box and leaves the list as it
 * was.
 */
#include "trading/ArbitrageInstrDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdlib>
#include <shared_mutex>

#include "boards/qxArbitrageMdView.h"
#include "boards/qxTraderView.h"
#include "core/CoreGlobals.h"
#include "core/SystemData.h"
#include "strategy/CustomArbitrageApiImpl.h"
#include "trading/ArbitrageInputs.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

// Column numbers of the leg table. They follow the order of the header labels set in the
// constructor, and the cell accessors rely on them, so a column moved in one place must move in
// the other.
enum { LEG_INSTRUMENT = 0, LEG_DIRECTION = 1, LEG_RATIO = 2, LEG_ORDER = 3, LEG_DEPTH = 4 };

// Auto-default is switched off because a push button in a dialog otherwise reacts to Enter, and
// Enter typed in the name or formula field would then press one of these buttons.
QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// The order of the last steps matters: the instrument IDs are collected before ShowCurrent,
// because AddLegRow copies m_InstrumentIDs into each new drop-down and a row made earlier would
// offer an empty list.
CArbitrageInstrDlg::CArbitrageInstrDlg(const std::string& name, const std::vector<std::string>& names,
                                       CqxArbitrageMdView* board, CCustomArbitrageApiImpl* engine,
                                       CSystemData* store, QWidget* parent)
    : QDialog(parent), m_pEngine(engine != nullptr ? engine : g_pArbitrageApi),
      m_pStore(store != nullptr ? store : g_pSystemData), m_pBoard(board), m_Current(name) {
    AssertOnUiThread("CArbitrageInstrDlg");
    setWindowTitle(QStringLiteral("套利合约设置"));
    setModal(true);
    m_pNames = new QListWidget(this);
    m_pNames->setObjectName(QStringLiteral("names"));
    m_pName = new QLineEdit(this);
    m_pName->setObjectName(QStringLiteral("name"));
    m_pFormula = new QLineEdit(this);
    m_pFormula->setObjectName(QStringLiteral("formula"));
    m_pLegs = new QTableWidget(0, 5, this);
    m_pLegs->setObjectName(QStringLiteral("legs"));
    m_pLegs->setHorizontalHeaderLabels({QStringLiteral("合约"), QStringLiteral("方向"), QStringLiteral("手数配比"),
                                        QStringLiteral("报单顺序"), QStringLiteral("追价深度")});
    m_pLegs->verticalHeader()->hide();
    m_pLegs->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pLegs->horizontalHeader()->setSectionResizeMode(LEG_INSTRUMENT, QHeaderView::Stretch);
    m_pLegs->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* add = Button(QStringLiteral("增加"), "add", this);
    auto* modify = Button(QStringLiteral("修改"), "modify", this);
    auto* remove = Button(QStringLiteral("删除"), "delete", this);
    auto* plus = Button(QStringLiteral("+"), "addLeg", this);
    auto* minus = Button(QStringLiteral("-"), "removeLeg", this);
    // Both buttons stay connected while hidden, so a user sees the rows that ShowCurrent makes and
    // has no visible control to add or remove one.
    plus->hide();
    minus->hide();

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("合约名称"), this), 0, 0);
    fields->addWidget(m_pName, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("价格公式"), this), 1, 0);
    fields->addWidget(m_pFormula, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(modify);
    buttons->addWidget(remove);
    buttons->addWidget(plus);
    buttons->addWidget(minus);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(m_pLegs, 1);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pNames);
    layout->addLayout(right, 1);
    m_pNames->setMaximumWidth(180);
    resize(720, 300);

    connect(add, &QPushButton::clicked, this, &CArbitrageInstrDlg::OnAdd);
    connect(modify, &QPushButton::clicked, this, &CArbitrageInstrDlg::OnModify);
    connect(remove, &QPushButton::clicked, this, &CArbitrageInstrDlg::OnDelete);
    connect(plus, &QPushButton::clicked, this, &CArbitrageInstrDlg::AddLegRow);
    // With no current row the table reports -1, and the guard turns the press into a no-op.
    connect(minus, &QPushButton::clicked, this, [this] {
        if (m_pLegs->currentRow() >= 0) m_pLegs->removeRow(m_pLegs->currentRow());
    });
    connect(m_pNames, &QListWidget::currentTextChanged, this, [this] { OnSelectName(); });

    for (const std::string& n : names) m_pNames->addItem(FromGbk(n));
    // The store's lock is held shared while the IDs are copied out, so the drop-downs later work
    // on the dialog's own strings without touching the store. An instrument with a display ID is
    // offered under that, another under its instrument ID.
    if (m_pStore != nullptr) {
        std::shared_lock lock(m_pStore->m_RefLock);
        for (const auto& instrument : m_pStore->m_Instruments)
            m_InstrumentIDs.push_back(FromGbk(instrument->DisplayID != nullptr ? instrument->DisplayID
                                                                               : instrument->InstrumentID));
    }
    ShowCurrent();
}

// This accessor and the four after it give null when the row does not exist or its cell holds no
// widget of the expected type. Callers that may meet a half-built row have to test the result, as
// NameFromLegs does.
QComboBox* CArbitrageInstrDlg::InstrumentCell(int row) const {
    return qobject_cast<QComboBox*>(m_pLegs->cellWidget(row, LEG_INSTRUMENT));
}
QComboBox* CArbitrageInstrDlg::DirectionCell(int row) const {
    return qobject_cast<QComboBox*>(m_pLegs->cellWidget(row, LEG_DIRECTION));
}
QLineEdit* CArbitrageInstrDlg::RatioCell(int row) const {
    return qobject_cast<QLineEdit*>(m_pLegs->cellWidget(row, LEG_RATIO));
}
QComboBox* CArbitrageInstrDlg::OrderCell(int row) const {
    return qobject_cast<QComboBox*>(m_pLegs->cellWidget(row, LEG_ORDER));
}
QLineEdit* CArbitrageInstrDlg::DepthCell(int row) const {
    return qobject_cast<QLineEdit*>(m_pLegs->cellWidget(row, LEG_DEPTH));
}

// Fills a new last row with its five widgets. Direction and order start at their first entries,
// "+" and "T1", so two untouched rows clash and ReadLegs refuses them until the user makes the
// second one differ.
void CArbitrageInstrDlg::AddLegRow() {
    const int row = m_pLegs->rowCount();
    m_pLegs->insertRow(row);
    auto* instrument = new QComboBox(m_pLegs);
    instrument->setEditable(true);
    instrument->addItems(m_InstrumentIDs);
    instrument->setCurrentIndex(m_InstrumentIDs.isEmpty() ? -1 : 0);
    // Connected after the presets are made, so building a row does not replace the name. Later
    // changes of the text do, whether typed by the user or set by ShowCurrent.
    connect(instrument, &QComboBox::currentTextChanged, this, [this] { NameFromLegs(); });
    auto* direction = new QComboBox(m_pLegs);
    direction->addItems({QStringLiteral("+"), QStringLiteral("-")});
    auto* order = new QComboBox(m_pLegs);
    order->addItems({QStringLiteral("T1"), QStringLiteral("T2")});
    m_pLegs->setCellWidget(row, LEG_INSTRUMENT, instrument);
    m_pLegs->setCellWidget(row, LEG_DIRECTION, direction);
    m_pLegs->setCellWidget(row, LEG_RATIO, new QLineEdit(m_pLegs));
    m_pLegs->setCellWidget(row, LEG_ORDER, order);
    m_pLegs->setCellWidget(row, LEG_DEPTH, new QLineEdit(m_pLegs));
}

// Rebuilds the leg rows for m_Current. An empty name gives two blank rows for a new instrument. A
// name the engine does not know leaves the table without rows and the other fields untouched.
void CArbitrageInstrDlg::ShowCurrent() {
    m_pLegs->setRowCount(0);
    if (m_Current.empty()) {
        AddLegRow();
        AddLegRow();
        return;
    }
    CTqxArbitrageInstrumentGroupField def;
    if (m_pEngine == nullptr || !m_pEngine->GetArbitrageInstrument(m_Current, def)) return;
    m_pFormula->setText(FromGbk(def.PriceFormula));
    m_pName->setText(FromGbk(def.InstrumentName));
    for (const auto& [order, leg] : def.InstrumentGroup.left) {
        AddLegRow();
        const int row = m_pLegs->rowCount() - 1;
        // The drop-down is editable, so an ID missing from the store's list, such as an expired
        // contract, is still shown as text. Setting it fires NameFromLegs.
        InstrumentCell(row)->setCurrentText(FromGbk(leg.InstrumentID));
        DirectionCell(row)->setCurrentText(QString(QLatin1Char(leg.Direction)));
        RatioCell(row)->setText(QString::asprintf("%.6lf", leg.VolumeRatio));
        // Builds the entry text from the number: priority 2 becomes "T2". ReadLegs reverses this
        // by taking the digit after the "T".
        OrderCell(row)->setCurrentText(QStringLiteral("T%1").arg(leg.OrderPriority));
        DepthCell(row)->setText(QString::number(leg.PriceDepth));
    }
    // Set a second time because filling the instrument cells above ran NameFromLegs, which
    // overwrote the stored name with the joined leg IDs. Without this line an instrument with a
    // name of its own would show the wrong one.
    m_pName->setText(FromGbk(def.InstrumentName));
}

// Runs on every change of the list's current text and once more at the end of OnDelete. Returning
// early for the name already shown keeps the user's unsaved edits.
void CArbitrageInstrDlg::OnSelectName() {
    QListWidgetItem* item = m_pNames->currentItem();
    if (item == nullptr) return;
    const std::string name = ToGbk(item->text());
    if (name == m_Current) return;
    m_Current = name;
    ShowCurrent();
}

// Joins the leg texts with '-': legs "a" and "b" give "a-b". It replaces whatever name was typed,
// so a custom name has to be entered after the legs are chosen. A row whose instrument widget is
// not in place yet is skipped.
void CArbitrageInstrDlg::NameFromLegs() {
    QStringList ids;
    for (int row = 0; row < m_pLegs->rowCount(); ++row)
        if (QComboBox* cell = InstrumentCell(row)) ids.push_back(cell->currentText());
    m_pName->setText(ids.join(QLatin1Char('-')));
}

void CArbitrageInstrDlg::Tell(const QString& text) { ShowMessageBox(this, text); }

// Checks and converts in one pass and stops at the first fault. On false, `def` may already hold
// some legs, so callers must not use it then. OnAdd passes 1 to read the first two rows; OnModify
// passes the last row.
bool CArbitrageInstrDlg::ReadLegs(int last, CTqxArbitrageInstrumentGroupField& def) {
    if (m_pName->text().isEmpty()) {
        Tell(QStringLiteral("合约名称不能为空"));
        return false;
    }
    if (m_pFormula->text().isEmpty()) {
        Tell(QStringLiteral("合约价格公式不能为空"));
        return false;
    }
    def = CTqxArbitrageInstrumentGroupField{};
    def.InstrumentName = ToGbk(m_pName->text());
    def.PriceFormula = ToGbk(m_pFormula->text());
    // Zero is no valid order, so a first row whose order text is missing a digit's place reads as
    // 0, equals this start value and is refused as well.
    int previousOrder = 0;
    char previousDirection = 0;
    char leg1Direction = 0;
    for (int row = 0; row <= last && row < m_pLegs->rowCount(); ++row) {
        const QString orderText = OrderCell(row)->currentText();
        // Takes the character after the "T": "T2" gives 2.
        const int order = orderText.size() > 1 ? orderText.at(1).digitValue() : 0;
        if (order == previousOrder) {
            Tell(QStringLiteral("合约顺序不能重复"));
            return false;
        }
        const QString directionText = DirectionCell(row)->currentText();
        const char direction = directionText.isEmpty() ? 0 : directionText.at(0).toLatin1();
        if (row > 0 && direction == previousDirection) {
            Tell(QStringLiteral("两合约方向不能重复"));
            return false;
        }
        // The formula check needs the direction of the leg with order 1, which may stand in either
        // row. With T2 "+" above T1 "-", the first row sets '+' provisionally and the second
        // replaces it with '-'.
        if (row == 0 || order == 1) leg1Direction = direction;
        const QString ratioText = RatioCell(row)->text();
        if (!IsArbitrageRatioText(ratioText)) {
            Tell(QStringLiteral("手数配比不合法"));
            return false;
        }
        const double ratio = std::atof(ratioText.toLatin1().constData());
        // The text check accepts an empty, negative or fractional ratio, so the lower bound is
        // enforced here: an empty text reads as 0 and "0.5" as 0.5, and both are refused, while
        // "1" passes.
        if (ratio < 1) {
            Tell(QStringLiteral("手数配比不能小于1.0"));
            return false;
        }
        const QString depthText = DepthCell(row)->text();
        if (!IsArbitrageVolumeText(depthText)) {
            Tell(QStringLiteral("追价深度不合法"));
            return false;
        }
        CTqxArbitrageInstrumentField leg;
        leg.InstrumentID = ToGbk(InstrumentCell(row)->currentText());
        leg.Direction = direction;
        leg.VolumeRatio = ratio;
        leg.OrderPriority = order;
        // An empty depth becomes 0. The check above allows nine digits at most, so the largest
        // value, 999999999, fits an int.
        leg.PriceDepth = std::atoi(depthText.toLatin1().constData());
        def.InstrumentGroup.insert({order, leg});
        previousOrder = order;
        previousDirection = direction;
    }
    // Comes last because it needs the direction of leg 1, which is known only after the rows are
    // read.
    if (!CCustomArbitrageApiImpl::CheckPriceFormula(def.PriceFormula, leg1Direction)) {
        Tell(QStringLiteral("合约公式不合法"));
        return false;
    }
    return true;
}

// Does nothing when there is no quote board. It is called only after the engine has accepted the
// definition, so refused legs do not reach the board.
void CArbitrageInstrDlg::LegsToQuoteBoard(const CTqxArbitrageInstrumentGroupField& def) {
    if (g_pQuoteBoardView == nullptr) return;
    std::vector<std::string> ids;
    for (const auto& [order, leg] : def.InstrumentGroup.left) ids.push_back(leg.InstrumentID);
    CqxTraderView::AddInstruments(ids);
}

void CArbitrageInstrDlg::OnAdd() {
    CTqxArbitrageInstrumentGroupField def;
    if (!ReadLegs(1, def)) return;
    if (m_pEngine == nullptr || m_pEngine->AddArbitrageInstrument(def) != 0) {
        Tell(QStringLiteral("增加套利合约失败"));
        return;
    }
    // m_pBoard is a QPointer and turns null when the board is destroyed, so the test also covers a
    // board closed while this dialog is open.
    if (m_pBoard) m_pBoard->PostInstrumentChanged(CqxArbitrageMdView::INSTRUMENT_ADDED, def.InstrumentName);
    // Set before the new item becomes current. The selection below then reaches OnSelectName with
    // an equal name and returns, instead of rebuilding the rows just entered.
    m_Current = def.InstrumentName;
    m_pNames->addItem(FromGbk(def.InstrumentName));
    m_pNames->setCurrentRow(m_pNames->count() - 1);
    LegsToQuoteBoard(def);
    ShowMessageBox(this, QStringLiteral("增加套利合约成功"), QMessageBox::Information);
}

void CArbitrageInstrDlg::OnModify() {
    bool listed = false;
    for (int i = 0; i < m_pNames->count() && !listed; ++i)
        listed = m_pNames->item(i)->text().startsWith(m_pName->text(), Qt::CaseInsensitive);
    if (m_pName->text().isEmpty() || !listed) {
        Tell(QStringLiteral("所要修改的合约不存在"));
        return;
    }
    CTqxArbitrageInstrumentGroupField def;
    // Reads every row of the table, where OnAdd stops after the second.
    if (!ReadLegs(m_pLegs->rowCount() - 1, def)) return;
    if (m_pEngine == nullptr || m_pEngine->ModifyArbitrageInstrument(def) != 0) {
        Tell(QStringLiteral("修改套利合约失败"));
        return;
    }
    if (m_pBoard) m_pBoard->PostInstrumentChanged(CqxArbitrageMdView::INSTRUMENT_MODIFIED, def.InstrumentName);
    LegsToQuoteBoard(def);
    ShowMessageBox(this, QStringLiteral("修改套利合约成功"), QMessageBox::Information);
}

void CArbitrageInstrDlg::OnDelete() {
    int index = -1;
    for (int i = 0; i < m_pNames->count() && index < 0; ++i)
        if (m_pNames->item(i)->text().compare(m_pName->text(), Qt::CaseInsensitive) == 0) index = i;
    if (index < 0) {
        Tell(QStringLiteral("所要删除的合约不存在"));
        return;
    }
    const std::string name = ToGbk(m_pName->text());
    if (m_pEngine == nullptr || m_pEngine->DeleteArbitrageInstrument(name) != 0) {
        Tell(QStringLiteral("删除套利合约失败"));
        return;
    }
    if (m_pBoard) {
        // The deletion notice carries the board's row as well as the name, so the row is looked up
        // first, and nothing is posted when there is no such row.
        const int row = m_pBoard->RowOf(name);
        if (row > 0) m_pBoard->PostInstrumentChanged(CqxArbitrageMdView::INSTRUMENT_DELETED, name, row);
    }
    // takeItem hands ownership of the item to the caller, so it has to be deleted here.
    delete m_pNames->takeItem(index);
    // Selects the name that moved into the freed place, or the new last one: deleting index 2 of
    // three names leaves two, and min(2, 1) selects index 1.
    if (m_pNames->count() > 0) m_pNames->setCurrentRow(std::min(index, m_pNames->count() - 1));
    // Called directly for the case where the selection did not report a change. If it did,
    // m_Current already matches and this returns at once. With an empty list the fields keep their
    // last contents.
    OnSelectName();
    ShowMessageBox(this, QStringLiteral("删除套利合约成功"), QMessageBox::Information);
}
