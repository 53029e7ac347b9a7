/*
 * Checks how dock panes obey the global float switch and who owns the form inside a pane. Panes
 * are built around a form by the Create functions and docked in a QMainWindow; ApplyFloatSwitch
 * then walks that frame and brings the panes in line with g_bPaneFloat. The switch is read when
 * ApplyFloatSwitch is called, so each test of it sets the global first. The second test follows a
 * form from layout to destruction.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <vector>

#include "UiTestSupport.h"
#include "ui/DockablePaneCtrl.h"

namespace {

// g_bPaneFloat is shared by the whole process, so it is set to 1 both before and after each test.
class DockablePaneGui : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApp();
        g_bPaneFloat = 1;
    }
    void TearDown() override { g_bPaneFloat = 1; }
};

TEST_F(DockablePaneGui, TheFloatSwitchHoldsTabbedPanesOnly) {
    QMainWindow frame;
    frame.setCentralWidget(new QWidget);
    auto* orders = CreateOrderPane(new QWidget, &frame);
    auto* positions = CreatePublicPane(new QWidget, QStringLiteral("持仓"), 316, &frame);
    auto* trades = CreatePublicPane(new QWidget, QStringLiteral("成交记录"), 317, &frame);
    frame.addDockWidget(Qt::RightDockWidgetArea, orders);
    frame.addDockWidget(Qt::BottomDockWidgetArea, positions);
    // Tabbing trades onto positions makes these two the group that the switch holds; orders stays
    // alone in its area and keeps its float feature.
    frame.tabifyDockWidget(positions, trades);
    frame.show();

    g_bPaneFloat = 0;
    std::vector<CHalvexDockablePane*> collected = CHalvexDockablePane::ApplyFloatSwitch(&frame);
    EXPECT_TRUE(orders->CanFloat());
    EXPECT_TRUE(orders->features() & QDockWidget::DockWidgetFloatable);
    EXPECT_FALSE(positions->CanFloat());
    EXPECT_FALSE(positions->features() & QDockWidget::DockWidgetFloatable);
    EXPECT_FALSE(trades->features() & QDockWidget::DockWidgetFloatable);
    EXPECT_EQ(collected.size(), 3u);

    g_bPaneFloat = 1;
    collected = CHalvexDockablePane::ApplyFloatSwitch(&frame);
    EXPECT_TRUE(positions->CanFloat());
    EXPECT_TRUE(positions->features() & QDockWidget::DockWidgetFloatable);
    EXPECT_EQ(collected.size(), 1u);  // the one tab group
    EXPECT_EQ(orders->objectName(), QStringLiteral("pane314"));
    EXPECT_EQ(orders->windowTitle(), QStringLiteral("委托下单板"));
}

TEST_F(DockablePaneGui, TheHostedFormFillsThePaneAndGoesFirst) {
    auto* frame = new QMainWindow;
    frame->setCentralWidget(new QWidget);
    auto* form = new QTextEdit;
    auto* pane = CreatePublicPane(form, QStringLiteral("资金"), 318, frame);
    frame->addDockWidget(Qt::BottomDockWidgetArea, pane);
    frame->resize(900, 600);
    frame->show();
    // The frame needs a first layout pass before resizeDocks, and a second one before the geometry
    // is read.
    QCoreApplication::processEvents();
    frame->resizeDocks({pane}, {260}, Qt::Vertical);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->Form(), form);
    const QRect inner = pane->widget()->geometry();
    EXPECT_EQ(form->geometry(), inner);
    EXPECT_GE(form->height(), 200);

    QPointer<QTextEdit> formAlive(form);
    bool paneGone = false;
    bool paneAliveWhenFormWent = false;
    // The order of destruction is read from the flags: if the pane's signal came first, paneGone
    // would already be true when the form's arrives and paneAliveWhenFormWent would stay false.
    // The lambdas refer to locals, so the frame is deleted inside this scope.
    QObject::connect(pane, &QObject::destroyed, [&] { paneGone = true; });
    QObject::connect(form, &QObject::destroyed, [&] { paneAliveWhenFormWent = !paneGone; });
    delete frame;
    EXPECT_TRUE(formAlive.isNull());
    EXPECT_TRUE(paneAliveWhenFormWent);
    EXPECT_TRUE(paneGone);
}

}  // namespace
