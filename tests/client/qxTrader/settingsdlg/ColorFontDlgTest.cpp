/*
 * Drives the colour and font dialog with real clicks and keys, then checks what reached the
 * settings file. The fixture loads the look before a dialog opens, and its modal responder fills
 * in the nested colour or font dialog from `pickColour` or `pickFont`. A test must therefore set
 * the pick before the click that opens the nested dialog. Results are read by loading the file
 * again or by comparing its bytes.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <QColorDialog>
#include <QFontDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "DialogTestSupport.h"
#include "settings/ColorFont.h"
#include "settingsdlg/ColorFontDlg.h"
#include "ui/ColorButton.h"

namespace {

class ColorFontDlgGui : public DialogFolderTest {
  protected:
    void SetUp() override {
        DialogFolderTest::SetUp();
        ASSERT_EQ(LoadColorFont(), 0);  // writes the default look
        // The lambda captures the fixture, so it reads the picks when the nested dialog appears,
        // not when this line runs. Without accept() the window would stay open and be handed over
        // again at each poll.
        modals.otherModal = [this](QWidget* modal) {
            if (auto* colours = qobject_cast<QColorDialog*>(modal)) {
                colours->setCurrentColor(pickColour);
                colours->accept();
            } else if (auto* fonts = qobject_cast<QFontDialog*>(modal)) {
                fonts->setCurrentFont(pickFont);
                fonts->accept();
            }
        };
    }
    void Open() {
        dialog = std::make_unique<CColorFontDlg>();
        dialog->show();
        // A failed ASSERT here leaves only Open(); the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    template <class T>
    T* Find(const char* name) {
        return FindChild<T>(*dialog, name);
    }
    void Click(const char* name) { ClickButton(Find<QAbstractButton>(name)); }

    QColor pickColour;
    QFont pickFont;
    std::unique_ptr<CColorFontDlg> dialog;
    // Declared last and so destroyed first: its timer stops before the dialog and the picks that
    // `otherModal` reads are gone.
    CModalResponder modals;
};

TEST_F(ColorFontDlgGui, ShowsTheStoresLook) {
    Open();
    EXPECT_EQ(Find<QPushButton>("font")->text(), QStringLiteral("宋体 - (字号)11 - (加粗)0"));
    EXPECT_EQ(Find<QSpinBox>("rowHeight")->value(), 30);
    EXPECT_EQ(Find<CColorButton>("upColor")->ColorRef(), MakeRgb(255, 0, 0));
    EXPECT_EQ(Find<CColorButton>("texColor")->ColorRef(), 0xffffffu);
}

// The rows grow to twice the point size, never shrink.
struct TFontCase {
    int points;
    int rowHeight;
};
// Must stay in the namespace of TFontCase, since gtest finds it by argument-dependent lookup.
void PrintTo(const TFontCase& c, std::ostream* os) { *os << c.points << "pt"; }


class ColorFontDlgFontsGui : public ColorFontDlgGui, public ::testing::WithParamInterface<TFontCase> {};

TEST_P(ColorFontDlgFontsGui, ChosenFontAndColoursAreSaved) {
    Open();
    pickFont = QFont(QStringLiteral("Noto Sans CJK SC"), GetParam().points);
    pickFont.setBold(true);
    Click("font");
    EXPECT_EQ(Find<QSpinBox>("rowHeight")->value(), GetParam().rowHeight);
    pickColour = QColor(0x10, 0x20, 0x30);
    Click("backColor2");
    QSpinBox* rows = Find<QSpinBox>("rowHeight");
    rows->setFocus();
    // One step above the height that the font gave, so the 16pt case must save 33 and the 12pt
    // case 31.
    QTest::keyClick(rows, Qt::Key_Up);
    Click("ok");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    ASSERT_EQ(LoadColorFont(), 0);
    const TColorFont* look = GetColorFont();
    ASSERT_NE(look, nullptr);
    EXPECT_STREQ(look->logFont.lfFaceName, "Noto Sans CJK SC");
    EXPECT_EQ(look->logFont.lfHeight, HeightOfPointSize(GetParam().points));
    EXPECT_EQ(look->logFont.lfWeight, 700);
    EXPECT_EQ(look->backColor2, MakeRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(look->rowHigth, GetParam().rowHeight + 1);
    // This colour was not picked, so it must keep its default.
    EXPECT_EQ(look->upColor, MakeRgb(255, 0, 0));
}

// 16pt needs 32, more than the default 30, so the rows grow; 12pt needs only 24, so 30 stays.
INSTANTIATE_TEST_SUITE_P(Sizes, ColorFontDlgFontsGui, ::testing::Values(TFontCase{16, 32}, TFontCase{12, 30}),
                         [](const auto& info) { return std::to_string(info.param.points) + "pt"; });

TEST_F(ColorFontDlgGui, AFailedSaveIsReportedAndTheDialogStaysOpen) {
    Open();
    pickColour = QColor(0, 0, 0xff);
    Click("downColor");
    const std::string before = ReadFile(COLOR_FONT_PATH);
    {
        // The fault lasts until the end of this block, which lets the second OK below write the
        // file.
        CSaveFault fault(SaveFault::WriteFails, COLOR_FONT_PATH, before);
        Click("ok");
    }
    EXPECT_EQ(modals.boxes, QStringList{QStringLiteral("字体 - 颜色 设置保存失败")});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(ReadFile(COLOR_FONT_PATH), before);
    Click("ok");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_NE(ReadFile(COLOR_FONT_PATH), before);
}

}  // namespace
