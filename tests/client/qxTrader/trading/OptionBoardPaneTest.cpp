// The option board's clicks as the terminal joins them to the order pane and the RFQ dialog:
// the option and the side of the clicked column reach the pane, which then takes the matching
// price; a "询价" cell opens the dialog on the option, whose request reaches the front.

#include <QAbstractItemModel>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "PaneFixture.h"
#include "boards/qxOptionMdView.h"
#include "core/SystemData.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "trading/OptRFQDlg.h"

namespace {

using panetest::CPaneFixture;

class OptionBoardPaneGui : public CPaneFixture {};

TEST_F(OptionBoardPaneGui, ABidOrAskClickPutsTheOptionIntoThePaneWithItsSide) {
    // The book's m2705 chain: one strike, 3100, with its call.
    Quote("m2705-C-3100", '1', 0.5, 0.4, 0.6, 0);
    CqxOptionMdView board(nullptr, m_Store);
    board.Hooks().SelectOrderInstrument = [this](unsigned char side, CTqxInstrumentField* option) {
        m_Pane->SetInstrument(side, option);
    };
    board.resize(1400, 300);
    board.show();
    ASSERT_EQ(board.OnInitialUpdate(), 0);
    ASSERT_EQ(board.UnderlyingCombo()->currentText(), QStringLiteral("m2705"));
    ASSERT_EQ(board.Grid().GetRowCount(), 2);

    // Default quote layout: 持仓量, 成交量, 买价, 卖价, ... on the call's side.
    const struct {
        int position;
        const char* radio;
        const char* price;
    } cases[] = {{2, "sell", "0.4"}, {3, "buy", "0.6"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radio);
        CGridCtrl& grid = board.Grid();
        const QModelIndex index = grid.model()->index(0, board.SideColumn(c.position, false));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
        EXPECT_EQ(Text("instrument"), QStringLiteral("m2705-C-3100"));
        EXPECT_TRUE(Find<QRadioButton>(c.radio)->isChecked());
        EXPECT_EQ(Text("price"), QString::fromLatin1(c.price));
    }
}

TEST_F(OptionBoardPaneGui, AnRfqCellOpensTheDialogOnItsOptionAndTheRequestReachesTheFront) {
    CqxOptionMdView board(nullptr, m_Store);
    std::unique_ptr<COptRFQDlg> dialog;
    TRFQExchangeList exchanges;
    board.Hooks().OpenRFQ = [&](const std::string& optionID, int exchangeIndex) {
        const QStringList names = board.ExchangeNames();
        for (int i = 1; i < names.size(); ++i) exchanges.push_back({names[i], board.UnderlyingsOf(i)});
        dialog = std::make_unique<COptRFQDlg>(m_Store, &exchanges, optionID, exchangeIndex);
        dialog->show();
    };
    board.resize(1400, 300);
    board.show();
    ASSERT_EQ(board.OnInitialUpdate(), 0);
    CGridCtrl& grid = board.Grid();
    const QModelIndex rfq = grid.model()->index(0, board.StrikeColumn() - 1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(rfq).center());
    ASSERT_NE(dialog, nullptr);
    QPushButton* ok = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("确定")) ok = button;
    ASSERT_NE(ok, nullptr);
    ok->click();
    EXPECT_TRUE(m_Front.WaitForReceived([](const std::vector<TReceivedPackage>& packages) {
        for (const TReceivedPackage& p : packages) {
            CFldRFQ field;
            if (p.Tid() == TID_ReqTraderInsertRFQ && p.GetField(field) &&
                std::string(field.m_Record.ContractID) == "m2705-C-3100")
                return true;
        }
        return false;
    }));
}

}  // namespace
