// The key settings: the dialog driven as a trader drives it (typing keys into the grid and the
// edits, picking choices, "保存"), what it refuses with which text, the two files it writes,
// and the pane keys read back at the order pane's first update. A refused or failed save
// leaves every key and file as it was.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KeyBindings.h"
#include "PaneFixture.h"
#include "ShellTestSupport.h"
#include "core/AtomicFile.h"
#include "core/SystemData.h"
#include "settings/XmlStore.h"
#include "trading/HotKeyDlg.h"
#include "trading/HotKeyEngine.h"
#include "ui/GridCtrl.h"

namespace panetest {
namespace {

namespace fs = std::filesystem;

// Typing: ASCII as keys, anything else as an input method commits it.
void TypeText(QWidget* widget, const QString& text) {
    // Characters go one at a time, so a mixed text arrives in its own order. An empty text sends
    // nothing, which is why the helpers that call this clear the field first.
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClicks(widget, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(widget, &commit);
        }
    }
}

// The logged-in store (its user T001 names the files), the engine, and the dialog over them.
class HotKeyDlgGui : public CPaneFixture {
  protected:
    // The dialog's constructor takes no engine, so the engine is published through the global
    // before a test can call Open.
    HotKeyDlgGui() {
        m_Engine = std::make_unique<CHotKeyEngine>();
        g_pHotKeyEngine = m_Engine.get();
    }
    // The dialog goes first, while the engine it was opened over still exists. The pane keys are
    // global state outside this fixture and would otherwise carry over into the next test.
    ~HotKeyDlgGui() override {
        m_Dialog.reset();
        ApplyPaneHotKeys({});
        m_Engine.reset();
    }

    // Tests put their keys in force before calling this, because the new dialog shows the keys it
    // finds at that moment.
    void Open() {
        m_Dialog = std::make_unique<CHotKeyDlg>();
        m_Dialog->show();
    }
    CGridCtrl& Grid() { return *m_Dialog->Grid(); }
    // Rows are counted as the grid counts them, header included, while the model starts below the
    // header. With one header row, grid row 1 is model row 0. Columns are not shifted.
    QModelIndex Index(int row, int column) {
        return Grid().model()->index(row - Grid().GetFixedRowCount(), column);
    }
    QString Shown(int row, int column) { return Grid().model()->data(Index(row, column)).toString(); }
    bool Editable(int row, int column) { return Grid().model()->flags(Index(row, column)) & Qt::ItemIsEditable; }
    // The lookup is by object name and type together; a mismatch in either gives null.
    template <typename T>
    T* Control(const char* name) {
        return m_Dialog->findChild<T*>(QString::fromLatin1(name));
    }

