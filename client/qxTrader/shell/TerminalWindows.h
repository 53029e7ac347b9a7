#pragma once
// The terminal's windows put together: the main frame with the quote board and the order
// pane plugged in, the options dialog on its command, and the application's keyboard hooks
// pointed at them.

class QMainWindow;
struct TAppHooks;

// UI thread, after the login. Without a logged-in core, a plain main window. Null when the
// frame could not be built (its box has been shown).
QMainWindow* CreateTerminalFrame(TAppHooks& hooks);
