#pragma once

// The UI thread is the thread of the QApplication; only it touches a widget.
bool IsUiThread();

// Ends the program with the caller's name when a member that belongs to the UI thread
// runs on another one, so a worker touching a widget fails in the tests. One thread-local
// read: cheap enough to stay on in every build.
void AssertOnUiThread(const char* where);
