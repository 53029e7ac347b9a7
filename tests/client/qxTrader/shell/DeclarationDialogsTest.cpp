// The declaration dialogs under the main frame, which hands them the declaration orders of the
// day, over a core logged in to the test fronts on loopback, driven as a trader drives them.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TradingDialogFixture.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "settings/Options.h"
#include "shell/MainFrm.h"
#include "shell/TerminalWindows.h"
#include "trading/DeferredDeliveryDialog.h"
#include "ui/GridCtrl.h"

namespace {

using panetest::CBoxAnswerer;
using namespace std::chrono_literals;
using namespace tradingtest;

// --- Declarations ---------------------------------------------------------------------------

class DeferredDeliveryDialogGui : public CLoggedInFixture {
  protected:
    DeferredDeliveryDialogGui() {
        // The accepted declarations and cancels below are expected to raise no box with these four
        // globals at 0. The destructor sets them to 1 for whatever runs next in the process.
        g_nSendPrompt = 0;
        g_nErrorPrompt = 0;
        g_nDelPrompt = 0;
        g_nCancelError = 0;
        m_Frame = std::make_unique<CMainFrame>(m_Core.m_Store, TerminalPlaces());
        // Answers yes to the frame's questions, so that close() in the last test goes through
        // without a user.
        m_Frame->SetQuestion([](const QString&, const QString&) { return true; });
        // As the terminal does: both made before the frame's handler runs, owned by the frame.
        for (int which = 0; which < 2; ++which) {
            // Index 0 is built with 1 and index 1 with 0; Dialog() relies on this order when it
            // turns a mode into an index.
            m_Dialogs[which] = new CDeferredDeliveryDialog(which == 0 ? 1 : 0, m_Core.m_Store, m_Frame.get());
            m_Frame->SetDeferredDeliveryDialog(which, m_Dialogs[which]);
        }
        EXPECT_EQ(m_Frame->Create(), 0);
        m_Frame->show();
        // Forgets what the front received up to here, so that a test counts its own requests from
        // one.
        m_Core.m_TradeFront.ClearReceived();
    }
    ~DeferredDeliveryDialogGui() override {
        // The frame goes first and takes its two dialogs along, while the base fixture's core,
        // whose store they use, still exists.
        m_Frame.reset();
        g_nSendPrompt = 1;
        g_nErrorPrompt = 1;
        g_nDelPrompt = 1;
        g_nCancelError = 1;
    }

    // '4' gives the delivery dialog, any other character the neutral-position one. The tests pass
    // '4' or '5', the same characters the sent orders carry in ShFlag.
    CDeferredDeliveryDialog& Dialog(char mode) { return *m_Dialogs[mode == '4' ? 0 : 1]; }

    void SetState(const char* contract, char status) {
        ASSERT_TRUE(m_Core.m_TradeFront.SetContractState(contract, status));
        // The state travels from the front to the store, so a declaration made without this wait
        // could be checked against the previous state. A failed ASSERT leaves only this helper,
        // not the test that called it.
        ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Core.m_Store->GetInstrumentStatus("7", contract) == status; }));
    }
    // Chooses the entries and clicks "申报"; the texts of the boxes it raised.
    std::vector<QString> Declare(CDeferredDeliveryDialog& d, const QString& account, const char* instrument,
                                 int direction, int volume) {
        auto* accounts = d.findChild<QComboBox*>(QStringLiteral("account"));
        // The account is typed as text, not picked, so that a case can enter an empty one or one
        // the dialog must refuse.
        accounts->setEditText(account);
        auto* instruments = d.findChild<QComboBox*>(QStringLiteral("instrument"));
        instruments->setCurrentIndex(instruments->findText(QString::fromLatin1(instrument)));
        d.findChild<QComboBox*>(QStringLiteral("direction"))->setCurrentIndex(direction);
        Type(&d, "volume", QString::number(volume));
        // The answerer has to be in place before the click, since the click is what raises the
        // boxes.
        CBoxAnswerer boxes(QMessageBox::Ok);
        Click(&d, "declare");
        QCoreApplication::processEvents();
        std::vector<QString> texts;
        for (const auto& box : boxes.Seen()) texts.push_back(box.Text);
        return texts;
    }
    // The grid's cell once its model has it (the worker writes it).
    static bool CellIs(CGridCtrl* grid, int row, int column, const QString& text) {
        // The row count is tested first, so polling before the row exists gives false and reads no
        // cell. Row 0 is the heading, data starts at row 1.
        return grid->GetRowCount() > row && grid->GetItemText(row, column) == text;
    }
    // Returns without waiting for the quote to arrive; callers poll the grid. Mind the order of
    // the numbers: ask before bid, in both pairs.
    void PushQuote(const char* contract, int ask, int bid, int midAsk, int midBid) {
        CKTDeferDeliveryQuot q;
        std::strcpy(q.ContractID, contract);
        q.AskQty = ask;
        q.BidQty = bid;
        q.MidAskQty = midAsk;
        q.MidBidQty = midBid;
        m_Core.m_QuoteFront->PushDeferQuote(q);
    }

    std::unique_ptr<CMainFrame> m_Frame;
    // Not owned here: the pointers are valid only as long as m_Frame is.
    CDeferredDeliveryDialog* m_Dialogs[2]{};
};

