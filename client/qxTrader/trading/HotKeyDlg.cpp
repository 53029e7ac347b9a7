/*
 * Shows the keyboard-order bindings and the order pane's keys for editing, and hands them to
 * SaveHotKeySettings once they pass the checks. The constructor fills the grid and the edits from
 * the values in force; OnSave reads them back through ReadTable, then ReadPaneKeys, into local
 * objects. The first character of a choice text is the stored value, so the lists serve both
 * directions. Grid rows count the title row while model indexes do not, so code that starts from
 * an index adds the fixed count. Picking an action runs from the delegate through OnEndEdit to
 * ApplyActionRule, which may lock the rest of the row.
 */
#include "trading/HotKeyDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "trading/HotKeyEngine.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

// The choice lists: entry i stands for the value first + i, its first character.
struct TChoiceList {
    int column;
    // The value of entry 0; the entries after it must follow without gaps, since lookup is by
    // offset.
    char first;
    std::initializer_list<const char*> texts;
};

// Each text must begin with its own value: ChoiceText finds a text by position, but ReadTable
// takes the value from the text's first character. An entry inserted in the middle would make the
// two disagree.
const TChoiceList kChoiceLists[] = {
    {CHotKeyDlg::COLUMN_ACTION, '0', {"0-下单", "1-卖量买进", "2-买量卖出"}},
    {CHotKeyDlg::COLUMN_DIRECTION, '1', {"1-买", "2-卖"}},
    {CHotKeyDlg::COLUMN_PRICE_TYPE, '1', {"1-最新价超N价", "2-买1价超N价", "3-卖1价超N价"}},
    {CHotKeyDlg::COLUMN_OPEN_CLOSE, '0', {"0-开仓", "1-平仓", "2-自动", "3-平今"}},
};

// Null for the key and N columns, which hold free text.
const TChoiceList* ChoiceListOf(int column) {
    for (const TChoiceList& list : kChoiceLists)
        if (list.column == column) return &list;
    return nullptr;
}

// The entry of `value`, empty when the list has none.
QString ChoiceText(int column, char value) {
    // The column must have a list, as the pointer is used without a test.
    const TChoiceList* list = ChoiceListOf(column);
    // Price type '3' gives '3' - '1' = 2, the third entry; '0' gives -1 and so an empty text.
    const int i = value - list->first;
    if (i < 0 || i >= static_cast<int>(list->texts.size())) return {};
    return QString::fromUtf8(list->texts.begin()[i]);
}

// N: a whole number of at most nine digits; empty counts as 0.
bool IsWholeN(const QString& text) {
    // Nine digits stop at 999999999, which fits an int, so the later toInt cannot overflow. A sign
    // or a decimal point does not match.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{0,9}$"));
    return pattern.match(text).hasMatch();
}

// Printable ASCII without the space (32). Such a character survives toLatin1 unchanged, so callers
// test here before they convert.
bool IsKeyCode(QChar c) { return c.unicode() >= 33 && c.unicode() <= 126; }

