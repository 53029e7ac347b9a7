// The terminal's frame on a laptop screen: it opens at its own size, works at 1280 x 720 and
// 1366 x 768 with every pane shown whole enough to use and no column text cut, and each pane
// can shrink to its minimum. The gallery's checks of what a window shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTabWidget>
#include <filesystem>

#include "client/qxTrader/core/LoggedInCore.h"
#include "client/qxTrader/ui/UiTestSupport.h"
#include "shell/DemoGallery.h"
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
        QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
        QCoreApplication::setApplicationName(QStringLiteral("qxTrader"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_Core.m_Folder.Path().string()));
        QSettings().clear();
        std::filesystem::create_directories("customize");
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
