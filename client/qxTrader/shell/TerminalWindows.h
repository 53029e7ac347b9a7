#pragma once
// The terminal's windows put together, the one place where they register with the frame:
// the boards and panes in their places, keyboard ordering at the trade login, the dialogs on
// their commands, and the application's keyboard hooks pointed at them.

#include "shell/FrameWindows.h"

class QMainWindow;
struct TAppHooks;

// The places of the terminal's boards and panes, each without a maker (a placeholder). UI
// thread.
TFrameWindows TerminalPlaces();

// UI thread, after the login. Without a logged-in core, a plain main window. Null when the
// frame could not be built (its box has been shown).
QMainWindow* CreateTerminalFrame(TAppHooks& hooks);
