/*
 * Sends simulated keys and steps to the numeric line edit, the spin edit and a grid cell edited
 * through that spin edit, then compares the text left behind. The first two are tested alone, from
 * tables of start text, input and result. The grid tests share a fixture whose current cell holds
 * 7, and two of them compare the text in the end-of-edit signal with the text the cell keeps.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "UiTestSupport.h"
#include "ui/DoubleEdit.h"
#include "ui/GridCtrl.h"
#include "ui/SpinEdit.h"

namespace {

class NumericEditGui : public ::testing::Test {
  protected:
    void SetUp() override { TestApp(); }
};

TEST_F(NumericEditGui, DoubleEditTakesOnlyAnUnsignedDecimal) {
    struct TCase {
        const char* start;
        const char* typed;
        const char* after;
    };
    const TCase cases[] = {
        {"12.5", ".", "12.5"},   // a second point
        {"12.5", "-", "12.5"},   // no sign
        {"12.5", "3", "12.53"},  // a digit
        {"", ".", "."},          // the first point
        {"7", "e", "7"},         // no exponent, no letters
        {"7", "+", "7"},
        {"7", " ", "7"},
        {"1", "0", "10"},
    };
    for (const auto& c : cases) {
        CDoubleEdit edit;
        edit.setText(QString::fromLatin1(c.start));
        // Puts the cursor at the end with nothing selected, so the key appends: 12.5 and 3 give
        // 12.53.
        edit.end(false);
        QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.after)) << c.start << " + " << c.typed;
    }
    CDoubleEdit edit;
    edit.setText(QStringLiteral("12.5"));
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("12."));
    // Pasted text is held to the same rule.
    edit.clear();
    // The sign rejects the whole insert, so the field stays empty instead of keeping 3.2.
    edit.insert(QStringLiteral("-3.2"));
    EXPECT_EQ(edit.text(), QString());
    edit.insert(QStringLiteral("3.25"));
    EXPECT_EQ(edit.text(), QStringLiteral("3.25"));
}

TEST_F(NumericEditGui, SpinSteps) {
    struct TCase {
        TSpinKind kind;
        const char* text;
        int steps;
        const char* after;
    };
    // Empty or unreadable text counts as 0, so one step gives 1 or 0.000001. An 'n' kind steps by
    // its third value, 10 - 5 = 5; a 'd' kind steps by its second and shows six decimals, 1.5 -
    // 0.2 = 1.300000.
    const TCase cases[] = {
        {{}, "7", 1, "8"},
        {{}, "7", -1, "6"},
        {{}, "", 1, "1"},
        {{'n', 1e-6, 5}, "10", -1, "5"},
        {{'d', 1e-6, 1}, "1.5", 1, "1.500001"},
        {{'d', 0.2, 1}, "1.5", -1, "1.300000"},
        {{'d', 1e-6, 1}, "abc", 1, "0.000001"},
    };
    for (const auto& c : cases) {
        CSpinEdit spin(nullptr, c.kind);
        spin.SetText(QString::fromLatin1(c.text));
        spin.stepBy(c.steps);
        EXPECT_EQ(spin.Text(), QString::fromLatin1(c.after)) << c.text << " " << c.steps;
    }
    // The button's upper arrow grows the value.
    CSpinEdit spin(nullptr, TSpinKind{});
    spin.SetText(QStringLiteral("7"));
    spin.show();
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.Text(), QStringLiteral("8"));
}

class SpinCellGui : public NumericEditGui {
  protected:
    void SetUp() override {
        NumericEditGui::SetUp();
        grid.SetColumnCount(2);
        grid.SetFixedRowCount(1);
        grid.SetRowCount(2);
        grid.SetItemText(1, 1, QStringLiteral("7"));
        grid.SetCellSpin(1, 1);
        grid.SetItemText(1, 0, QStringLiteral("only"));
        grid.SetItemReadOnly(1, 0, true);
        grid.SetEditable(true);
        grid.resize(400, 200);
        grid.show();
        grid.activateWindow();
        grid.FlushNow();
        grid.setFocus();
        // Model rows leave out the fixed row, so model index (0, 1) is the cell the grid calls (1,
        // 1).
        grid.setCurrentIndex(grid.model()->index(0, 1));
    }

    CSpinEdit* Editor() { return grid.findChild<CSpinEdit*>(); }

    // Members are built before SetUp runs, so the TestApp call there would come too late for the
    // grid.
    TTestAppGuard app;
    CGridCtrl grid;
};

TEST_F(SpinCellGui, EscReportsTheTextWithItsKeyAndLeavesTheCell) {
    QSignalSpy ended(&grid, &CGridCtrl::EndEdit);
    grid.edit(grid.currentIndex());
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->Text(), QStringLiteral("7"));
    Editor()->stepBy(1);
    QTest::keyClick(Editor(), Qt::Key_Escape);
    ASSERT_TRUE(ProcessUntil([&] { return ended.count() == 1; }));
    EXPECT_EQ(ended.at(0).at(0).toInt(), 1);
    EXPECT_EQ(ended.at(0).at(1).toInt(), 1);
    // The signal carries the stepped 8 while the cell still holds 7: Esc reports the text without
    // storing it.
    EXPECT_EQ(ended.at(0).at(2).toString(), QStringLiteral("8"));
    EXPECT_EQ(ended.at(0).at(3).toInt(), 27);
    EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("7"));
}

TEST_F(SpinCellGui, EnterKeepsTheSteppedValue) {
    QSignalSpy ended(&grid, &CGridCtrl::EndEdit);
    grid.edit(grid.currentIndex());
    ASSERT_NE(Editor(), nullptr);
    Editor()->stepBy(-1);
    QTest::keyClick(Editor(), Qt::Key_Return);
    ASSERT_TRUE(ProcessUntil([&] { return ended.count() == 1; }));
    EXPECT_EQ(ended.at(0).at(2).toString(), QStringLiteral("6"));
    // Return reports 13 where Esc reports 27, and here the stepped 7 - 1 = 6 does reach the cell.
    EXPECT_EQ(ended.at(0).at(3).toInt(), 13);
    EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("6"));
}

TEST_F(SpinCellGui, TypingADigitStartsTheEditWithIt) {
    QTest::keyClick(grid.viewport(), Qt::Key_5);
    ASSERT_TRUE(ProcessUntil([&] { return Editor() != nullptr; }));
    // The digit replaces the old 7, so the text is 5 and not 75.
    EXPECT_EQ(Editor()->Text(), QStringLiteral("5"));
}

TEST_F(SpinCellGui, ReadOnlyCellsAreNotEdited) {
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(grid.model()->flags(grid.model()->index(0, 1)) & Qt::ItemIsEditable);
}

}  // namespace
