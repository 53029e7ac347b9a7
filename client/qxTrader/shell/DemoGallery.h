#pragma once
// What scripts/demo --gallery asks of the program, through its environment:
//   QX_DEMO_GALLERY=DIR  once logged in with data, a resting order and a trade are placed
//                        through the order pane; then every window of the table in
//                        DemoGallery.cpp is opened as a trader opens it, written to
//                        DIR/<name>.png, listed in DIR/index.tsv (name, title, size, the
//                        texts of its grids' first rows) and closed as a trader closes it.
//                        The program ends with exit code 0 when every window opened,
//                        closed, fits 1366 x 768 and shows no misread text and no cut
//                        header; DIR/failures.txt lists what did not.

#include <QString>

class CArbitrageRunDlg;
class CMainFrame;
class COrderPaneDialog;
class QMainWindow;
class QWidget;

// UI thread, after the main window is shown; nothing without QX_DEMO_GALLERY.
void StartDemoGallery(QMainWindow* window);

// A text that was decoded with the wrong one of GBK and UTF-8: bytes that are not UTF-8
// (shown as U+FFFD), or UTF-8 bytes read as GBK (its GBK bytes are valid UTF-8 of other
// characters).
bool IsMisdecoded(const QString& text);

// The header texts of the window's shown grids, and the texts of their first `rows` rows,
// that do not fit their column, each with its column's title and the widths.
QStringList CutHeaderTexts(QWidget* window, int rows);

// The arbitrage run pane's view, null when the frame has none.
CArbitrageRunDlg* ArbitrageRunView(CMainFrame& frame);
// The first group of the run view run as a trader runs it: its row ticked, "运行组合", yes.
void RunDemoGroup(CMainFrame& frame);

// Types an order into the order pane as a trader does: the pane, null when the frame has none.
COrderPaneDialog* TypeIntoOrderPane(CMainFrame& frame, const char* instrument, const char* side, const char* offset,
                                    const char* volume, const char* price);
// Types an order into the order pane as a trader does and presses its send key, with the send
// prompt (1: asked) and the refusal prompt (1: a box) as given. UI thread.
void SendFromOrderPane(CMainFrame& frame, const char* instrument, const char* side, const char* offset,
                       const char* volume, const char* price, int sendPrompt, int errorPrompt = 1);
