#pragma once
// Posted window messages: (message, wParam, lParam) sent to a window from any thread as a Qt
// event and handled on the window's thread (the UI thread) by the window's handler table.

#include <QEvent>
#include <QObject>
#include <functional>
#include <utility>
#include <vector>

#include "ui/UiThread.h"
#include "ui/MessageBase.h"

// The event that carries one posted message.
class CMessageEvent : public QEvent {
  public:
    CMessageEvent(UINT message, WPARAM wParam, LPARAM lParam);

    static QEvent::Type EventType();

    const UINT message;
    const WPARAM wParam;
    const LPARAM lParam;
};

// A window's handler table. Filled while the window is built; read on its thread.
class CMessageMap {
  public:
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

    // A second handler for the same number replaces the first.
    void Add(UINT message, Handler handler);
    // Runs the handler of `message` and stores its result; false when there is none.
    bool Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) const;

  private:
    std::vector<std::pair<UINT, Handler>> m_Rows;  // a handful per window: a scan is fastest
};

// A Qt window class with a handler table: class CMainFrame : public CMessageWnd<QMainWindow>.
template <class Base>
class CMessageWnd : public Base {
  public:
    using Base::Base;

    // UI thread: runs the handler at once, as a sent message; 0 when there is none.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        AssertOnUiThread("CMessageWnd::SendMessage");
        LRESULT result = 0;
        m_MessageMap.Dispatch(message, wParam, lParam, &result);
        return result;
    }

  protected:
    // UI thread, while the window is built.
    void OnMessage(UINT message, CMessageMap::Handler handler) {
        m_MessageMap.Add(message, std::move(handler));
    }
    template <class T>
    void OnMessage(UINT message, LRESULT (T::*member)(WPARAM, LPARAM)) {
        T* self = static_cast<T*>(this);
        m_MessageMap.Add(message, [self, member](WPARAM w, LPARAM l) { return (self->*member)(w, l); });
    }

    bool event(QEvent* e) override {
        if (e->type() != CMessageEvent::EventType()) return Base::event(e);
        const auto* m = static_cast<const CMessageEvent*>(e);
        LRESULT ignored = 0;
        m_MessageMap.Dispatch(m->message, m->wParam, m->lParam, &ignored);
        return true;
    }

  private:
    CMessageMap m_MessageMap;
};

// Any thread: queues the message for `target`, which handles it on its own thread. Messages
// to one target arrive in the order they were posted. The poster keeps the target alive until
// the post returns (as the Parts' posters do by reading g_pMainFrame); a target destroyed
// later drops what is still queued for it. False for a null target.
bool PostMessage(QObject* target, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
