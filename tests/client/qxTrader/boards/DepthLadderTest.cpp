// The depth ladder drawn offscreen: the volume bars' lengths, the empty levels, and the level
// chosen by a click or by the arrow keys after a click.

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "boards/MultyLevelView.h"
#include "client/qxTrader/ui/UiTestSupport.h"
#include "settings/Options.h"

namespace {

constexpr COLORREF kSellBar = MakeRgb(10, 200, 30);
constexpr COLORREF kBuyBar = MakeRgb(200, 30, 10);

class DepthLadderGui : public ::testing::Test {
  protected:
    DepthLadderGui() {
        g_MarketCfg = MakeDefaultMarketCfg();
        g_MarketCfg.sellBackColor = kSellBar;
        g_MarketCfg.buyBackColor = kBuyBar;
        m_Parent.resize(200, 240);
        m_Ladder = new CMultyLevelView(&m_Parent);
        m_Ladder->resize(170, 225);
        m_Parent.show();
    }

    // The bar's length on row `row`: the rightmost pixel of its colour over the bar's band
    // (the volume's text is drawn over the bar, so no single line need show its end).
    int BarLength(int row, COLORREF colour) {
        const int tops[10] = {10, 30, 50, 70, 93, 121, 145, 165, 185, 205};
        const int bottoms[10] = {26, 46, 66, 86, 112, 140, 161, 181, 201, 221};
        const QImage image = m_Ladder->grab().toImage();
        const QRgb want = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
        int right = -1;
        for (int y = tops[row]; y < bottoms[row]; ++y)
            for (int x = 105; x < image.width(); ++x)
                if (image.pixel(x, y) == want) right = std::max(right, x);
        return right < 0 ? 0 : right - 105 + 1;
    }

    TTestAppGuard m_App;
    QWidget m_Parent;
    CMultyLevelView* m_Ladder;
};

TEST_F(DepthLadderGui, BarsScaleToTheLargestVolume) {
    // ask 1 = 100 is the largest; the bar is (int)(v * 62 / M + 1.5) pixels.
    const int asks[5] = {100, 50, 1, 0, -1};
    const int bids[5] = {31, 99, 7, 62, 2};
    for (int i = 0; i < 5; ++i) {
        m_Ladder->m_Levels.nAskVolume[i] = asks[i];
        m_Ladder->m_Levels.nBidVolume[i] = bids[i];
        m_Ladder->m_Levels.dAskPrice[i] = 50010 + 10 * i;
        m_Ladder->m_Levels.dBidPrice[i] = 50000 - 10 * i;
    }
    m_Ladder->m_pPriceFormat = "%.0lf";
    const struct {
        int row;  // 0 ask 5 .. 4 ask 1, 5 bid 1 .. 9 bid 5
        COLORREF colour;
        int length;
    } cases[] = {
        {4, kSellBar, 63}, {3, kSellBar, 32}, {2, kSellBar, 2}, {1, kSellBar, 0}, {0, kSellBar, 0},
        {5, kBuyBar, 20},  {6, kBuyBar, 62},  {7, kBuyBar, 5},  {8, kBuyBar, 39}, {9, kBuyBar, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(BarLength(c.row, c.colour), c.length);
    }
}

TEST_F(DepthLadderGui, AnEmptyBookDrawsNoBar) {
    for (int row = 0; row < 10; ++row) EXPECT_EQ(BarLength(row, row < 5 ? kSellBar : kBuyBar), 0) << row;
}

TEST_F(DepthLadderGui, ClicksAndArrowKeysChooseALevelAndReportItsPrice) {
    for (int i = 0; i < 5; ++i) m_Ladder->m_Levels.dBidPrice[i] = 100 - i;
    m_Ladder->m_Levels.dAskPrice[0] = 101;  // ask 2 to 5 are empty
    QSignalSpy spy(m_Ladder, &CMultyLevelView::RowSelected);

    // Keys before a click are not the ladder's.
    m_Ladder->setFocus();
    QTest::keyClick(m_Ladder, Qt::Key_Up);
    EXPECT_EQ(spy.count(), 0);

    const struct {
        int y;
        int row;
        double price;
    } clicks[] = {{7, 0, -1.0}, {90, 4, 101}, {116, 5, 100}, {165, 7, 98}, {220, 9, 96}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.y);
        spy.clear();
        QTest::mouseClick(m_Ladder, Qt::LeftButton, {}, QPoint(50, c.y));
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy[0][0].toInt(), c.row);
        EXPECT_EQ(spy[0][1].toDouble(), c.price);
        EXPECT_EQ(m_Ladder->SelectedRow(), c.row);
    }
    spy.clear();
    QTest::mouseClick(m_Ladder, Qt::LeftButton, {}, QPoint(50, 221));  // below the last level
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(m_Ladder->SelectedRow(), -1);

    QTest::keyClick(m_Ladder, Qt::Key_Up);  // from none to bid 5
    EXPECT_EQ(m_Ladder->SelectedRow(), 9);
    QTest::keyClick(m_Ladder, Qt::Key_Down);  // from bid 5 round to ask 5
    EXPECT_EQ(m_Ladder->SelectedRow(), 0);
    QTest::keyClick(m_Ladder, Qt::Key_Down);
    EXPECT_EQ(m_Ladder->SelectedRow(), 1);
    EXPECT_EQ(spy.count(), 3);
}

}  // namespace