// In this table state '7' admits mode 4 and refuses mode 5, and '9' does the reverse. Each refused
// case breaks one rule and expects exactly one box, whose text tells which check stopped it.
TEST_F(DeferredDeliveryDialogGui, EveryCheckOfADeclarationComesBeforeItIsSent) {
    struct TCase {
        char mode;
        const char* account;
        const char* instrument;
        int direction;
        int volume;
        char state;
        const char* box;  // null: sent
    } cases[] = {
        {'4', "G001A", "Ag(T+D)", 0, 30, '7', nullptr},
        {'4', "G001A", "Ag(T+D)", 0, 20, '7', "数量必须为15的整数倍"},
        // Five against a long of three.
        {'4', "G001A", "Au(T+D)", 0, 5, '7', "持仓手数低于委托手数，不能申报递延交割！"},
        {'4', "G001A", "Au(T+D)", 0, 1, '9', "不在递延交割申报时段，不能申报！"},
        {'5', "G001A", "Au(T+D)", 0, 1, '7', "不在中立仓申报时段，不能申报！"},
        {'4', "G001A", "Au(T+D)", 0, 0, '7', "数量必须为正整数"},
        // Only the listed gold accounts; A001 trades elsewhere.
        {'4', "A001", "Au(T+D)", 0, 1, '7', "资金账号不是黄金交易所的资金账号！"},
        {'4', "", "Au(T+D)", 0, 1, '7', "资金账号不能为空！"},
        // No position check for the neutral position.
        {'5', "G001A", "Au(T+D)", 1, 20, '9', nullptr},
    };
    Dialog('4').Open();
    Dialog('5').Open();
    // Holds only the declarations that should go out, two in this table. A refused one that was
    // sent all the same would make the final sizes differ.
    std::vector<CKTOrder> expected;
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.instrument << " " << c.volume);
        SetState(c.instrument, c.state);
        const std::vector<QString> boxes = Declare(Dialog(c.mode), QString::fromLatin1(c.account), c.instrument,
                                                   c.direction, c.volume);
        if (c.box != nullptr) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], QString::fromUtf8(c.box));
            continue;
        }
        EXPECT_TRUE(boxes.empty());
        CKTOrder o;
        o.ShFlag = c.mode;
        o.Qty = c.volume;
        // Direction index 0 is expected as '1' and index 1 as '3'. The last case thus expects
        // ShFlag '5', Qty 20 and BsFlag '3'.
        o.BsFlag = c.direction == 0 ? '1' : '3';
        std::strcpy(o.ContractID, c.instrument);
        expected.push_back(o);
        // The count is cumulative. Waiting after each accepted case keeps the received orders in
        // the sequence of the expected ones.
        ASSERT_TRUE(WaitReceived(m_Core.m_TradeFront, TID_ReqTraderInsertOrders, expected.size()));
    }
    const auto sent = Received<CFldOrder>(m_Core.m_TradeFront, TID_ReqTraderInsertOrders);
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].ShFlag, expected[i].ShFlag);
        EXPECT_EQ(sent[i].Qty, expected[i].Qty);
        EXPECT_EQ(sent[i].BsFlag, expected[i].BsFlag);
        EXPECT_STREQ(sent[i].ContractID, expected[i].ContractID);
        EXPECT_STREQ(sent[i].AccountID, "G001A");
        EXPECT_STREQ(sent[i].TraderNo, "T001");
        EXPECT_EQ(sent[i].Price, 0);
    }
}

