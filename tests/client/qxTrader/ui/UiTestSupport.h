#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <string>

// The one application of the test process, made on first use (offscreen platform).
QApplication& TestApp();

// Runs the UI thread's event loop until `done` holds or a generous bound passes; the result
// is `done`'s. The bound only keeps a broken test from hanging.
bool ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(20));

// A fresh empty folder under the temporary folder; the test removes it.
std::string MakeTempFolder(const char* tag);

// A fixture member placed before any widget member, so the application exists first.
struct TTestAppGuard {
    TTestAppGuard() { TestApp(); }
};