// Choice cells: a combo box over the grid's cell, committed as soon as an entry is picked;
// painted as the grid paints every cell.
class CChoiceDelegate : public QStyledItemDelegate {
  public:
    // The grid becomes the parent and deletes the delegate. The look is the grid's general
    // delegate, which a per-column delegate does not replace, so paint cannot end up calling
    // itself.
    CChoiceDelegate(CGridCtrl* grid, QStringList choices, std::function<void(int, int, const QString&)> ended)
        : QStyledItemDelegate(grid),
          m_pGrid(grid),
          m_pLook(grid->itemDelegate()),
          m_Choices(std::move(choices)),
          m_Ended(std::move(ended)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* box = new QComboBox(parent);
        box->addItems(m_Choices);
        // activated comes from the user's pick and not from setCurrentIndex, so loading the cell
        // in setEditorData commits nothing.
        connect(box, &QComboBox::activated, this, [this, box] {
            // createEditor is const, but emitting the delegate's signals needs a non-const object.
            auto* self = const_cast<CChoiceDelegate*>(this);
            // Closed here: the focus it loses on the way must not commit it again.
            box->removeEventFilter(self);
            // Commit before close: the view answers commitData by calling setModelData, which
            // still needs the box and its text.
            emit self->commitData(box);
            emit self->closeEditor(box, QAbstractItemDelegate::NoHint);
        });
        return box;
    }
    // A cell text that is not among the entries gives index -1, a box with nothing selected.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString()));
    }
    // The model is written first and the callback runs second, so the values ApplyActionRule sets
    // for the row come after the picked text. The callback gets grid coordinates: with one fixed
    // row, model row 0 is reported as grid row 1.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const QString text = static_cast<QComboBox*>(editor)->currentText();
        model->setData(index, text, Qt::EditRole);
        m_Ended(index.row() + m_pGrid->GetFixedRowCount(), index.column() + m_pGrid->GetFixedColumnCount(), text);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        m_pLook->paint(painter, option, index);
    }

  private:
    // Not owned: the grid is this delegate's parent.
    CGridCtrl* m_pGrid;
    QAbstractItemDelegate* m_pLook;
    QStringList m_Choices;
    std::function<void(int, int, const QString&)> m_Ended;
};

}  // namespace

// Returns the texts in value order, as the delegate offers them.
QStringList CHotKeyDlg::Choices(int column) {
    QStringList texts;
    if (const TChoiceList* list = ChoiceListOf(column))
        for (const char* text : list->texts) texts << QString::fromUtf8(text);
    return texts;
}