    // Typing into a grid cell: the cell's editor, the text, Enter.
    void TypeCell(int row, int column, const QString& text) {
        const QModelIndex index = Index(row, column);
        Grid().setCurrentIndex(index);
        Grid().edit(index);
        // A locked cell opens no editor, so this is null for it and the assertion reports the
        // cell. A failed assertion returns from this helper, not from the test that called it.
        auto* editor = qobject_cast<QLineEdit*>(Grid().indexWidget(index));
        ASSERT_NE(editor, nullptr) << row << "," << column;
        // The old content is removed explicitly, so that typing an empty text really leaves the
        // cell empty.
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        TypeText(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits and closes the editor once the key press is done.
        ASSERT_TRUE(ProcessUntil([&] { return Grid().indexWidget(index) == nullptr; }));
    }
    // Picking an entry of a choice cell.
    void ChooseCell(int row, int column, const char* entry) {
        const QModelIndex index = Index(row, column);
        Grid().setCurrentIndex(index);
        Grid().edit(index);
        auto* box = qobject_cast<QComboBox*>(Grid().indexWidget(index));
        ASSERT_NE(box, nullptr) << row << "," << column;
        // The match is on the whole label, so an entry must be given with its code, as in "2-卖". A
        // label that is not in the list gives -1.
        const int i = box->findText(QString::fromUtf8(entry));
        ASSERT_GE(i, 0) << entry;
        // Setting the index from code does not emit activated, which Qt reserves for a choice made
        // by the user. It is emitted by hand so that the grid sees a pick.
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    // "增加行" and the new row's key, action and N; its grid row.
    int AddRow(const QString& key, const char* action, const QString& n) {
        // The new row is taken to be the last one, so its number is read after the click: with a
        // header and one row present, the click makes three rows and the new one is row 2.
        QTest::mouseClick(Control<QPushButton>("add1064"), Qt::LeftButton);
        const int row = Grid().GetRowCount() - 1;
        TypeCell(row, CHotKeyDlg::COLUMN_KEY, key);
        // The action is set before N is typed. An action that locks the N column would leave
        // TypeCell without an editor, so a test that needs one passes null here and chooses the
        // action afterwards.
        if (action != nullptr) ChooseCell(row, CHotKeyDlg::COLUMN_ACTION, action);
        TypeCell(row, CHotKeyDlg::COLUMN_N, n);
        return row;
    }
    // An empty text leaves the edit blank, which is how the tests express "no key".
    void TypeKey(const char* edit, const QString& text) {
        auto* line = Control<QLineEdit>(edit);
        ASSERT_NE(line, nullptr) << edit;
        line->setFocus();
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        TypeText(line, text);
    }
    // A click toggles the box, so it is sent just when the state differs. Asking for the state the
    // box already has does nothing.
    void Tick(const char* check, bool on) {
        auto* box = Control<QCheckBox>(check);
        ASSERT_NE(box, nullptr) << check;
        if (box->isChecked() != on) QTest::mouseClick(box, Qt::LeftButton);
    }
    // "保存"; the boxes it showed.
    std::vector<TSeenBox> Save() {
        // The answerer must exist before the click, because the click runs the whole save,
        // including the message boxes it opens. An empty result means that the save showed no box.
        CBoxAnswerer answer(QMessageBox::Ok);
        QTest::mouseClick(Control<QPushButton>("save1"), Qt::LeftButton);
        return answer.Seen();
    }

    std::string PanePath() const { return PaneHotKeysPath("T001"); }
    std::string TablePath() const { return KeyTablePath("T001"); }

    // Declared before the dialog, so that the default destruction order also removes the dialog
    // first.
    std::unique_ptr<CHotKeyEngine> m_Engine;
    std::unique_ptr<CHotKeyDlg> m_Dialog;
};

// Keys in force before each save: a send key, the price keys switched on, one table key.
TPaneHotKeys KeysBefore() {
    // Fields not set here keep their defaults. The tests compare whole structs, so a change to a
    // volume or cancel key is noticed as well.
    TPaneHotKeys keys;
    keys.newOrder = 'n';
    keys.newOrderEnable = true;
    keys.addPrice = '+';
    keys.subPrice = '-';
    keys.priceEnable = true;
    return keys;
}

// One row as AddRow takes it. N is text, so that values which are not numbers can be typed.
struct TRowInput {
    const char* key;  // UTF-8, typed
    const char* action;  // null: left at "0-下单"
    const char* n;
};

// A case is applied in the order rows, pane keys, ticks, and then saved once. The box text is
// compared exactly.
struct TRefusedCase {
    const char* name;
    std::vector<TRowInput> rows;
    std::vector<std::pair<const char*, const char*>> paneKeys;  // edit, text typed
    std::vector<std::pair<const char*, bool>> ticks;
    QString box;
};

TEST_F(HotKeyDlgGui, ASaveThatIsRefusedSaysWhyAndChangesNoKeyAndNoFile) {
    // The box quotes the key as typed, so an empty key gives a text that starts with a space. The
    // ten-digit N, 1234567890, would still fit a 32-bit int (up to 2147483647), so its refusal is
    // not a matter of overflow. In a clash the box names a pane setting whose key was already
    // taken: p in both price edits is reported against 减少报单价.
    const std::vector<TRefusedCase> cases = {
        {"two letters", {{"ab", nullptr, "0"}}, {}, {}, QStringLiteral("ab 快捷键不合法")},
        {"a Chinese character", {{"中", nullptr, "0"}}, {}, {}, QStringLiteral("中 快捷键不合法")},
        {"no key", {{"", nullptr, "0"}}, {}, {}, QStringLiteral(" 快捷键不合法")},
        {"a key twice", {{"q", nullptr, "0"}, {"q", nullptr, "1"}}, {}, {}, QStringLiteral("q 快捷键重复")},
        {"N not a number", {{"q", nullptr, "2x"}}, {}, {}, QStringLiteral("快捷键 q 的N值不合法")},
        {"N with a fraction", {{"q", nullptr, "1.5"}}, {}, {}, QStringLiteral("快捷键 q 的N值不合法")},
        {"N negative", {{"q", nullptr, "-1"}}, {}, {}, QStringLiteral("快捷键 q 的N值不合法")},
        {"N of ten digits", {{"q", nullptr, "1234567890"}}, {}, {}, QStringLiteral("快捷键 q 的N值不合法")},
        {"a table key as the send key", {{"q", nullptr, "0"}}, {{"edit1207", "q"}}, {},
         QStringLiteral("快捷键重复--下单")},
        {"one pane key twice", {}, {{"edit1048", "p"}, {"edit1154", "p"}}, {}, QStringLiteral("快捷键重复--减少报单价")},
        {"the cancel-last key as the volume key", {}, {{"edit1047", "c"}, {"edit1174", "c"}}, {},
         QStringLiteral("快捷键重复--撤销最后一笔委托")},
        {"a Chinese pane key", {}, {{"edit1150", "中"}}, {}, QStringLiteral("中 快捷键不合法")},
        {"an empty price key while 价格 is ticked", {}, {{"edit1048", ""}}, {{"check1171", true}},
         QStringLiteral(" 快捷键不合法")},
        // The keys checked before the cancel-all key are not put in force either.
        {"the cancel-all key last", {{"q", nullptr, "0"}},
         {{"edit1048", "x"}, {"edit1047", "v"}, {"edit1207", "y"}, {"edit1174", "z"}, {"edit1175", ""}},
         {{"check1106", true}}, QStringLiteral(" 快捷键不合法")},
    };
    for (const TRefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyPaneHotKeys(KeysBefore());
        // The arguments are key, action, direction, price type, N and open-close. N is 3 because
        // no case types a 3, so finding it after the save shows that the old binding survived.
        m_Engine->SetKeys({{'k', Binding('k', '0', '1', '1', 3, '2')}});
        Open();
        for (const TRowInput& r : c.rows) AddRow(QString::fromUtf8(r.key), r.action, QString::fromUtf8(r.n));
        for (const auto& [edit, text] : c.paneKeys) TypeKey(edit, QString::fromUtf8(text));
        // KeysBefore already has the price keys on, so the case that ticks 价格 relies on the state
        // Tick finds and does not toggle it off.
        for (const auto& [check, on] : c.ticks) Tick(check, on);

        const std::vector<TSeenBox> boxes = Save();
        // Exactly one box: the save stops at the first thing it refuses and does not go on to
        // report others.
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_EQ(boxes[0].Text, c.box);
        // The dialog stays open with what was typed, so the input can be corrected and saved
        // again.
        EXPECT_TRUE(m_Dialog->isVisible());
        EXPECT_NE(m_Dialog->result(), QDialog::Accepted);
        EXPECT_TRUE(CurrentPaneHotKeys() == KeysBefore());
        ASSERT_EQ(m_Engine->Keys().size(), 1U);
        EXPECT_EQ(m_Engine->Keys().begin()->second->nParam, 3);
        // The checks come before any writing. The cases share one folder, so a file left by one
        // case would also fail those after it.
        EXPECT_FALSE(FileExists(PanePath()));
        EXPECT_FALSE(FileExists(TablePath()));
        m_Dialog.reset();
    }
}

TEST_F(HotKeyDlgGui, AKeyOfCode127FromTheFileIsShownAndRefused) {
    // Code 127 is a control character just past the last printable ASCII code, 126. It is put
    // straight into the engine, as a loaded file could do.
    m_Engine->SetKeys({{'\x7f', Binding('\x7f', '0', '1', '1', 0, '2')}});
    Open();
    // The header and one row: an unusable key is still listed, unlike a binding whose choices are
    // outside the lists.
    ASSERT_EQ(Grid().GetRowCount(), 2);
    // Nothing was edited, so the refusal shows that a save also checks rows that came from the
    // engine.
    const std::vector<TSeenBox> boxes = Save();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].Text, QString(QChar(0x7f)) + QStringLiteral(" 快捷键不合法"));
    EXPECT_FALSE(FileExists(TablePath()));
}

TEST_F(HotKeyDlgGui, ASaveWritesBothFilesAndOnlyThenPutsTheKeysInForce) {
    ApplyPaneHotKeys(KeysBefore());
    // Given as k then j, while the rows come out as j then k. Here j is a plain order with N 4,
    // and k uses action 2, which locks its order columns.
    m_Engine->SetKeys({{'k', Binding('k', '2', '2', '2', 0, '2')}, {'j', Binding('j', '0', '2', '3', 4, '1')}});
    Open();
    // The table's rows in key order, as the bindings hold them.
    ASSERT_EQ(Grid().GetRowCount(), 3);
    EXPECT_EQ(Shown(1, 0), QStringLiteral("j"));
    // A label starts with the stored code, so price type '3' is shown as the entry beginning with
    // 3.
    EXPECT_EQ(Shown(1, 3), QStringLiteral("3-卖1价超N价"));
    EXPECT_EQ(Shown(1, 4), QStringLiteral("4"));
    EXPECT_EQ(Shown(1, 5), QStringLiteral("1-平仓"));
    EXPECT_EQ(Shown(2, 1), QStringLiteral("2-买量卖出"));
    // The lock applies to a binding that is merely shown, not just after an action is picked in
    // the grid.
    EXPECT_FALSE(Editable(2, 3));
    EXPECT_EQ(Control<QLineEdit>("edit1207")->text(), QStringLiteral("n"));
    EXPECT_TRUE(Control<QCheckBox>("check1171")->isChecked());

    // "删除行" takes the focused row.
    Grid().setCurrentIndex(Index(1, 0));
    QTest::mouseClick(Control<QPushButton>("delete1020"), Qt::LeftButton);
    // The header and k remain, and k has moved up to row 1.
    ASSERT_EQ(Grid().GetRowCount(), 2);
    EXPECT_EQ(Shown(1, 0), QStringLiteral("k"));
    const int row = AddRow(QStringLiteral("<"), nullptr, QString());  // an empty N is 0
    EXPECT_EQ(Shown(row, 5), QStringLiteral("2-自动"));
    ChooseCell(row, CHotKeyDlg::COLUMN_OPEN_CLOSE, "3-平今");
    TypeKey("edit1048", QString());  // no price key: allowed once 价格 is unticked
    Tick("check1171", false);
    // Both & and the table key < are special in XML, so reading the two files back also tests how
    // they are stored.
    TypeKey("edit1175", QStringLiteral("&"));
    Tick("check1106", true);

    EXPECT_TRUE(Save().empty());
    EXPECT_EQ(m_Dialog->result(), QDialog::Accepted);
    // Built from the keys before the save, so fields the dialog was not told to change must come
    // through unchanged.
    TPaneHotKeys expected = KeysBefore();
    expected.addPrice = 0;
    expected.priceEnable = false;
    expected.cancelAll = '&';
    expected.cancelAllEnable = true;
    EXPECT_TRUE(CurrentPaneHotKeys() == expected);
    // The table replaces the engine's keys rather than adding to them: k and < are there, and the
    // deleted j is gone.
    ASSERT_EQ(m_Engine->Keys().size(), 2U);
    const TKeysPlaceOrder& lt = *m_Engine->Keys().at('<');
    // Action, direction and price type were not touched in the new row, so these are the defaults
    // of an added row.
    EXPECT_EQ(lt.action, '0');
    EXPECT_EQ(lt.direction, '1');
    EXPECT_EQ(lt.priceType, '1');
    EXPECT_EQ(lt.nParam, 0);
    EXPECT_EQ(lt.openClose, '3');
    EXPECT_EQ(m_Engine->Keys().at('k')->action, '2');

    // The table file keeps chars as decimal codes, in the order of the table.
    const std::string table = ReadFile(TablePath());
    // The tag is searched without its closing bracket, so attributes on the root do not matter.
    EXPECT_NE(table.find("<templateStruct"), std::string::npos);
    EXPECT_NE(table.find("<count>2</count>"), std::string::npos);
    // The code of < is 60. Further down, open-close '3' is 51, the code of the character and not
    // the digit's value.
    EXPECT_NE(table.find("<first>60</first>"), std::string::npos);
    EXPECT_NE(table.find("<GridColumnInfo.key>60</GridColumnInfo.key>"), std::string::npos);
    EXPECT_NE(table.find("<GridColumnInfo.openClose>51</GridColumnInfo.openClose>"), std::string::npos);
    EXPECT_LT(table.find("GridColumnInfo.key"), table.find("GridColumnInfo.action"));
    EXPECT_LT(table.find("GridColumnInfo.nParam"), table.find("GridColumnInfo.openClose"));
    // A second engine has no keys of its own, so what it holds after loading can come from the
    // file alone.
    CHotKeyEngine reread;
    ASSERT_EQ(reread.LoadKeys(), 0);
    EXPECT_EQ(reread.Keys().size(), 2U);
    EXPECT_EQ(reread.Keys().at('<')->openClose, '3');

    // The pane-key file reads back into the same keys.
    const std::string pane = ReadFile(PanePath());
    EXPECT_NE(pane.find("<HotKeys>"), std::string::npos);
    EXPECT_NE(pane.find("<CancelALLOrder Enable=\"1\">&amp;</CancelALLOrder>"), std::string::npos);
    EXPECT_NE(pane.find("<PriceChange Enable=\"0\">"), std::string::npos);
    // The keys are cleared first; otherwise the comparison would succeed even if nothing was read.
    ApplyPaneHotKeys({});
    LoadHotKeySettings(PanePath());
    EXPECT_TRUE(CurrentPaneHotKeys() == expected);
}

TEST_F(HotKeyDlgGui, SellVolumeBuyFixesAndLocksTheOrderColumnsAndPlacingFreesThem) {
    Open();
    // N 5 and the direction chosen next differ from what the action fixes, so the test can see
    // both being overwritten: 5 becomes 0 and 2-卖 becomes 1-买.
    const int row = AddRow(QStringLiteral("b"), nullptr, QStringLiteral("5"));
    ChooseCell(row, CHotKeyDlg::COLUMN_DIRECTION, "2-卖");
    ChooseCell(row, CHotKeyDlg::COLUMN_ACTION, "1-卖量买进");
    const QStringList fixed = {QStringLiteral("1-买"), QStringLiteral("3-卖1价超N价"), QStringLiteral("0"),
                               QStringLiteral("2-自动")};
    // The index into the expected texts relies on direction, price type, N and open-close being
    // four adjacent columns in that order.
    for (int c = CHotKeyDlg::COLUMN_DIRECTION; c <= CHotKeyDlg::COLUMN_OPEN_CLOSE; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Shown(row, c), fixed[c - CHotKeyDlg::COLUMN_DIRECTION]);
        EXPECT_FALSE(Editable(row, c));
    }
    // Going straight from one locking action to another sets the columns anew: the direction turns
    // to sell and the price type from 3 to 2.
    ChooseCell(row, CHotKeyDlg::COLUMN_ACTION, "2-买量卖出");
    EXPECT_EQ(Shown(row, CHotKeyDlg::COLUMN_DIRECTION), QStringLiteral("2-卖"));
    EXPECT_EQ(Shown(row, CHotKeyDlg::COLUMN_PRICE_TYPE), QStringLiteral("2-买1价超N价"));
    // Going back to a plain order unlocks the columns but does not reset them.
    ChooseCell(row, CHotKeyDlg::COLUMN_ACTION, "0-下单");
    for (int c = CHotKeyDlg::COLUMN_DIRECTION; c <= CHotKeyDlg::COLUMN_OPEN_CLOSE; ++c) EXPECT_TRUE(Editable(row, c));
    EXPECT_EQ(Shown(row, CHotKeyDlg::COLUMN_DIRECTION), QStringLiteral("2-卖"));  // kept
}