TEST_F(DeferredDeliveryDialogGui, TheNewestOrderIsRowOneAndItsCancelReachesTheFront) {
    CDeferredDeliveryDialog& d = Dialog('4');
    d.Open();
    SetState("Ag(T+D)", '7');
    CGridCtrl* grid = d.OrderGrid();
    const QString resting = QString::fromUtf8("未成交还在队列中");
    ASSERT_TRUE(Declare(d, "G001A", "Ag(T+D)", 0, 30).empty());
    ASSERT_TRUE(ProcessUntil([&] { return CellIs(grid, 1, 10, resting); }));
    ASSERT_TRUE(Declare(d, "G001A", "Ag(T+D)", 0, 15).empty());
    // The volume is part of the condition because row 1 already showed the resting text for the
    // first order; the text alone would pass before the second order arrived.
    ASSERT_TRUE(ProcessUntil([&] { return CellIs(grid, 1, 6, "15") && CellIs(grid, 1, 10, resting); }));
    EXPECT_EQ(grid->GetItemText(1, 0), QStringLiteral("2"));
    EXPECT_EQ(grid->GetItemText(2, 0), QStringLiteral("1"));
    EXPECT_EQ(grid->GetItemText(2, 6), QStringLiteral("30"));
    EXPECT_EQ(grid->GetItemText(1, 5), QStringLiteral("买"));
    const QString sysID = grid->GetItemText(1, 2);
    ASSERT_FALSE(sysID.isEmpty());

    grid->FlushNow();
    {
        CBoxAnswerer boxes(QMessageBox::Ok);
        // With no current row the cancel button must ask for a choice and send nothing.
        grid->setCurrentIndex(QModelIndex());
        Click(&d, "cancelOrder");
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].Text, QStringLiteral("请选择需要撤销的委托单！"));
    }
    // The model does not count the heading: its row 0 is the grid's row 1, the newest order, whose
    // number was read into sysID.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    Click(&d, "cancelOrder");
    ASSERT_TRUE(WaitReceived(m_Core.m_TradeFront, TID_ReqTraderCancelOrder, 1));
    const auto cancels = Received<CFldOrderAction>(m_Core.m_TradeFront, TID_ReqTraderCancelOrder);
    EXPECT_EQ(QString::fromLatin1(cancels[0].OrderBatchNo), sysID);
    ASSERT_TRUE(ProcessUntil([&] { return CellIs(grid, 1, 10, QString::fromUtf8("全部撤销")); }));
    // A cancelled declaration is not cancelled again; the other one still rests.
    grid->FlushNow();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    Click(&d, "cancelOrder");
    grid->setCurrentIndex(grid->model()->index(1, 0));
    Click(&d, "cancelOrder");
    ASSERT_TRUE(WaitReceived(m_Core.m_TradeFront, TID_ReqTraderCancelOrder, 2));
    const auto after = Received<CFldOrderAction>(m_Core.m_TradeFront, TID_ReqTraderCancelOrder);
    // Had the first click sent a repeated cancel, it would have arrived before the one for the
    // other order, and after[1] would carry the wrong number.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(QString::fromLatin1(after[1].OrderBatchNo), grid->GetItemText(2, 2));
}

// The payment text follows ask against bid: 10 below 20 is receiving, 30 above 20 is delivering,
// equal amounts give "--". Both modes show the same text, although the middle quantities of the
// third case, 7 and 8, differ.
TEST_F(DeferredDeliveryDialogGui, QuotesFillTheGridAndThePaymentDirection) {
    struct TCase {
        int ask, bid, midAsk, midBid;
        const char* payment;
    } cases[] = {
        {10, 20, 3, 4, "收货（买）"},
        {30, 20, 5, 6, "交货（卖）"},
        {25, 25, 7, 8, "--"},
    };
    Dialog('4').Open();
    Dialog('5').Open();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.payment);
        PushQuote("Au(T+D)", c.ask, c.bid, c.midAsk, c.midBid);
        // Mode 4: AskQty and BidQty; mode 5: MidBidQty and MidAskQty.
        for (const char mode : {'4', '5'}) {
            CDeferredDeliveryDialog& d = Dialog(mode);
            // The pairs cross over between the modes: for the first case mode 4 shows 10 and 20,
            // mode 5 shows 4 and 3.
            const int receive = mode == '4' ? c.ask : c.midBid;
            const int deliver = mode == '4' ? c.bid : c.midAsk;
            auto* payment = d.findChild<QLabel*>(QStringLiteral("detailPayment"));
            auto* received = d.findChild<QLabel*>(QStringLiteral("detailReceive"));
            // Grid and labels are polled together, since a quote takes time to arrive and the
            // previous case's values are still on show until then.
            ASSERT_TRUE(ProcessUntil([&] {
                return CellIs(d.QuoteGrid(), 1, 1, QString::number(receive)) &&
                       CellIs(d.QuoteGrid(), 1, 2, QString::number(deliver)) &&
                       payment->text() == QString::fromUtf8(c.payment) &&
                       received->text() == QString::number(receive);
            })) << mode;
            EXPECT_EQ(d.QuoteGrid()->GetItemText(1, 0), QStringLiteral("Au(T+D)"));
        }
    }
    // Another contract gets a row of its own; the details stay with the current one.
    PushQuote("Ag(T+D)", 1, 2, 3, 4);
    CDeferredDeliveryDialog& d = Dialog('4');
    ASSERT_TRUE(ProcessUntil([&] { return CellIs(d.QuoteGrid(), 2, 0, QStringLiteral("Ag(T+D)")); }));
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("detailInstrument"))->text(), QStringLiteral("Au(T+D)"));
    // A closed dialog shows the core's quotes again when it opens.
    d.CloseDialog();
    // Only the heading is left after closing. Reopening brings three rows, the heading and the two
    // contracts, with no new quote pushed.
    EXPECT_EQ(d.QuoteGrid()->GetRowCount(), 1);
    d.Open();
    EXPECT_EQ(d.QuoteGrid()->GetRowCount(), 3);
}

