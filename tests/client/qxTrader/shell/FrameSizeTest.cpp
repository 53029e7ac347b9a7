// The terminal's frame on a laptop screen: it opens at its own size, works at 1280 x 720 and
// 1366 x 768 with every pane shown whole enough to use and no column text cut, and each pane
// can shrink to its minimum. The gallery's checks of what a window shows.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QDockWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <utility>

#include "common/FreshSettings.h"
#include "client/qxTrader/core/LoggedInCore.h"
#include "client/qxTrader/ui/UiTestSupport.h"
#include "shell/DemoGallery.h"
#include "shell/MainFrameMenu.h"
#include "shell/MainFrm.h"
#include "shell/TerminalWindows.h"
#include "shell/qxTrader.h"
#include "trading/OrderPaneDialog.h"
#include "ui/DockablePaneCtrl.h"
#include "ui/GbkText.h"

namespace {

class FrameSizeGui : public ::testing::Test {
  protected:
    FrameSizeGui() : m_Core(frametest::TradeBook(2), true) {
        qxtest::UseFreshSettingsIn(m_Core.m_Folder.Path());
    }
    ~FrameSizeGui() override { delete m_pFrame; }

    CMainFrame* OpenFrame() {
        if (!m_Core.Login()) return nullptr;
        m_pFrame = CreateTerminalFrame(m_Hooks);
        auto* frame = dynamic_cast<CMainFrame*>(m_pFrame);
        if (frame != nullptr) frame->show();
        QCoreApplication::processEvents();
        return frame;
    }