TEST_F(HotKeyDlgGui, ABindingOutsideTheListsIsNotShown) {
    // The first three each have one code outside its list: action 3 where the list ends at 2,
    // price type 4 where it ends at 3, and open-close 4 where it ends at 3. Open-close 0 is a
    // valid entry, so d is shown.
    m_Engine->SetKeys({{'a', Binding('a', '3', '1', '1', 0, '2')},
                       {'b', Binding('b', '0', '1', '4', 0, '2')},
                       {'c', Binding('c', '0', '1', '1', 0, '4')},
                       {'d', Binding('d', '0', '2', '2', 1, '0')}});
    Open();
    ASSERT_EQ(Grid().GetRowCount(), 2);
    EXPECT_EQ(Shown(1, 0), QStringLiteral("d"));
    EXPECT_EQ(Shown(1, 5), QStringLiteral("0-开仓"));
}

// A save that cannot write both files: the same box, the dialog stays, keys and files stay.
TEST_F(HotKeyDlgGui, ASaveThatCannotWriteBothFilesFailsAndChangesNoKeyAndNoFile) {
    const std::string oldTable = "<old table/>";
    const std::string oldPane = "<HotKeys><NewOrder Enable=\"1\">n</NewOrder></HotKeys>";
    enum TFault { FOLDER_IS_FILE, FOLDER_READ_ONLY, PANE_FILE_IS_A_FOLDER };
    const struct {
        const char* name;
        TFault fault;
    } cases[] = {
        {"customize is a file", FOLDER_IS_FILE},
        {"the folder refuses new files", FOLDER_READ_ONLY},
        {"the table is written, the pane keys are not", PANE_FILE_IS_A_FOLDER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault == FOLDER_READ_ONLY && RunningAsRoot()) continue;  // root writes anyway
        // Each case starts from an empty folder, so neither files nor a blocked path from the case
        // before can affect it.
        fs::remove_all("customize");
        fs::create_directory("customize");
        ApplyPaneHotKeys(KeysBefore());
        m_Engine->SetKeys({{'k', Binding('k', '0', '1', '1', 3, '2')}});
        Open();
        // These two edits are valid, so the save gets past the checks and fails in writing.
        // Neither q nor s may be in force afterwards.
        AddRow(QStringLiteral("q"), nullptr, QStringLiteral("1"));
        TypeKey("edit1207", QStringLiteral("s"));
        std::vector<TSeenBox> boxes;
        if (c.fault == PANE_FILE_IS_A_FOLDER) {
            WriteFile(TablePath(), oldTable);
            // The folder stands where the pane-key file should go, and its subfolder keeps it from
            // being empty, so it cannot simply be replaced by a file.
            fs::create_directories(PanePath() + "/held");
            boxes = Save();
            // The table file must hold its old text again even though the failure came at the
            // other file. Otherwise the two files would disagree about the keys.
            EXPECT_EQ(ReadFile(TablePath()), oldTable);
            EXPECT_TRUE(fs::is_directory(PanePath() + "/held"));
        } else {
            // The fault object lives until the old text has been checked. When customize is itself
            // a file, no table can exist under it, so the text is read from the path the object
            // reports.
            CSaveFault fault(c.fault == FOLDER_IS_FILE ? SaveFault::FolderIsFile : SaveFault::ReadOnlyFolder,
                             TablePath(), oldTable);
            boxes = Save();
            EXPECT_EQ(ReadFile(fault.KeptFile()), oldTable);
        }
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_EQ(boxes[0].Text, QStringLiteral("快捷键设置失败"));
        EXPECT_TRUE(m_Dialog->isVisible());
        EXPECT_TRUE(CurrentPaneHotKeys() == KeysBefore());
        ASSERT_EQ(m_Engine->Keys().size(), 1U);
        // The count of one together with k being present rules out the new q.
        EXPECT_EQ(m_Engine->Keys().count('k'), 1U);
        m_Dialog.reset();
    }
    // A pane-key file of its own is rewritten in place, whatever it held besides.
    fs::remove_all("customize");
    fs::create_directory("customize");
    WriteFile(PanePath(), "<Keys><Other/></Keys>");
    // The failed saves changed nothing, so the keys of KeysBefore are still in force and this
    // dialog opens with them. That is where the n in the last check comes from.
    Open();
    EXPECT_TRUE(Save().empty());
    const std::string pane = ReadFile(PanePath());
    // The root keeps its own name, Keys, while the foreign element under it is dropped.
    EXPECT_NE(pane.find("<Keys>"), std::string::npos);
    EXPECT_EQ(pane.find("<Other"), std::string::npos);
    EXPECT_NE(pane.find("<NewOrder Enable=\"1\">n</NewOrder>"), std::string::npos);
}

