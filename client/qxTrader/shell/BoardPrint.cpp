/*
 * Prints one page of a board widget, either after a dialog, directly or as a preview. All three
 * commands share the one QPrinter from BoardPrinter, so settings changed in one hold for the next.
 * Each ends in PrintBoardPage, which opens a painter on the printer and lets DrawBoardPage scale
 * and place the board.
 */
#include "shell/BoardPrint.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QWidget>
#include <algorithm>

#include <glog/logging.h>

#include "ui/MessageBox.h"
#include "ui/UiThread.h"

QPrinter& BoardPrinter() {
    // Built on the first call and kept until the program ends, so that call needs the application
    // object to exist.
    static QPrinter printer(QPrinter::HighResolution);
    // The boards are wide: landscape unless the trader turns the page.
    static const bool turned = printer.setPageOrientation(QPageLayout::Landscape);
    (void)turned;
    return printer;
}

void DrawBoardPage(QWidget& board, QPainter& painter, const QRect& page) {
    const QSize size = board.size();
    // An empty board would make the scale below divide by zero.
    if (size.isEmpty() || page.isEmpty()) return;
    // At most the board's own size on paper.
    const double natural = 1.0 * painter.device()->logicalDpiX() / std::max(1, board.logicalDpiX());
    // The smallest ratio wins. For a board of 1600 x 1000 on a page of 6400 x 3000, with a printer
    // of 600 dpi and a screen of 96, the ratios are 4, 3 and 6.25. The scale is 3, and the board,
    // now 4800 wide, starts 800 from the left.
    const double scale = std::min({1.0 * page.width() / size.width(), 1.0 * page.height() / size.height(), natural});
    painter.save();
    painter.translate(page.left() + (page.width() - scale * size.width()) / 2, page.top());
    painter.scale(scale, scale);
    // DrawChildren alone leaves out the window background that render paints by default.
    board.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
}

bool PrintBoardPage(QWidget& board, QPrinter& printer) {
    AssertOnUiThread("PrintBoardPage");
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // The painter's origin is the printable area's corner.
    DrawBoardPage(board, painter, QRect(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size()));
    return painter.end();
}

namespace {

// No printer is set up: the PDF writer without a file.
bool HasPrinter(const QPrinter& printer) {
    // A PDF printer with a file name counts as usable, since its output has somewhere to go.
    return printer.outputFormat() != QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
}

void ReportFailure(QWidget* parent) { ShowMessageBox(parent, QStringLiteral("打印失败")); }

}  // namespace

void PrintBoard(QWidget* board, QWidget* parent) {
    if (board == nullptr) return;
    QPrintDialog dialog(&BoardPrinter(), parent);
    if (dialog.exec() != QDialog::Accepted) return;
    if (!PrintBoardPage(*board, BoardPrinter())) ReportFailure(parent);
}

void PrintBoardDirect(QWidget* board, QWidget* parent) {
    if (board == nullptr) return;
    if (!HasPrinter(BoardPrinter())) {
        ShowMessageBox(parent, QStringLiteral("没有可用的打印机"));
        return;
    }
    if (!PrintBoardPage(*board, BoardPrinter())) ReportFailure(parent);
}

void PreviewBoard(QWidget* board, QWidget* parent) {
    if (board == nullptr) return;
    QPrintPreviewDialog preview(&BoardPrinter(), parent);
    preview.resize(900, 700);
    // The preview can ask for the page again, for instance after its orientation changes, and the
    // board is then rendered anew. The board must therefore outlive exec.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [board](QPrinter* printer) {
        if (!PrintBoardPage(*board, *printer)) LOG(ERROR) << "打印预览失败";
    });
    preview.exec();
}