    TTestAppGuard m_App;
    frametest::CLoggedInCore m_Core;
    TAppHooks m_Hooks;
    QMainWindow* m_pFrame = nullptr;
};

// The area of `w` inside the frame that is not scrolled away.
QRect ShownRect(QWidget* w, QWidget* frame) {
    QRect rect(w->mapTo(frame, QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p != nullptr && p != frame; p = p->parentWidget())
        rect &= QRect(p->mapTo(frame, QPoint(0, 0)), p->size());
    return rect;
}

TEST_F(FrameSizeGui, TheFrameWorksAtLaptopSizesWithEveryPaneShown) {
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    // Its own size: nothing inside asks for more.
    EXPECT_EQ(frame->size(), QSize(1280, 800));
    EXPECT_LE(frame->minimumSizeHint().width(), 1280);
    EXPECT_LE(frame->minimumSizeHint().height(), 720);

    for (const QSize size : {QSize(1280, 720), QSize(1366, 768)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        frame->resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(frame->size(), size);
        const QRect inside = frame->rect();
        // Every pane that is not hidden by default is shown inside the frame, at least at its
        // minimum and tall enough for a few rows.
        for (CDockablePaneCtrl* dock : frame->findChildren<CDockablePaneCtrl*>()) {
            if (dock == frame->PublicPane(PUBLIC_RFQ_NOTICES)) continue;
            SCOPED_TRACE(dock->windowTitle().toStdString());
            EXPECT_FALSE(dock->isHidden());
            if (!frame->tabifiedDockWidgets(dock).isEmpty() && dock->visibleRegion().isEmpty()) continue;  // a tab behind
            const QRect shown(dock->mapTo(frame, QPoint(0, 0)), dock->size());
            EXPECT_TRUE(inside.contains(shown));
            EXPECT_GE(dock->width(), dock->minimumWidth());
            EXPECT_GE(dock->height(), 150);
        }
        // The boards keep most of the height beside the order entry.
        EXPECT_GE(frame->Views()->height(), size.height() / 2);
        // The order entry shows its whole form, send button and ladder, without scrolling.
        auto* pane = frame->OrderPane()->Form();
        ASSERT_NE(pane, nullptr);
        auto* send = pane->findChild<QPushButton*>(QStringLiteral("send"));
        ASSERT_NE(send, nullptr);
        EXPECT_EQ(ShownRect(send, frame).size(), send->size());
        QWidget* ladder = pane->findChild<QWidget*>(QStringLiteral("ladder"));
        ASSERT_NE(ladder, nullptr);
        EXPECT_EQ(ShownRect(ladder, frame).size(), ladder->size());
        // Every tab of the order lists shows its whole title, with no scrolling.
        auto* lists = frame->findChild<QTabWidget*>(QStringLiteral("orderListPane"));
        ASSERT_NE(lists, nullptr);
        const QTabBar* listTabs = lists->tabBar();
        const QRect listBar = ShownRect(const_cast<QTabBar*>(listTabs), frame);
        for (int i = 0; i < listTabs->count(); ++i) {
            SCOPED_TRACE(listTabs->tabText(i).toStdString());
            const QRect tab(listTabs->mapTo(frame, listTabs->tabRect(i).topLeft()), listTabs->tabRect(i).size());
            EXPECT_TRUE(listBar.contains(tab)) << "tab to " << tab.right() << ", bar to " << listBar.right();
        }
        // No tab title of the frame is elided; a bar that cannot show all its tabs shows its
        // scroll buttons.
        for (QTabBar* tabs : frame->findChildren<QTabBar*>()) {
            if (!tabs->isVisible() || tabs->count() == 0) continue;
            bool allShown = true;
            for (int i = 0; i < tabs->count(); ++i) {
                SCOPED_TRACE(tabs->tabText(i).toStdString());
                const int whole = tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) +
                                  tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
                EXPECT_GE(tabs->tabRect(i).width(), whole);
                allShown = allShown && tabs->rect().contains(tabs->tabRect(i));
            }
            if (allShown) continue;
            int buttons = 0;
            for (QToolButton* button : tabs->findChildren<QToolButton*>()) buttons += button->isVisible() ? 1 : 0;
            EXPECT_EQ(buttons, 2) << tabs->tabText(0).toStdString() << "'s bar scrolls without its buttons";
        }
        if (const QString folder = qEnvironmentVariable("QX_SCREENSHOT_DIR"); !folder.isEmpty() && QDir().mkpath(folder))
            frame->grab().save(QStringLiteral("%1/frame_%2x%3.png").arg(folder).arg(size.width()).arg(size.height()));
        // No column too narrow for its title or the texts of its first rows.
        const QStringList cut = CutHeaderTexts(frame, 2);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
    }

    // Each pane shrinks to its minimum; the order entry's form then scrolls.
    CDockablePaneCtrl* entry = frame->OrderPane();
    EXPECT_EQ(entry->minimumSize(), QSize(376, 249));
    EXPECT_LE(entry->minimumSizeHint().height(), 249);
    entry->setFloating(true);
    entry->resize(376, 249);
    QCoreApplication::processEvents();
    EXPECT_EQ(entry->size(), QSize(376, 249));
    auto* scroll = entry->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget(), entry->Form());
}

// The brightest and the darkest pixel (HSV value) of a part of a widget's picture.
std::pair<int, int> LightnessRange(QWidget* w, const QRect& part) {
    const QImage image = w->grab().toImage();
    int lightest = 0, darkest = 255;
    for (int y = part.top(); y <= part.bottom() && y < image.height(); ++y)
        for (int x = part.left(); x <= part.right() && x < image.width(); ++x) {
            const int l = QColor(image.pixel(x, y)).value();
            lightest = std::max(lightest, l);
            darkest = std::min(darkest, l);
        }
    return {lightest, darkest};
}

// In the dark look the order pane still reads: the ladder's level names are light on its dark
// ground, and a checked offset keeps dark text on its yellow.
TEST_F(FrameSizeGui, TheOrderPaneReadsInTheDarkLook) {
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    const int look = frame->ApplicationLook();
    frame->OnCommand(ID_LOOK_2007_BLACK);
    QWidget* pane = frame->OrderPane()->Form();
    QWidget* ladder = pane->findChild<QWidget*>(QStringLiteral("ladder"));
    auto* open = pane->findChild<QAbstractButton*>(QStringLiteral("open"));
    ASSERT_NE(ladder, nullptr);
    ASSERT_NE(open, nullptr);
    open->click();
    ASSERT_TRUE(open->isChecked());
    // "卖5": the names stand left of x 30 in the first row.
    const auto [nameLight, nameDark] = LightnessRange(ladder, QRect(0, 8, 30, 20));
    EXPECT_LT(nameDark, 100) << "the ground is dark";
    EXPECT_GT(nameLight, 150) << "the names are light";
    // The text of the checked offset, right of its indicator.
    const auto [textLight, textDark] = LightnessRange(open, QRect(22, 0, open->width() - 22, open->height()));
    EXPECT_GT(textLight, 150) << "the ground is yellow";
    EXPECT_LT(textDark, 60) << "the text is dark";
    frame->OnCommand(look);
}

// A text read with the wrong one of GBK and UTF-8, told from the decoded string alone.
TEST(GalleryChecks, AMisreadTextIsToldFromTheStringItself) {
    const auto asGbk = [](const char* utf8) {  // UTF-8 bytes read as GBK
        return FromGbk(std::string_view(utf8));
    };
    const struct {
        const char* name;
        QString text;
        bool misread;
    } cases[] = {
        {"Chinese read right", QStringLiteral("全部撤销"), false},
        {"one character whose GBK bytes are UTF-8 of a letter", QStringLiteral("时"), false},
        {"Latin and digits", QStringLiteral("cu2702 3498.0"), false},
        {"an empty text", QString(), false},
        {"a name with a Latin part", QStringLiteral("Au(T+D) 黄金延期"), false},
        {"UTF-8 read as GBK", asGbk("全部撤销"), true},
        {"UTF-8 read as GBK inside Latin", asGbk("状态: 已撤单 (3)"), true},
        {"GBK read as UTF-8", QString::fromUtf8(ToGbk(QStringLiteral("全部撤销")).c_str()), true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsMisdecoded(c.text), c.misread) << c.name;
}

}  // namespace
