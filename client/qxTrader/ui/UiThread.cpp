/*
 * Compares the calling thread with the application object's; with no application object the check
 * fails and AssertOnUiThread aborts.
 */
#include "ui/UiThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

bool IsUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void AssertOnUiThread(const char* where) {
    if (!IsUiThread()) qFatal("%s must run on the UI thread", where);
}