// The controls must all exist before the last part fills them, and the delegates are in place
// before the first key row is added.
CHotKeyDlg::CHotKeyDlg(QWidget* parent) : QDialog(parent) {
    AssertOnUiThread("CHotKeyDlg");
    setWindowTitle(QStringLiteral("快捷键设置"));
    setObjectName(QStringLiteral("hotKeyDlg360"));

    m_pGrid = new CGridCtrl(this);
    m_pGrid->setObjectName(QStringLiteral("grid1100"));
    m_pGrid->SetColumnCount(6);
    m_pGrid->SetFixedRowCount(1);
    // One row is the title row alone; AddKeyRow appends the others.
    m_pGrid->SetRowCount(1);
    const char* const titles[] = {"快捷键", "动作", "买卖", "价格", "N=", "开平"};
    for (int c = 0; c < 6; ++c) {
        // The grid takes GBK bytes, while the literals are UTF-8.
        m_pGrid->SetColumnTitle(c, ToGbk(QString::fromUtf8(titles[c])).c_str());
        m_pGrid->SetItemFormat(0, c, Qt::AlignCenter);
    }
    m_pGrid->SetColumnWidth(COLUMN_ACTION, 100);
    m_pGrid->SetColumnWidth(COLUMN_PRICE_TYPE, 110);
    m_pGrid->SetDefaultRowHeight(24);
    m_pGrid->SetEditable(true);
    for (const TChoiceList& list : kChoiceLists)
        m_pGrid->setItemDelegateForColumn(
            list.column, new CChoiceDelegate(m_pGrid, Choices(list.column),
                                             [this](int row, int column, const QString& text) { OnEndEdit(row, column, text); }));
    // Wide enough for all six columns beside the frame and a vertical scroll bar, with 2 pixels to
    // spare. It has to follow the SetColumnWidth calls, whose results it adds up.
    int width = 2 * m_pGrid->frameWidth() + m_pGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    for (int c = 0; c < 6; ++c) width += m_pGrid->GetColumnWidth(c);
    m_pGrid->setMinimumSize(width, 220);

    auto* add = new QPushButton(QStringLiteral("增加行"), this);
    add->setObjectName(QStringLiteral("add1064"));
    auto* remove = new QPushButton(QStringLiteral("删除行"), this);
    remove->setObjectName(QStringLiteral("delete1020"));
    connect(add, &QPushButton::clicked, this, &CHotKeyDlg::OnAddRow);
    connect(remove, &QPushButton::clicked, this, &CHotKeyDlg::OnDeleteRow);

    auto check = [this](const QString& text, const char* name) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    // A key is one character, so the edit holds at most one; whether that character is allowed is
    // tested in ReadPaneKeys.
    auto keyEdit = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(1);
        edit->setFixedWidth(36);
        edit->setAlignment(Qt::AlignCenter);
        return edit;
    };
    m_pPriceCheck = check(QStringLiteral("价格"), "check1171");
    m_pAddPrice = keyEdit("edit1048");
    m_pSubPrice = keyEdit("edit1154");
    m_pVolumeCheck = check(QStringLiteral("手数"), "check1169");
    m_pAddVolume = keyEdit("edit1047");
    m_pSubVolume = keyEdit("edit1150");
    m_pNewOrderCheck = check(QStringLiteral("下单"), "check1131");
    m_pNewOrder = keyEdit("edit1207");
    m_pCancelLastCheck = check(QStringLiteral("撤销最后一笔委托"), "check1062");
    m_pCancelLast = keyEdit("edit1174");
    m_pCancelAllCheck = check(QStringLiteral("撤销所有委托"), "check1106");
    m_pCancelAll = keyEdit("edit1175");

    auto* pane = new QGroupBox(QStringLiteral("下单板"), this);
    auto* paneLayout = new QGridLayout(pane);
    paneLayout->addWidget(m_pPriceCheck, 0, 0);
    paneLayout->addWidget(new QLabel(QStringLiteral("加"), pane), 0, 1);
    paneLayout->addWidget(m_pAddPrice, 0, 2);
    paneLayout->addWidget(new QLabel(QStringLiteral("减"), pane), 0, 3);
    paneLayout->addWidget(m_pSubPrice, 0, 4);
    paneLayout->addWidget(m_pVolumeCheck, 1, 0);
    paneLayout->addWidget(new QLabel(QStringLiteral("加"), pane), 1, 1);
    paneLayout->addWidget(m_pAddVolume, 1, 2);
    paneLayout->addWidget(new QLabel(QStringLiteral("减"), pane), 1, 3);
    paneLayout->addWidget(m_pSubVolume, 1, 4);
    paneLayout->addWidget(m_pNewOrderCheck, 2, 0);
    paneLayout->addWidget(m_pNewOrder, 2, 2);
    paneLayout->setColumnStretch(5, 1);

    auto* cancel = new QGroupBox(QStringLiteral("撤单"), this);
    auto* cancelLayout = new QGridLayout(cancel);
    cancelLayout->addWidget(m_pCancelLastCheck, 0, 0);
    cancelLayout->addWidget(m_pCancelLast, 0, 1);
    cancelLayout->addWidget(m_pCancelAllCheck, 1, 0);
    cancelLayout->addWidget(m_pCancelAll, 1, 1);
    cancelLayout->setColumnStretch(2, 1);

    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("save1"));
    save->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("取消"), this);
    close->setObjectName(QStringLiteral("cancel2"));
    connect(save, &QPushButton::clicked, this, &CHotKeyDlg::OnSave);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(new QLabel(QStringLiteral("F1 -- 开启/关闭 键盘下单"), this));
    rowButtons->addStretch(1);
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    auto* left = new QVBoxLayout;
    left->addWidget(m_pGrid, 1);
    left->addLayout(rowButtons);
    auto* dialogButtons = new QHBoxLayout;
    dialogButtons->addStretch(1);
    dialogButtons->addWidget(save);
    dialogButtons->addWidget(close);
    auto* right = new QVBoxLayout;
    right->addWidget(pane);
    right->addWidget(cancel);
    right->addStretch(1);
    right->addLayout(dialogButtons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    // Filled from what is in force: the engine's table in key order, the pane keys.
    if (g_pHotKeyEngine != nullptr)
        for (const auto& [key, binding] : g_pHotKeyEngine->Keys())
            if (binding != nullptr) AddKeyRow(binding.get());
    // One flush after all rows, rather than one per row.
    m_pGrid->FlushNow();
    const TPaneHotKeys keys = CurrentPaneHotKeys();
    const struct {
        QLineEdit* edit;
        char key;
    } edits[] = {{m_pAddPrice, keys.addPrice},     {m_pSubPrice, keys.subPrice}, {m_pAddVolume, keys.addVolume},
                 {m_pSubVolume, keys.subVolume},   {m_pNewOrder, keys.newOrder}, {m_pCancelLast, keys.cancelLast},
                 {m_pCancelAll, keys.cancelAll}};
    // Key 0 means no key and shows as an empty edit; ReadPaneKeys turns an empty edit back into 0.
    for (const auto& e : edits) e.edit->setText(e.key != 0 ? QString(QChar::fromLatin1(e.key)) : QString());
    m_pPriceCheck->setChecked(keys.priceEnable);
    m_pVolumeCheck->setChecked(keys.volumeEnable);
    m_pNewOrderCheck->setChecked(keys.newOrderEnable);
    m_pCancelLastCheck->setChecked(keys.cancelLastEnable);
    m_pCancelAllCheck->setChecked(keys.cancelAllEnable);
}

