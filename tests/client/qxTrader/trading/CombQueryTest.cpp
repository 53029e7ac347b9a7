// The two combination queries against the test front's book: the boxes from the trading
// codes, the request's fields, the rows of the pending query only, the send failure, the
// bounded wait for an answer that never comes, and closing while answers arrive.

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "PaneFixture.h"
#include "QueryFixture.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "trading/QryCombPositionDlg.h"
#include "trading/QrySpdApplyDlg.h"
#include "ui/GridCtrl.h"

namespace querytest {
namespace {

using TRows = std::vector<std::string>;

TRows Items(const QComboBox& box) {
    TRows items;
    for (int i = 0; i < box.count(); ++i) items.push_back(box.itemText(i).toStdString());
    return items;
}

constexpr const char* kZhengzhou = "郑州商品交易所";

class CombQueryGui : public CQueryFixture {
  protected:
    std::unique_ptr<CQryCombPositionDlg> OpenPositions() {
        auto dialog = std::make_unique<CQryCombPositionDlg>(m_Frame.CombPositionQuerySlot(), m_Store);
        dialog->show();
        return dialog;
    }
    // The combination-position requests the front received, in order.
    std::vector<CKTCombPositionLegDetail> Requests() const {
        std::vector<CKTCombPositionLegDetail> requests;
        for (const TReceivedPackage& p : m_Core.m_TradeFront.GetReceived()) {
            CFldCombPositionLegDetail field;
            if (p.Tid() == TID_ReqCombPositionLegDetail && p.GetField(field)) requests.push_back(field.m_Record);
        }
        return requests;
    }
    static bool WaitRows(const CGridCtrl& grid, const TRows& rows) {
        return ProcessUntil([&] { return Rows(grid) == rows; });
    }
};

const TRows kAllPositions{
    "郑州商品交易所|A001|Z001|SR705|1200.50|买|2|SR709|1100.00|卖|2",
    // The LME leg as the terminal shows it.
    "郑州商品交易所|A001|Z001|LME_CA3M|10.00|卖|1|SR801|20.00|买|1",
    "郑州商品交易所|A002|Z002|SR709|30.00|买|5|SR801|40.00|卖|5",
};

TEST_F(CombQueryGui, AllExchangesSendNeitherExchangeNorTradingCode) {
    auto dialog = OpenPositions();
    // The exchanges in the trading codes' order, each once; "全部" lists no account.
    EXPECT_EQ(Items(*dialog->ExchangeBox()),
              (TRows{"全部", "大连商品交易所", kZhengzhou, "上海期货交易所", "上海黄金交易所"}));
    EXPECT_EQ(Items(*dialog->AccountBox()), TRows{"全部"});
    dialog->QueryButton()->click();
    EXPECT_FALSE(dialog->QueryButton()->isEnabled());
    // Three answer records, three rows in arrival order, each once.
    EXPECT_TRUE(WaitRows(*dialog->Grid(), kAllPositions));
    EXPECT_EQ(Rows(*dialog->Grid()), kAllPositions);
    EXPECT_TRUE(ProcessUntil([&] { return dialog->QueryButton()->isEnabled(); }));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].ExchangID, 0);
    EXPECT_STREQ(requests[0].ClientID, "");
    EXPECT_STREQ(requests[0].MemberID, "M01");
}

TEST_F(CombQueryGui, AnAccountSendsItsTradingCodeAndASecondQueryHidesTheFirst) {
    auto dialog = OpenPositions();
    dialog->ExchangeBox()->setCurrentIndex(dialog->ExchangeBox()->findText(QString::fromUtf8(kZhengzhou)));
    EXPECT_EQ(Items(*dialog->AccountBox()),
              (TRows{"全部", "A001", "A002"}));
    // The first query (every account) is still unanswered on the UI thread when the second
    // (A002) replaces it: its rows never show, not even in passing.
    dialog->OnOK();
    dialog->AccountBox()->setCurrentIndex(2);
    dialog->OnOK();
    int most = 0;
    EXPECT_TRUE(ProcessUntil([&] {
        most = std::max(most, dialog->Grid()->GetRowCount() - 1);
        return Rows(*dialog->Grid()) == TRows{kAllPositions[2]} && Requests().size() == 2;
    }));
    EXPECT_EQ(most, 1);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[1].ExchangID, '2');
    EXPECT_STREQ(requests[1].ClientID, "Z002");
    // A query of the whole book again replaces the one row.
    dialog->AccountBox()->setCurrentIndex(0);
    dialog->OnOK();
    EXPECT_TRUE(WaitRows(*dialog->Grid(), kAllPositions));
}

