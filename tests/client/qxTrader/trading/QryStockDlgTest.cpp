// The stock query over the positions the login filed: spot instruments only, the variety
// table's codes and factors, the frozen volume, the refresh message.

#include <QPushButton>
#include <memory>

#include "QueryFixture.h"
#include "core/SystemData.h"
#include "core/WindowMessages.h"
#include "trading/QryStockDlg.h"
#include "ui/GridCtrl.h"
#include "ui/MessageWnd.h"

namespace querytest {
namespace {

class QryStockDlgGui : public CQueryFixture {
  protected:
    // The stock of a row without its broker id (column 1), which the position record carries.
    static std::string Stock(const CGridCtrl& grid, int row) {
        QStringList cells = QString::fromStdString(RowText(grid, row)).split(QLatin1Char('|'));
        cells.removeAt(1);
        return cells.join(QLatin1Char('|')).toStdString();
    }
};

TEST_F(QryStockDlgGui, SpotPositionsInTheVarietysUnit) {
    auto dialog = std::make_unique<CQryStockDlg>(m_Store);
    dialog->show();
    const CGridCtrl& grid = *dialog->Grid();
    ASSERT_EQ(grid.GetColumnCount(), 14);
    // Ag(T+D) is of another market; Pt99.95 is not in the table: its product id, factor 1.
    ASSERT_EQ(grid.GetRowCount(), 3);
    EXPECT_EQ(Stock(grid, 1), "A001||G001|208|Ag99.99|45.000|45.000|0|0|0|0.000|0|0");
    EXPECT_EQ(Stock(grid, 2), "A001||G001|Pt|Pt99.95|2.000|2.000|0|0|0|0.000|0|0");

    // One unit held by a resting close, as the frame's position book freezes it.
    {
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_PositionLock);
        CTqxInvestorPositionField* p = m_Store->FindInvestorPosition("A001", "Ag99.99", "G001", '2', '1');
        ASSERT_NE(p, nullptr);
        p->YdFrozen = 1;
    }
    ASSERT_TRUE(PostMessage(dialog.get(), WM_STOCK_QUERY_REFRESH));
    EXPECT_TRUE(ProcessUntil([&] { return grid.GetItemText(1, 7) == QStringLiteral("30.000"); }));
    EXPECT_EQ(Stock(grid, 1), "A001||G001|208|Ag99.99|45.000|30.000|0|0|0|15.000|0|0");
    EXPECT_EQ(grid.GetRowCount(), 3);

    // "查询" rebuilds as well: nothing held any more, nothing shown.
    {
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_PositionLock);
        m_Store->FindInvestorPosition("A001", "Ag99.99", "G001", '2', '1')->Position = 0;
    }
    dialog->QueryButton()->click();
    ASSERT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(grid.GetItemText(1, 5).toStdString(), "Pt99.95");
}

}  // namespace
}  // namespace querytest