// Null starts from the default values of TKeysPlaceOrder, with open / close set to automatic. All
// four choices are looked up before the row is inserted, so a binding with an unknown value leaves
// no half-filled row behind.
void CHotKeyDlg::AddKeyRow(const TKeysPlaceOrder* binding) {
    TKeysPlaceOrder fresh;
    fresh.openClose = '2';
    const TKeysPlaceOrder& b = binding != nullptr ? *binding : fresh;
    const QString action = ChoiceText(COLUMN_ACTION, b.action);
    const QString direction = ChoiceText(COLUMN_DIRECTION, b.direction);
    const QString priceType = ChoiceText(COLUMN_PRICE_TYPE, b.priceType);
    const QString openClose = ChoiceText(COLUMN_OPEN_CLOSE, b.openClose);
    if (action.isEmpty() || direction.isEmpty() || priceType.isEmpty() || openClose.isEmpty()) return;
    // A new row starts without a key, and ReadTable refuses the save until one is typed.
    const int row = m_pGrid->InsertRow(binding != nullptr ? QString(QChar::fromLatin1(b.key)) : QString());
    if (row < 0) return;
    m_pGrid->SetItemText(row, COLUMN_ACTION, action);
    m_pGrid->SetItemText(row, COLUMN_DIRECTION, direction);
    m_pGrid->SetItemText(row, COLUMN_PRICE_TYPE, priceType);
    m_pGrid->SetItemText(row, COLUMN_N, QString::number(b.nParam));
    m_pGrid->SetItemText(row, COLUMN_OPEN_CLOSE, openClose);
    for (int c = 0; c < 6; ++c) m_pGrid->SetItemFormat(row, c, Qt::AlignCenter);
    // The rule overwrites what was just filled in: a stored binding with action '1' and N 5 shows
    // N 0, and a save then writes 0.
    if (b.action != '0') ApplyActionRule(row, b.action);
}