TEST_F(HotKeyDlgGui, DamagedFilesAreKeptBesideTheFreshOnes) {
    WriteFile(TablePath(), "<templateStruct>cut");
    WriteFile(PanePath(), "<HotKeys><NewOrder");
    // Damage is reported by its own code, not as 0, and no partly read keys are left in the
    // engine.
    EXPECT_EQ(m_Engine->LoadKeys(), XML_STORE_DAMAGED);
    EXPECT_TRUE(m_Engine->Keys().empty());
    Open();
    AddRow(QStringLiteral("q"), nullptr, QStringLiteral("1"));
    EXPECT_TRUE(Save().empty());
    // The damaged bytes are kept exactly as they were, under a second name, while the save
    // succeeds without a box.
    EXPECT_EQ(ReadFile(DamagedFilePath(TablePath())), "<templateStruct>cut");
    EXPECT_EQ(ReadFile(DamagedFilePath(PanePath())), "<HotKeys><NewOrder");
    CHotKeyEngine reread;
    EXPECT_EQ(reread.LoadKeys(), 0);
    EXPECT_EQ(reread.Keys().count('q'), 1U);
}

// The keys are those expected in force after the pane's first update, starting from none.
struct TLoadCase {
    const char* name;
    const char* file;  // null: no file
    TPaneHotKeys keys;
};

