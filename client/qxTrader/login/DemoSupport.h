#pragma once
// What scripts/demo asks of the program, through its environment (never the command line,
// where every user of the machine could read a password):
//   QX_DEMO_USER, QX_DEMO_PASSWORD  the login dialog fills them in and logs in by itself;
//   QX_DEMO_SCREENSHOT=FILE         once logged in and the main window shows its data, the
//                                   window is written to FILE as a PNG and the program ends
//                                   (exit code 0 when written); with a user strategy also
//                                   its pane and the quote board's row menu beside it.
// Each variable is taken out of the environment when read, so no child process sees it.

class CLoginDialog;
class QMainWindow;

// UI thread, before the dialog runs.
void StartDemoLogin(CLoginDialog& dialog);
// UI thread, after the main window is shown; nothing without QX_DEMO_SCREENSHOT.
void StartDemoScreenshot(QMainWindow* window);
