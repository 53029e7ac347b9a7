/*
 * Carries numbered messages through Qt's event queue and finds their handlers by a linear scan of
 * a table that holds each number at most once.
 */
#include "ui/MessageWnd.h"

#include <QCoreApplication>

CMessageEvent::CMessageEvent(UINT message_, WPARAM wParam_, LPARAM lParam_)
    : QEvent(EventType()), message(message_), wParam(wParam_), lParam(lParam_) {}

QEvent::Type CMessageEvent::EventType() {
    // Registered once, on the first call; the static's initialisation is thread-safe, so posters
    // and receivers compare the same number.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void CMessageMap::Add(UINT message, Handler handler) {
    for (auto& row : m_Rows) {
        if (row.first == message) {
            row.second = std::move(handler);
            return;
        }
    }
    m_Rows.emplace_back(message, std::move(handler));
}

// Leaves *result untouched when no row matches, so callers set their default first.
bool CMessageMap::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) const {
    for (const auto& row : m_Rows) {
        if (row.first == message) {
            *result = row.second(wParam, lParam);
            return true;
        }
    }
    return false;
}

bool PostMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam) {
    if (target == nullptr) return false;
    // The event must come from new: Qt's queue owns it and deletes it after delivery. True means
    // queued, not handled.
    QCoreApplication::postEvent(target, new CMessageEvent(message, wParam, lParam));
    return true;
}
