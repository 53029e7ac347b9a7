#include <gtest/gtest.h>

#include <ostream>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <vector>

#include "DialogTestSupport.h"
#include "settingsdlg/OptionDlg.h"
#include "settings/Options.h"
#include "ui/ColorButton.h"

namespace {

// The depth ladder as the options see it: a window that counts its repaints.
class CPaintCounter : public QWidget {
  public:
    int paints = 0;

  protected:
    // Draws nothing; a repaint leaves no trace but the count.
    void paintEvent(QPaintEvent*) override { ++paints; }
};

struct TAutoCancel {
    int mode, seconds, priceType, ticks;
    // Lets gtest compare whole vectors of recorded calls.
    bool operator==(const TAutoCancel&) const = default;
};

// The helpers are public because the functions in TFailCase press buttons from outside the class.
class OptionDlgGui : public DialogFolderTest {
  public:
    void SetUp() override {
        DialogFolderTest::SetUp();
        LoadPromptOptions();
        LoadSoundOptions();
        ladder.resize(100, 100);
        ladder.show();
        // A window that is not exposed gets no paint events, so the repaint counts would stand
        // still.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ladder));
        windows.depthLadder = &ladder;
        windows.applyOrderTypeOption = [this](bool hide) { orderTypeHidden.push_back(hide); };
        windows.setAutoCancel = [this](int mode, int seconds, int priceType, int ticks) {
            autoCancels.push_back({mode, seconds, priceType, ticks});
        };
        windows.playSound = [this](const std::string& path) { played.push_back(path); };
    }

    void Open(int page) {
        dialog = std::make_unique<COptionDlg>(windows);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // The pages are the children of the one top item in the order of their numbers, so the
        // page number serves as the child index.
        QTreeWidgetItem* item = dialog->Tree()->topLevelItem(0)->child(page);
        QTest::mouseClick(dialog->Tree()->viewport(), Qt::LeftButton, {}, dialog->Tree()->visualItemRect(item).center());
        ASSERT_EQ(dialog->CurrentPage(), page);
    }
    template <class T>
    T* Find(const char* name) {
        return FindChild<T>(*dialog, name);
    }
    void Click(const char* name) { ClickButton(Find<QAbstractButton>(name)); }
    void Type(const char* name, const QString& text) { TypeInto(Find<QLineEdit>(name), text); }
    void Choose(const char* name, const QString& text) { ChooseByKeys(Find<QComboBox>(name), text); }
    // `before` must be read ahead of the click. The repaint comes later through the event loop, so
    // this waits for the count to pass it.
    bool LadderRepainted(int before) {
        return ProcessUntil([&] { return ladder.paints > before; });
    }

