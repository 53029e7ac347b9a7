/*
 * Opens a list of settings dialogs and option pages one by one and fails when a text does not fit
 * its widget. Each case carries a function that makes its dialog, which the test calls once the
 * settings are loaded, then shows the dialog, takes a picture if asked and measures the texts.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <QTest>
#include <functional>
#include <memory>

#include "DialogTestSupport.h"
#include "settingsdlg/ColSetDlg.h"
#include "settings/ColorFont.h"
#include "settingsdlg/ColorFontDlg.h"
#include "settings/DefaultVolume.h"
#include "settingsdlg/OptionDlg.h"
#include "settings/Options.h"

namespace {

struct TLookCase {
    const char* name;
    // A function and not a finished dialog, because the cases are built before a fixture has made
    // the application, and no widget may exist without one.
    std::function<std::unique_ptr<QDialog>()> make;
};
void PrintTo(const TLookCase& c, std::ostream* os) { *os << c.name; }


class DialogLookGui : public DialogFolderTest, public ::testing::WithParamInterface<TLookCase> {};

// Every label and button shows its whole text at the dialog's own size. With QX_SCREENSHOT_DIR
// set, each is also written as a picture to look at.
TEST_P(DialogLookGui, NoTextIsCutOff) {
    // Loaded before the dialog is made, so that it shows the settings of this test's folder and
    // not what an earlier test left in the globals.
    LoadPromptOptions();
    LoadSoundOptions();
    LoadColorFont();
    g_DefaultVolumes.clear();
    std::unique_ptr<QDialog> dialog = GetParam().make();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    GrabWhenAsked(*dialog, QString::fromLatin1(GetParam().name));
    // Measured only after the window is exposed, when the layouts have given the widgets their
    // sizes.
    const QStringList cut = CutTexts(*dialog);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(" | ")).toStdString();
}

std::unique_ptr<QDialog> OptionsOn(int page) {
    auto dialog = std::make_unique<COptionDlg>(TOptionWindows{});
    dialog->ShowPage(page);
    return dialog;
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogLookGui,
    ::testing::Values(TLookCase{"ColSetDlg", [] { return std::make_unique<CColSetDlg>(GRID_CUSTOM_QUOTE); }},
                      TLookCase{"ColorFontDlg", [] { return std::make_unique<CColorFontDlg>(); }},
                      TLookCase{"OptionPrompt", [] { return OptionsOn(COptionDlg::PAGE_PROMPT); }},
                      TLookCase{"OptionDefaultVolume", [] { return OptionsOn(COptionDlg::PAGE_DEFAULT_VOLUME); }},
                      TLookCase{"OptionOrderPane", [] { return OptionsOn(COptionDlg::PAGE_ORDER_PANE); }},
                      TLookCase{"OptionPosition", [] { return OptionsOn(COptionDlg::PAGE_POSITION); }},
                      TLookCase{"OptionSound", [] { return OptionsOn(COptionDlg::PAGE_SOUND); }},
                      TLookCase{"OptionMarket", [] { return OptionsOn(COptionDlg::PAGE_MARKET); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
