#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "ui/MessageBox.h"
#include "ui/MessageWnd.h"

namespace {

// Numbers of our own: this layer carries messages without knowing the program's table.
constexpr UINT kUser = 0x0400;
constexpr UINT WM_TEST_STATUS = kUser + 30;
constexpr UINT WM_TEST_ROW_EVENT = kUser + 22;
constexpr UINT WM_TEST_UNHANDLED = kUser + 10;
constexpr UINT WM_TEST_OTHER = kUser + 9;

// A window that records what reached its handlers and on which thread.
class CRecordingWnd : public CMessageWnd<QWidget> {
  public:
    struct TSeen {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool onUiThread;
    };

    CRecordingWnd() {
        OnMessage(WM_TEST_STATUS, &CRecordingWnd::OnStatus);
        OnMessage(WM_TEST_ROW_EVENT, [this](WPARAM w, LPARAM l) {
            seen.push_back({WM_TEST_ROW_EVENT, w, l, IsUiThread()});
            return LRESULT(7);
        });
    }

    LRESULT OnStatus(WPARAM w, LPARAM l) {
        seen.push_back({WM_TEST_STATUS, w, l, IsUiThread()});
        return 1;
    }

    std::vector<TSeen> seen;
};

class MessageWndGui : public ::testing::Test {
  protected:
    void SetUp() override { TestApp(); }
};

TEST_F(MessageWndGui, PostsFromFourThreadsArriveInOrderOnTheUiThread) {
    CRecordingWnd wnd;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&wnd, t] {
            for (int i = 0; i < kPerThread; ++i)
                ASSERT_TRUE(PostMessage(&wnd, WM_TEST_ROW_EVENT, static_cast<WPARAM>(i), static_cast<LPARAM>(t)));
        });
    }
    for (auto& p : posters) p.join();
    ASSERT_TRUE(ProcessUntil([&] { return wnd.seen.size() == kThreads * kPerThread; }));

    std::vector<WPARAM> next(kThreads, 0);
    for (const auto& s : wnd.seen) {
        ASSERT_TRUE(s.onUiThread);
        ASSERT_EQ(s.message, WM_TEST_ROW_EVENT);
        ASSERT_GE(s.lParam, 0);
        ASSERT_LT(s.lParam, kThreads);
        // Each poster's messages arrive in the order it posted them, none lost or doubled.
        ASSERT_EQ(s.wParam, next[static_cast<size_t>(s.lParam)]++) << "from thread " << s.lParam;
    }
}

TEST_F(MessageWndGui, PointerWideParametersAndTheHandlerTable) {
    CRecordingWnd wnd;
    int record = 0;
    const auto pointer = reinterpret_cast<WPARAM>(&record);
    ASSERT_TRUE(PostMessage(&wnd, WM_TEST_STATUS, pointer, LPARAM(-1)));
    ASSERT_TRUE(PostMessage(&wnd, WM_TEST_UNHANDLED, 12, 0));  // no handler: dropped
    ASSERT_TRUE(PostMessage(&wnd, WM_TEST_STATUS, 0, 0));
    ASSERT_TRUE(ProcessUntil([&] { return wnd.seen.size() == 2; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(wnd.seen.size(), 2u);
    EXPECT_EQ(wnd.seen[0].wParam, pointer);
    EXPECT_EQ(wnd.seen[0].lParam, -1);
    EXPECT_EQ(wnd.seen[1].wParam, 0u);
    // Sent on the UI thread, the handler's result comes back; an unknown number gives 0.
    EXPECT_EQ(wnd.SendMessage(WM_TEST_ROW_EVENT, 3, 0), 7);
    EXPECT_EQ(wnd.SendMessage(WM_TEST_OTHER), 0);
    EXPECT_FALSE(PostMessage(nullptr, WM_TEST_STATUS));
}

TEST_F(MessageWndGui, MessagesQueuedForADestroyedWindowAreDropped) {
    auto* wnd = new CRecordingWnd;
    std::thread([wnd] { PostMessage(wnd, WM_TEST_STATUS, 1, 0); }).join();
    delete wnd;
    QCoreApplication::processEvents();  // would reach freed memory if the event were still queued
    SUCCEED();
}

QMessageBox* FindBox(const QString& text) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible() && box->text() == text)
            return box;
    return nullptr;
}

TEST_F(MessageWndGui, BoxAskedForByAWorkerNeverBlocksIt) {
    const QString text = QStringLiteral("处理成交回报时找不到原委托单！");
    std::atomic<bool> returned{false};
    // The UI thread runs no event loop while the worker asks: a box that waited for the
    // trader (or for the UI thread) would keep the join below from ever returning.
    std::thread worker([&] {
        PostMessageBox(text, QMessageBox::Warning);
        returned = true;
    });
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(FindBox(text), nullptr);

    ASSERT_TRUE(ProcessUntil([&] { return FindBox(text) != nullptr; }));
    QMessageBox* box = FindBox(text);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_FALSE(box->isModal());
    box->close();
    ASSERT_TRUE(ProcessUntil([&] { return FindBox(text) == nullptr; }));
}

}  // namespace
