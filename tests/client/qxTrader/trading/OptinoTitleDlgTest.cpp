// The confirmation box: its texts for each kind of request, its buttons by kind, and the
// "不再提示" check box that switches the prompt option at once and saves it.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <functional>

#include "UiTestSupport.h"
#include "common/WorkFolder.h"
#include "settings/Options.h"
#include "trading/OptinoTitleDlg.h"

namespace {

// Kind selects the closing question as well as the buttons: the same condition text asks about
// sending for 0, about cancelling for 1, and asks nothing for 2.
struct TTextCase {
    const char* Name;
    int Kind;
    std::function<void(COptinoTitleDlg&)> Fill;
    const char* Expected;
};

// The application guard is a member, so it is in place before the test body builds a widget.
class OptinoTitleDlgGui : public ::testing::TestWithParam<TTextCase> {
  protected:
    TTestAppGuard m_App;
};

// The text is checked in two forms. Text() keeps the carriage returns, while the label must show
// plain line feeds.
TEST_P(OptinoTitleDlgGui, TheTextOfEachRequest) {
    const TTextCase& c = GetParam();
    COptinoTitleDlg box(c.Kind);
    c.Fill(box);
    EXPECT_EQ(box.Text(), QString::fromUtf8(c.Expected));
    box.show();
    EXPECT_EQ(box.TextLabel()->text(),
              QString::fromUtf8(c.Expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box.hide();
}

// clang-format off
const TTextCase kTextCases[] = {
    {"OrderSell", 0, [](COptinoTitleDlg& b) { b.SetOrderText("cu2702", '1', '1', 3, 0, "%.0lf", 50010); },
     "合  约: cu2702\r\n买  卖: 卖\r\n开  平: 平仓\r\n数  量: 3\r\n价  格: 50010\r\n\r\n是否执行<下单> 操作?"},
    {"CloseYesterdayHasNoOffsetLine", 0,
     [](COptinoTitleDlg& b) { b.SetOrderText("cu2702", '0', '4', 1, 0, "%.0lf", 50000); },
     "合  约: cu2702\r\n买  卖: 买\r\n数  量: 1\r\n价  格: 50000\r\n\r\n是否执行<下单> 操作?"},
    {"CloseFlagOne", 0, [](COptinoTitleDlg& b) { b.SetOrderText("m2705", 'x', '3', 2, 1, "%.0lf", 0); },
     "合  约: m2705\r\n买  卖: 未知\r\n开  平: 平今\r\n数  量: 2\r\n\r\n \r\n\r\n是否执行<平今/平仓> 操作?"},
    // The change shows the prices as the instrument is priced, not rounded to whole numbers.
    {"ModifyInTheInstrumentsFormat", 0,
     [](COptinoTitleDlg& b) { b.SetModifyText("IF2703", '0', '0', 1, 2, 3521.4, 3521.6, "%.1lf"); },
     "合  约: IF2703\r\n买  卖: 买\r\n开  平: 开仓\r\n数  量: 1 -> 2\r\n价  格: 3521.4 -> 3521.6\r\n\r\n是否执行<改单> 操作?"},
    {"Cancel", 1, [](COptinoTitleDlg& b) { b.SetCancelText("cu2702", '0', '0', 4, "1001", "\xc9\xcf\xc6\xda\xcb\xf9"); },
     "合  约: cu2702\r\n买  卖: 买\r\n开  平: 开仓\r\n剩余量: 4\r\n系统报单号: 1001\r\n交易所:上期所\r\n\r\n是否执行<撤单> 操作?"},
    {"ConditionSend", 0, [](COptinoTitleDlg& b) { b.SetConditionText("cu2702", '0', '0', 1, QStringLiteral("最新价>=50000")); },
     "合  约: cu2702\r\n买  卖: 买\r\n开  平: 开仓\r\n数  量: 1\r\n触发条件: 最新价>=50000\r\n\r\n是否执行<发送条件单> 操作?"},
    {"ConditionCancel", 1, [](COptinoTitleDlg& b) { b.SetConditionText("cu2702", '1', '1', 1, QStringLiteral("c")); },
     "合  约: cu2702\r\n买  卖: 卖\r\n开  平: 平仓\r\n数  量: 1\r\n触发条件: c\r\n\r\n是否执行<撤消条件单> 操作?"},
    {"ConditionWarning", 2, [](COptinoTitleDlg& b) { b.SetConditionText("cu2702", '1', '1', 1, QStringLiteral("c")); },
     "合  约: cu2702\r\n买  卖: 卖\r\n开  平: 平仓\r\n数  量: 1\r\n触发条件: c"},
    {"MessageAsks", 0, [](COptinoTitleDlg& b) { b.SetMessageText(QStringLiteral("全部平仓")); },
     "全部平仓\r\n\r\n是否继续执行操作?"},
    {"WarningIsItsTextAlone", 2, [](COptinoTitleDlg& b) { b.SetMessageText(QStringLiteral("资金不足")); }, "资金不足"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Texts, OptinoTitleDlgGui, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class OptinoTitleDlgOptionsGui : public ::testing::Test {
  protected:
    // The body runs after the members are built, so this relative path is resolved once m_Folder
    // is set up. The folder is needed because ticking the check box saves the options.
    OptinoTitleDlgOptionsGui() { std::filesystem::create_directories("customize"); }
    // The prompt options are globals shared with other tests in the program, so they are switched
    // on again here.
    ~OptinoTitleDlgOptionsGui() override { g_nSendPrompt = g_nDelPrompt = 1; }
    TTestAppGuard m_App;
    qxtest::CWorkFolder m_Folder{"trading_box"};
};

// Kind 5 stands for a value with no case of its own and gets the same warning box as 2: no OK
// button and no check box, just the button that closes it. The box is shown first because Qt
// reports children of a hidden window as not visible.
TEST_F(OptinoTitleDlgOptionsGui, TitlesAndButtonsByKind) {
    const struct {
        int Kind;
        const char* Title;
        bool Ok;
    } cases[] = {
        {0, "下单提醒", true}, {1, "撤单提醒", true}, {2, "警告", false}, {5, "警告", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        COptinoTitleDlg box(c.Kind);
        box.show();
        EXPECT_EQ(box.windowTitle(), QString::fromUtf8(c.Title));
        EXPECT_EQ(box.OkButton()->isVisible(), c.Ok);
        EXPECT_EQ(box.NoPromptCheck()->isVisible(), c.Ok);
        EXPECT_TRUE(box.CancelButton()->isVisible());
    }
}

TEST_F(OptinoTitleDlgOptionsGui, NoPromptSwitchesTheKindsOptionAtOnceAndSavesEveryPrompt) {
    const struct {
        int Kind;
        int* Option;
    } cases[] = {{0, &g_nSendPrompt}, {1, &g_nDelPrompt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        g_nSendPrompt = g_nDelPrompt = 1;
        g_nErrorPrompt = 0;  // saved with the others
        COptinoTitleDlg box(c.Kind);
        box.show();
        box.NoPromptCheck()->click();
        EXPECT_EQ(*c.Option, 0);
        // The 7 is a value that neither the test nor the click would save. After loading, a 0 or 1
        // can therefore only come from the file, which shows that one click saved the ticked
        // kind's option and the untouched ones too.
        g_nSendPrompt = g_nDelPrompt = g_nErrorPrompt = 7;
        ASSERT_EQ(LoadPromptOptions(), 0);
        EXPECT_EQ(*c.Option, 0);
        EXPECT_EQ(c.Kind == 0 ? g_nDelPrompt : g_nSendPrompt, 1);
        EXPECT_EQ(g_nErrorPrompt, 0);
        // The box saved 0 for this kind and the load put it back, so the 1 expected here has to
        // come from the second click.
        box.NoPromptCheck()->click();  // unticked: on again
        EXPECT_EQ(*c.Option, 1);
        box.reject();
    }
    // The fixture's destructor restores the send and delete prompts only, so this one is put back
    // here.
    g_nErrorPrompt = 1;
}

}  // namespace