// Action '1' takes the sell volume, so the row becomes buy at the ask, price type '3'; action '2'
// becomes sell at the bid, price type '2'. Going back to '0' unlocks the cells but leaves the
// texts the rule had set. Any other action changes nothing.
void CHotKeyDlg::ApplyActionRule(int row, char action) {
    const bool fixed = action == '1' || action == '2';
    if (action == '1') {
        m_pGrid->SetItemText(row, COLUMN_DIRECTION, ChoiceText(COLUMN_DIRECTION, '1'));
        m_pGrid->SetItemText(row, COLUMN_PRICE_TYPE, ChoiceText(COLUMN_PRICE_TYPE, '3'));
    } else if (action == '2') {
        m_pGrid->SetItemText(row, COLUMN_DIRECTION, ChoiceText(COLUMN_DIRECTION, '2'));
        m_pGrid->SetItemText(row, COLUMN_PRICE_TYPE, ChoiceText(COLUMN_PRICE_TYPE, '2'));
    } else if (action != '0') {
        return;
    }
    if (fixed) {
        m_pGrid->SetItemText(row, COLUMN_N, QStringLiteral("0"));
        m_pGrid->SetItemText(row, COLUMN_OPEN_CLOSE, ChoiceText(COLUMN_OPEN_CLOSE, '2'));
    }
    // Runs over columns 2 to 5, so these four must stay adjacent in the column enum.
    for (int c = COLUMN_DIRECTION; c <= COLUMN_OPEN_CLOSE; ++c) m_pGrid->SetItemReadOnly(row, c, fixed);
    m_pGrid->FlushNow();
}

// The choice delegates call this after a pick. Just the action column has consequences for other
// cells: "1-卖量买进" passes '1' to the rule.
void CHotKeyDlg::OnEndEdit(int row, int column, const QString& text) {
    if (column == COLUMN_ACTION && text.size() >= 2) ApplyActionRule(row, text.at(0).toLatin1());
    m_pGrid->FlushNow();
}

// The row is added to the grid alone; the engine's table stays as it is until a save succeeds.
void CHotKeyDlg::OnAddRow() {
    AddKeyRow(nullptr);
    m_pGrid->FlushNow();
}

void CHotKeyDlg::OnDeleteRow() {
    // A model index without the title row, hence the fixed count added below. It is invalid when
    // no cell is current.
    const QModelIndex current = m_pGrid->currentIndex();
    if (!current.isValid()) return;
    const int row = current.row() + m_pGrid->GetFixedRowCount();
    // Keeps the title row and rows past the end out of DeleteRow.
    if (row < m_pGrid->GetFixedRowCount() || row >= m_pGrid->GetRowCount()) return;
    m_pGrid->DeleteRow(row);
    m_pGrid->FlushNow();
}

// Stops at the first bad row after showing its box, and may then leave the table partly filled, so
// the caller must drop it on false. A grid without key rows gives an empty table and true.
bool CHotKeyDlg::ReadTable(TKeysPlaceOrderMap& table) {
    for (int row = m_pGrid->GetFixedRowCount(); row < m_pGrid->GetRowCount(); ++row) {
        const QString keyText = m_pGrid->GetItemText(row, COLUMN_KEY);
        // The size is tested first because at(0) needs a character; an empty key cell fails here.
        if (keyText.size() != 1 || !IsKeyCode(keyText.at(0))) {
            ShowMessageBox(this, keyText + QStringLiteral(" 快捷键不合法"));
            return false;
        }
        const char key = keyText.at(0).toLatin1();
        // Tested before the insertion, as emplace would silently keep the earlier row.
        if (table.count(key) != 0) {
            ShowMessageBox(this, keyText + QStringLiteral(" 快捷键重复"));
            return false;
        }
        // A negative or broken N would move the order far from the market.
        const QString n = m_pGrid->GetItemText(row, COLUMN_N);
        if (!IsWholeN(n)) {
            ShowMessageBox(this, QString::asprintf("快捷键 %c 的N值不合法", key));
            return false;
        }
        // A new object per row: the bindings the engine is using are not touched by a save that
        // fails later.
        auto binding = boost::shared_ptr<TKeysPlaceOrder>(new TKeysPlaceOrder);
        binding->key = key;
        // The value behind a choice cell: "2-卖" gives '2', an empty cell gives '\0'.
        auto first = [&](int column) {
            const QString text = m_pGrid->GetItemText(row, column);
            return text.isEmpty() ? '\0' : text.at(0).toLatin1();
        };
        binding->action = first(COLUMN_ACTION);
        binding->direction = first(COLUMN_DIRECTION);
        binding->priceType = first(COLUMN_PRICE_TYPE);
        binding->nParam = n.toInt();  // empty: 0
        binding->openClose = first(COLUMN_OPEN_CLOSE);
        table.emplace(key, std::move(binding));
    }
    return true;
}

