#pragma once
// The boards' print, direct print and print preview: one page of the active board as it
// shows, scaled to fit the page, on the terminal's printer (its settings kept between jobs).

class QPainter;
class QPrinter;
class QRect;
class QWidget;

// UI thread: the printer the three commands use.
QPrinter& BoardPrinter();
// UI thread: draws the board as shown into `page`, scaled down (never up) to fit it, centred
// at its top.
void DrawBoardPage(QWidget& board, QPainter& painter, const QRect& page);
// UI thread: one page of the board on `printer`; false when the printer could not start.
bool PrintBoardPage(QWidget& board, QPrinter& printer);

// UI thread, the three commands. Print asks with the print dialog first; direct print goes to
// the printer as it is set ("没有可用的打印机" without one); the preview shows the page.
void PrintBoard(QWidget* board, QWidget* parent);
void PrintBoardDirect(QWidget* board, QWidget* parent);
void PreviewBoard(QWidget* board, QWidget* parent);