    // The ladder, the options and the recording vectors are declared before the dialog and so
    // outlive it, as the dialog can call back into them.
    CPaintCounter ladder;
    TOptionWindows windows;
    std::vector<bool> orderTypeHidden;
    std::vector<TAutoCancel> autoCancels;
    std::vector<std::string> played;
    std::unique_ptr<COptionDlg> dialog;
    CModalResponder modals;
};

TEST_F(OptionDlgGui, PromptBoxesAreSavedByOK) {
    Open(COptionDlg::PAGE_PROMPT);
    EXPECT_TRUE(Find<QCheckBox>("sendPrompt")->isChecked());
    Click("sendPrompt");
    Click("cancelError");
    Click("ok");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // 7 is no state of a check box, so any value the load fails to set stands out. All four start
    // as 1, and the two clicked boxes must come back as 0.
    g_nSendPrompt = g_nDelPrompt = g_nErrorPrompt = g_nCancelError = 7;
    ASSERT_EQ(LoadPromptOptions(), 0);
    EXPECT_EQ((std::vector<int>{g_nSendPrompt, g_nDelPrompt, g_nErrorPrompt, g_nCancelError}),
              (std::vector<int>{0, 1, 1, 0}));
}

TEST_F(OptionDlgGui, OKAppliesOnlyThePageShown) {
    Open(COptionDlg::PAGE_PROMPT);
    Click("sendPrompt");
    // Leaving the prompt page drops its unsaved click: OK then saves the sound page only, and the
    // file still gives 1.
    dialog->ShowPage(COptionDlg::PAGE_SOUND);
    Click("ok");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(LoadPromptOptions(), 0);
    EXPECT_EQ(g_nSendPrompt, 1);
}

struct TCancelCase {
    // Both the object name of the button to click and the name of the test case, so it may hold
    // only letters, digits and underscores.
    const char* radio;
    TAutoCancel expected;
};
void PrintTo(const TCancelCase& c, std::ostream* os) { *os << c.radio; }


class OrderPaneCfgGui : public OptionDlgGui, public ::testing::WithParamInterface<TCancelCase> {};

TEST_P(OrderPaneCfgGui, ApplySavesTellsTheStoreAndRepaintsTheLadder) {
    Open(COptionDlg::PAGE_ORDER_PANE);
    Click("wheelPrice");
    Click("hideOrderType");
    Click(GetParam().radio);
    // Both durations are typed in each mode, with different values, so the seconds handed over
    // tell which field was used.
    Type("secDur1", "15");
    Type("secDur2", "40");
    Choose("orderPriceType", QStringLiteral("挂价"));
    QSpinBox* ticks = Find<QSpinBox>("orderVaryTick");
    ticks->setFocus();
    // Two steps from the default 0 give the 2 ticks that each case expects.
    QTest::keyClick(ticks, Qt::Key_Up);
    QTest::keyClick(ticks, Qt::Key_Up);
    // Taken right before Apply, so that repaints caused by opening the dialog do not count.
    const int paints = ladder.paints;
    Click("apply");

    EXPECT_TRUE(dialog->isVisible());
    // Comparing with a list of one also proves that the callback ran exactly once.
    EXPECT_EQ(autoCancels, std::vector<TAutoCancel>{GetParam().expected});
    EXPECT_EQ(orderTypeHidden, std::vector<bool>{true});
    EXPECT_TRUE(LadderRepainted(paints));
    // Cleared so that the checks below see the file and not what the page left in memory.
    g_OrderPaneCfg = {};
    ASSERT_EQ(LoadOrderPaneCfg(), 0);
    EXPECT_EQ(g_OrderPaneCfg.mouseWheel, MOUSE_WHEEL_PRICE);
    EXPECT_EQ(g_OrderPaneCfg.hideOrderType, 1);
    EXPECT_EQ(g_OrderPaneCfg.autoCancelType, GetParam().expected.mode);
    EXPECT_EQ(g_OrderPaneCfg.secDur1, 15);
    EXPECT_EQ(g_OrderPaneCfg.secDur2, 40);
    EXPECT_EQ(g_OrderPaneCfg.orderPriceType, 2);
    EXPECT_EQ(g_OrderPaneCfg.orderVaryTick, 2);
}

// Type 1 waits "Sec_Dur1" seconds; types 0 and 2 hand over "Sec_Dur2".
INSTANTIATE_TEST_SUITE_P(Modes, OrderPaneCfgGui,
                         ::testing::Values(TCancelCase{"autoCancelOff", {0, 40, 2, 2}}, TCancelCase{"autoCancel", {1, 15, 2, 2}},
                                           TCancelCase{"autoCancelAndOrder", {2, 40, 2, 2}}),
                         [](const auto& info) { return std::string(info.param.radio); });

TEST_F(OptionDlgGui, OrderPanePageShowsTheFileAndAnEmptyDurationIsZero) {
    // The values are positional. The 3 ticks both wheel boxes, 2 is the mode that cancels and
    // orders again, 25 is the second duration, and 1 and 4 are the price type and ticks.
    g_OrderPaneCfg = {3, 2, 9, 25, 1, 4, 0};
    ASSERT_EQ(SaveOrderPaneCfg(), 0);
    // Emptied after saving: the page can show these values only by reading the file when it opens.
    g_OrderPaneCfg = {};
    Open(COptionDlg::PAGE_ORDER_PANE);
    EXPECT_TRUE(Find<QCheckBox>("wheelPrice")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("wheelVolume")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("autoCancelAndOrder")->isChecked());
    EXPECT_EQ(Find<QLineEdit>("secDur2")->text(), "25");
    EXPECT_EQ(Find<QComboBox>("orderPriceType")->currentText(), QStringLiteral("对价"));
    EXPECT_EQ(Find<QSpinBox>("orderVaryTick")->value(), 4);
    Type("secDur2", "");
    Click("ok");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Mode 2 hands over the second duration, which was cleared and so counts as 0; price type 1
    // and 4 ticks pass unchanged.
    EXPECT_EQ(autoCancels, (std::vector<TAutoCancel>{{2, 0, 1, 4}}));
}

TEST_F(OptionDlgGui, PositionPageSavesClickAndPrice) {
    Open(COptionDlg::PAGE_POSITION);
    EXPECT_TRUE(Find<QRadioButton>("selectOnClick")->isChecked());
    Click("fillOnClick");
    Choose("priceType", QStringLiteral("最新价"));
    Click("ok");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Overwritten with values neither choice can give, so the 1 and the 2 below must come from the
    // file.
    g_nPositionOrderClick = g_nPositionPriceType = 7;
    ASSERT_EQ(LoadPositionCfg(), 0);
    EXPECT_EQ(g_nPositionOrderClick, 1);
    EXPECT_EQ(g_nPositionPriceType, 2);
}

TEST_F(OptionDlgGui, SoundPageAppliesEachChangeAtOnceAndPlaysThePick) {
    // The path is relative to the working folder that the fixture gives each test.
    std::filesystem::create_directory("sounds");
    for (const char* name : {"ding.wav", "alarm.wav", "readme.txt"}) WriteFile(std::string("sounds/") + name, "RIFF");
    Open(COptionDlg::PAGE_SOUND);
    QComboBox* filled = Find<QComboBox>("sound2");
    // Only the two wav files are offered, sorted by name: alarm.wav is entry 0 and ding.wav entry
    // 1, though ding.wav was written first.
    EXPECT_EQ(filled->count(), 2);
    EXPECT_EQ(filled->itemText(0), "alarm.wav");
    EXPECT_FALSE(filled->isEnabled());  // muted by default
    EXPECT_EQ(filled->placeholderText(), QStringLiteral("系统默认"));

    // The box starts ticked, so this click turns the sound on and frees the list. No OK follows
    // before the reload, which shows that the click itself saved.
    Click("mute2");
    EXPECT_TRUE(filled->isEnabled());
    ASSERT_EQ(LoadSoundOptions(), 0);
    EXPECT_EQ(g_SoundMuteFlags[SOUND_ORDER_FILLED], 0);

    filled->showPopup();
    QAbstractItemView* list = filled->view();
    // The popup opens through the event loop, and its entries can be clicked only once it is
    // visible.
    ASSERT_TRUE(ProcessUntil([&] { return list->isVisible(); }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(played, std::vector<std::string>{"sounds/ding.wav"});
    Click("cancel");  // the choice is saved already
    ASSERT_EQ(LoadSoundOptions(), 0);
    EXPECT_STREQ(g_SoundFiles[SOUND_ORDER_FILLED], "sounds/ding.wav");
    // Only the sound that was clicked is turned on; this one is still muted.
    EXPECT_EQ(g_SoundMuteFlags[SOUND_INSERT_SUCCESS], 1);
}

TEST_F(OptionDlgGui, MarketPageSavesPickedColoursAndClearsABackgroundAtOnce) {
    Open(COptionDlg::PAGE_MARKET);
    modals.otherModal = [](QWidget* modal) {
        if (auto* colours = qobject_cast<QColorDialog*>(modal)) {
            // Three different channel values, so swapped red and blue would fail the comparison.
            colours->setCurrentColor(QColor(0x12, 0x34, 0x56));
            colours->accept();
        }
    };
    Click("sellColor");
    EXPECT_EQ(Find<CColorButton>("sellColor")->ColorRef(), MakeRgb(0x12, 0x34, 0x56));
    Click("clearBuyBack");
    // Read after the colour picking and the clearing, so that only a repaint after this point
    // counts.
    const int paints = ladder.paints;
    Click("ok");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(LadderRepainted(paints));
    g_MarketCfg = {};
    ASSERT_EQ(LoadMarketCfg(), 0);
    EXPECT_EQ(g_MarketCfg.sellColor, MakeRgb(0x12, 0x34, 0x56));
    EXPECT_EQ(g_MarketCfg.buyColor, MakeDefaultMarketCfg().buyColor);

    // A cleared background is in force even when the dialog is then cancelled.
    g_MarketCfg.sellBackColor = MakeRgb(1, 2, 3);
    // The colour must be in the file too, since the page is opened afresh and would otherwise not
    // start from it.
    ASSERT_EQ(SaveMarketCfg(), 0);
    Open(COptionDlg::PAGE_MARKET);
    Click("clearSellBack");
    Click("cancel");
    EXPECT_EQ(g_MarketCfg.sellBackColor, MENU_COLOR);
}

// Each page whose file cannot be written says so, stays open and leaves the file as it was.
struct TFailCase {
    const char* name;
    int page;
    // Must change something that OK saves, because the test ends by expecting a file that differs
    // from the old one.
    std::function<void(OptionDlgGui&)> change;
};
void PrintTo(const TFailCase& c, std::ostream* os) { *os << c.name; }


class OptionSaveFailsGui : public OptionDlgGui, public ::testing::WithParamInterface<TFailCase> {};

TEST_P(OptionSaveFailsGui, IsReportedAndTheFileStays) {
    Open(GetParam().page);
    GetParam().change(*this);
    // Read after the change and before OK: this is what the failed save must leave behind.
    const std::string before = ReadFile(OPTIONS_PATH);
    {
        CSaveFault fault(SaveFault::WriteFails, OPTIONS_PATH, before);
        Click("ok");
    }
    // Compared with a list of one, so a second message for the same failure would fail the test as
    // well.
    EXPECT_EQ(modals.boxes, QStringList{QString::fromUtf8(OPTIONS_SAVE_FAILED_TEXT)});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(ReadFile(OPTIONS_PATH), before);
    // Once the disk takes it again, OK saves and closes.
    Click("ok");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_NE(ReadFile(OPTIONS_PATH), before);
}

// The sound page is not among these cases, as it saves on each click and not on OK; it has its own
// test below.
INSTANTIATE_TEST_SUITE_P(
    Pages, OptionSaveFailsGui,
    ::testing::Values(TFailCase{"Prompt", COptionDlg::PAGE_PROMPT, [](OptionDlgGui& t) { t.Click("delPrompt"); }},
                      TFailCase{"OrderPane", COptionDlg::PAGE_ORDER_PANE, [](OptionDlgGui& t) { t.Click("wheelVolume"); }},
                      TFailCase{"Position", COptionDlg::PAGE_POSITION, [](OptionDlgGui& t) { t.Click("fillOnClick"); }},
                      TFailCase{"Market", COptionDlg::PAGE_MARKET, [](OptionDlgGui& t) { t.Click("clearSellBack"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionDlgGui, ASoundChangeThatCannotBeSavedIsReported) {
    Open(COptionDlg::PAGE_SOUND);
    const std::string before = ReadFile(OPTIONS_PATH);
    {
        // The fault surrounds the click on the mute box itself, because that click already tries
        // to write the file.
        CSaveFault fault(SaveFault::WriteFails, OPTIONS_PATH, before);
        Click("mute0");
    }
    EXPECT_EQ(modals.boxes, QStringList{QString::fromUtf8(OPTIONS_SAVE_FAILED_TEXT)});
    EXPECT_EQ(ReadFile(OPTIONS_PATH), before);
}

}  // namespace