// Takes pointers to members, so a case names just the fields it sets. A key and its switch are set
// separately, because a file can give one without the other.
TPaneHotKeys Keys(std::initializer_list<std::pair<char TPaneHotKeys::*, char>> keys,
                  std::initializer_list<bool TPaneHotKeys::*> on) {
    TPaneHotKeys result;
    for (const auto& [member, key] : keys) result.*member = key;
    for (bool TPaneHotKeys::*member : on) result.*member = true;
    return result;
}

TEST_F(HotKeyDlgGui, TheOrderPaneReadsThePaneKeysAtItsFirstUpdate) {
    using K = TPaneHotKeys;
    // A key is read even when its group stays off, as + and l are. Of a longer text the first
    // character counts, so "ab" gives a. The root's name does not matter. In the last case the
    // root is not closed, so even its complete NewOrder element is ignored.
    const TLoadCase cases[] = {
        {"no file", nullptr, {}},
        {"every group",
         "<HotKeys><PriceChange Enable=\"1\"><AddPrice>+</AddPrice><SubPrice>-</SubPrice></PriceChange>"
         "<VolumeChange Enable=\"1\"><AddVolume>]</AddVolume><SubVolume>[</SubVolume></VolumeChange>"
         "<NewOrder Enable=\"1\">n</NewOrder><CancelLastOrder Enable=\"1\">l</CancelLastOrder>"
         "<CancelALLOrder Enable=\"1\">a</CancelALLOrder></HotKeys>",
         Keys({{&K::addPrice, '+'}, {&K::subPrice, '-'}, {&K::addVolume, ']'}, {&K::subVolume, '['},
               {&K::newOrder, 'n'}, {&K::cancelLast, 'l'}, {&K::cancelAll, 'a'}},
              {&K::priceEnable, &K::volumeEnable, &K::newOrderEnable, &K::cancelLastEnable, &K::cancelAllEnable})},
        {"Enable 0 leaves a group off, yes turns it on, a missing Enable leaves it",
         "<Any><PriceChange Enable=\"0\"><AddPrice>+</AddPrice></PriceChange>"
         "<NewOrder Enable=\"yes\">ab</NewOrder><CancelLastOrder>l</CancelLastOrder></Any>",
         Keys({{&K::addPrice, '+'}, {&K::newOrder, 'a'}, {&K::cancelLast, 'l'}}, {&K::newOrderEnable})},
        {"an empty key text is no key", "<HotKeys><NewOrder Enable=\"1\"></NewOrder></HotKeys>",
         Keys({}, {&K::newOrderEnable})},
        {"a damaged file changes nothing", "<HotKeys><NewOrder Enable=\"1\">n</NewOrder>", {}},
    };
    for (const TLoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, keys read in one case would still be in force in the next, and the cases
        // that expect no change would compare against them.
        ApplyPaneHotKeys({});
        std::error_code ec;
        // A missing file is no error here, and the overload with an error code does not throw on
        // other failures.
        fs::remove(PanePath(), ec);
        if (c.file != nullptr) WriteFile(PanePath(), c.file);
        // A new pane for each file, because the keys are read at a pane's first update.
        COrderPaneDialog pane;
        pane.OnInitialUpdate();
        EXPECT_TRUE(CurrentPaneHotKeys() == c.keys);
    }
}

}  // namespace
}  // namespace panetest