// Needs the complete table from ReadTable, because a pane key may not repeat an order key. On
// false the keys may be partly written and must be dropped.
bool CHotKeyDlg::ReadPaneKeys(const TKeysPlaceOrderMap& table, TPaneHotKeys& keys) {
    // The price switch and the volume switch each govern two edits; the other three switches have
    // one edit each.
    const struct {
        QLineEdit* edit;
        QCheckBox* check;
        char TPaneHotKeys::*key;
        const char* duplicate;
    } edits[] = {
        {m_pAddPrice, m_pPriceCheck, &TPaneHotKeys::addPrice, "快捷键重复--增加报单价"},
        {m_pSubPrice, m_pPriceCheck, &TPaneHotKeys::subPrice, "快捷键重复--减少报单价"},
        {m_pAddVolume, m_pVolumeCheck, &TPaneHotKeys::addVolume, "快捷键重复--增加报单量"},
        {m_pSubVolume, m_pVolumeCheck, &TPaneHotKeys::subVolume, "快捷键重复--减少报单量"},
        {m_pNewOrder, m_pNewOrderCheck, &TPaneHotKeys::newOrder, "快捷键重复--下单"},
        {m_pCancelLast, m_pCancelLastCheck, &TPaneHotKeys::cancelLast, "快捷键重复--撤销最后一笔委托"},
        {m_pCancelAll, m_pCancelAllCheck, &TPaneHotKeys::cancelAll, "快捷键重复--撤销所有委托"},
    };
    // The pane keys taken so far. When two edits share a key, the later one in the array is named:
    // 'a' for both raising and lowering the price reports the lowering.
    std::string accepted;
    for (const auto& e : edits) {
        const QString text = e.edit->text();
        // With the length limit of 1 this means an empty edit. It is accepted as 0 when the switch
        // is off, but a switched-on price needs both its keys.
        if (text.size() != 1) {
            if (e.check->isChecked()) {
                ShowMessageBox(this, text + QStringLiteral(" 快捷键不合法"));
                return false;
            }
            keys.*e.key = 0;
            continue;
        }
        // From here on the switch plays no part: a filled edit must be valid and unique even when
        // switched off, since its key is stored and could be switched on later.
        if (!IsKeyCode(text.at(0))) {
            ShowMessageBox(this, text + QStringLiteral(" 快捷键不合法"));
            return false;
        }
        const char key = text.at(0).toLatin1();
        if (accepted.find(key) != std::string::npos || table.count(key) != 0) {
            ShowMessageBox(this, QString::fromUtf8(e.duplicate));
            return false;
        }
        accepted += key;
        keys.*e.key = key;
    }
    // The switches are stored beside the keys, so turning one off does not lose its key.
    keys.priceEnable = m_pPriceCheck->isChecked();
    keys.volumeEnable = m_pVolumeCheck->isChecked();
    keys.newOrderEnable = m_pNewOrderCheck->isChecked();
    keys.cancelLastEnable = m_pCancelLastCheck->isChecked();
    keys.cancelAllEnable = m_pCancelAllCheck->isChecked();
    return true;
}

// Works on local objects, so returning early changes nothing outside the dialog.
void CHotKeyDlg::OnSave() {
    AssertOnUiThread("CHotKeyDlg::OnSave");
    TKeysPlaceOrderMap table;
    TPaneHotKeys keys;
    // The order matters: the pane keys are compared with a table that is already complete.
    if (!ReadTable(table) || !ReadPaneKeys(table, keys)) return;
    // Any result but 0 is a failure; the dialog stays open with the entries still there for
    // another try.
    if (SaveHotKeySettings(keys, table) != 0) {
        ShowMessageBox(this, QStringLiteral("快捷键设置失败"));
        return;
    }
    accept();
}
