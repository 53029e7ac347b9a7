// The option board's clicks as the terminal joins them to the order pane: the option and the
// side of the clicked column reach the pane, which then takes the matching price.

#include <QAbstractItemModel>
#include <QComboBox>
#include <QRadioButton>
#include <QTest>

#include "PaneFixture.h"
#include "boards/qxOptionMdView.h"
#include "core/SystemData.h"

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

}  // namespace