TEST_F(DeferredDeliveryDialogGui, OrdersThatCameWhileClosedShowNewestFirstOnOpening) {
    CSystemData* store = m_Core.m_Store;
    for (const int volume : {15, 30, 45}) {
        CTqxInputOrderField order{};
        coretest::Set(order.InvestorID, "G001A");
        coretest::Set(order.InstrumentID, "Ag(T+D)");
        coretest::Set(order.UserID, "T001");
        order.Direction = '0';
        // This flag is what makes the order a delivery declaration: the '4' dialog lists it, the
        // '5' dialog does not.
        order.CombHedgeFlag[0] = '4';
        order.VolumeTotalOriginal = volume;
        order.OrderPriceType = '2';
        order.TimeCondition = '3';
        order.VolumeCondition = '1';
        store->GetNextOrderRef(order.OrderRef);
        ASSERT_EQ(store->ReqOrderInsert(&order), 0);
    }
    ASSERT_TRUE(WaitReceived(m_Core.m_TradeFront, TID_ReqTraderInsertOrders, 3));
    CDeferredDeliveryDialog& d = Dialog('4');
    // The orders went straight through the store while this dialog had no window, so what it lists
    // on opening cannot come from its own declare button.
    EXPECT_FALSE(d.HasWindow());
    d.Open();
    CGridCtrl* grid = d.OrderGrid();
    // The dialog numbers the orders as they reach it; an order's return may overtake the
    // insert of the one sent before it, so the numbers, not the sending order, are checked.
    ASSERT_TRUE(ProcessUntil([&] {
        // Four rows are the heading and three orders. The volumes are awaited too, because a row
        // can be counted before its cells are filled.
        return grid->GetRowCount() == 4 && !grid->GetItemText(3, 6).isEmpty() && !grid->GetItemText(1, 6).isEmpty();
    }));
    std::vector<QString> volumes;
    for (int row = 1; row <= 3; ++row) {
        // Numbers fall from top to bottom: row 1 holds 3, row 3 holds 1.
        EXPECT_EQ(grid->GetItemText(row, 0), QString::number(4 - row)) << "row " << row;
        volumes.push_back(grid->GetItemText(row, 6));
    }
    // Sorted, because which volume sits in which row depends on the order of arrival.
    std::sort(volumes.begin(), volumes.end());
    EXPECT_EQ(volumes, (std::vector<QString>{QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("45")}));
    // The neutral-position dialog saw none of them.
    Dialog('5').Open();
    EXPECT_EQ(Dialog('5').OrderGrid()->GetRowCount(), 1);
}

// The worker is stopped and joined while quotes keep coming, by the dialog's own close and by
// the frame's (ThreadSanitizer watches this in CI).
TEST_F(DeferredDeliveryDialogGui, ClosingWhileQuotesFlowStopsTheWorker) {
    std::atomic<bool> stop{false};
    std::thread pusher([&] {
        // The flag ends the thread early; the bound of 5000 ends it in any case.
        for (int i = 0; i < 5000 && !stop.load(); ++i) {
            PushQuote(i % 2 == 0 ? "Au(T+D)" : "Ag(T+D)", i, i + 1, i + 2, i + 3);
            if (i % 50 == 0) std::this_thread::yield();
        }
    });
    CDeferredDeliveryDialog& d = Dialog('4');
    for (int round = 0; round < 5; ++round) {
        d.Open();
        // Two rows mean the heading and at least one contract, so the worker has handled a quote
        // before it is told to stop.
        EXPECT_TRUE(ProcessUntil([&] { return d.QuoteGrid()->GetRowCount() >= 2; }));
        d.CloseDialog();
        EXPECT_FALSE(d.HasWindow());
    }
    d.Open();
    Dialog('5').Open();
    ASSERT_TRUE(ProcessUntil([&] { return Dialog('5').QuoteGrid()->GetRowCount() >= 2; }));
    // Closing the frame must stop both dialogs' workers. It does not destroy the dialogs, which is
    // why they can still be asked below.
    EXPECT_TRUE(m_Frame->close());
    EXPECT_FALSE(Dialog('4').HasWindow());
    EXPECT_FALSE(Dialog('5').HasWindow());
    EXPECT_FALSE(Dialog('4').isVisible());
    // Set only after the close, so that the test itself does not cut the flow of quotes short
    // beforehand. The join must come before the flag and the fixture go, as the thread uses both.
    stop = true;
    pusher.join();
}

}  // namespace