TEST_F(CombQueryGui, ASendThatFailsSaysSoAndKeepsTheRows) {
    auto dialog = OpenPositions();
    dialog->OnOK();
    ASSERT_TRUE(WaitRows(*dialog->Grid(), kAllPositions));
    m_Core.m_Trader->Release();
    panetest::CBoxAnswerer answer(QMessageBox::Ok);
    dialog->QueryButton()->click();
    ASSERT_EQ(answer.Seen().size(), 1U);
    EXPECT_EQ(answer.Seen()[0].Text.toStdString(), "组合查询请求发送失败！");
    EXPECT_TRUE(dialog->QueryButton()->isEnabled());
    EXPECT_EQ(Rows(*dialog->Grid()), kAllPositions);
}

TEST_F(CombQueryGui, QueryComesBackWhenNoAnswerComes) {
    auto dialog = OpenPositions();
    dialog->SetAnswerWait(100);
    m_Core.m_TradeFront.SetSilent(true);
    dialog->QueryButton()->click();
    EXPECT_FALSE(dialog->QueryButton()->isEnabled());
    EXPECT_TRUE(ProcessUntil([&] { return dialog->QueryButton()->isEnabled(); }));
    EXPECT_TRUE(Rows(*dialog->Grid()).empty());
}

// Each dialog is destroyed while its answers are on their way: it leaves the slot first, and
// what was posted to it is freed (AddressSanitizer and ThreadSanitizer in CI).
TEST_F(CombQueryGui, ClosingWhileAnswersArrive) {
    for (int i = 0; i < 20; ++i) {
        auto dialog = OpenPositions();
        dialog->OnOK();
        if (i % 2 == 1) ProcessUntil([&] { return dialog->Grid()->GetRowCount() > 1; }, std::chrono::milliseconds(5));
        dialog.reset();
        EXPECT_FALSE(m_Frame.CombPositionQuerySlot().IsSet());
    }
    // The front answered every query, and the last answers found no dialog.
    EXPECT_TRUE(m_Core.m_TradeFront.WaitForReceived(
        [](const std::vector<TReceivedPackage>& received) {
            return std::count_if(received.begin(), received.end(), [](const TReceivedPackage& p) {
                       return p.Tid() == TID_ReqCombPositionLegDetail;
                   }) == 20;
        }));
    auto last = OpenPositions();
    last->OnOK();
    EXPECT_TRUE(WaitRows(*last->Grid(), kAllPositions));
}

TEST_F(CombQueryGui, SpreadApplicationsShowTheirAccountsAndLegs) {
    auto dialog = std::make_unique<CQrySpdApplyDlg>(m_Frame.SpdApplyQuerySlot(), m_Store);
    dialog->show();
    dialog->OnOK();
    const TRows applications{
        "郑州商品交易所|20261221|T001|A001|SR705|LME_CA3M|买|2|09:30:01",
        "郑州商品交易所|20261221|T001|A002|SR709|SR801|卖|5|09:31:02",
        // A trading code the core does not know has no account.
        "郑州商品交易所|20261221|T001||SR801|SR901|买|1|09:32:03",
    };
    EXPECT_TRUE(WaitRows(*dialog->Grid(), applications));
    EXPECT_EQ(Rows(*dialog->Grid()), applications);
    CFldQryReqSpdApply request;
    bool found = false;
    for (const TReceivedPackage& p : m_Core.m_TradeFront.GetReceived())
        if (p.Tid() == TID_ReqQryZCESpdApply) found = p.GetField(request);
    ASSERT_TRUE(found);
    EXPECT_EQ(request.m_Record.ExchangID, 0);
    EXPECT_STREQ(request.m_Record.TraderNo, "T001");
    EXPECT_STREQ(request.m_Record.MemberID, "M01");
    dialog.reset();
    EXPECT_FALSE(m_Frame.SpdApplyQuerySlot().IsSet());
}

}  // namespace
}  // namespace querytest
