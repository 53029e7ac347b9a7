/*
 * Stands in for the user in the dialog tests: it answers modal windows from a timer, sends key and
 * mouse events to widgets and measures whether texts fit. The input helpers report a bad target as
 * a test failure and return, so the calling test carries on after them.
 */
#include "DialogTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

CModalResponder::CModalResponder() {
    m_Timer.setInterval(5);
    connect(&m_Timer, &QTimer::timeout, this, &CModalResponder::Poll);
    // A modal dialog runs its own event loop, which still serves this timer. That is how an answer
    // arrives while the test is blocked in the click that opened the dialog.
    m_Timer.start();
}

void CModalResponder::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        boxes << box->text();
        QAbstractButton* button = box->button(boxAnswer);
        // value(0) gives null for a box without buttons, which is then left open.
        if (button == nullptr) button = box->buttons().value(0);
        if (button != nullptr) button->click();
        return;
    }
    if (otherModal) otherModal(modal);
}

void TypeInto(QLineEdit* edit, const QString& text) {
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    // Deleting the selection by key clears the edit even when `text` is empty, and typing runs
    // through the validator and signals that setText() would partly bypass.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

void ChooseByKeys(QComboBox* combo, const QString& text) {
    ASSERT_NE(combo, nullptr);
    const int target = combo->findText(text);
    // Must stop here for a missing text: with a target of -1 the second loop below would press Up
    // forever at index 0.
    ASSERT_GE(target, 0) << text.toStdString();
    combo->setFocus();
    while (combo->currentIndex() < target) QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > target) QTest::keyClick(combo, Qt::Key_Up);
}

void ClickButton(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    // Check boxes and radio buttons react only on their indicator and text. The centre of a wide
    // one may miss both, so the click goes 8 pixels from the left edge.
    const bool box = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, box ? QPoint(8, button->height() / 2) : button->rect().center());
}

void ClickGridCell(CGridCtrl& grid, int row, int column) {
    grid.FlushNow();
    // The model does not count the fixed rows and columns: with one fixed row, grid row 1 is model
    // row 0.
    const QModelIndex index =
        grid.model()->index(row - grid.GetFixedRowCount(), column - grid.GetFixedColumnCount());
    ASSERT_TRUE(index.isValid()) << row << "," << column;
    // visualRect() is relative to the viewport, so the cell must be scrolled into view before it
    // can be clicked.
    grid.scrollTo(index);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
}

QStringList CutTexts(QWidget& dialog) {
    QStringList cut;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        // Skips what is hidden inside the dialog, such as the pages not shown. A text with two
        // lines that are too wide is listed twice.
        if (!label->isVisibleTo(&dialog) || label->text().isEmpty()) continue;
        const QFontMetrics metrics(label->font());
        for (const QString& line : label->text().split('\n'))
            if (metrics.horizontalAdvance(line) > label->contentsRect().width()) cut << label->text();
    }
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&dialog) || button->text().isEmpty()) continue;
        // The text's room: the button less its frame, and for boxes the indicator.
        int room = button->contentsRect().width() - 8;
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) room = button->width() - 20;
        // For example, a push button with 80 pixels inside its margins has 72 for text, and 52
        // beside an icon 16 wide.
        if (!button->icon().isNull()) room -= button->iconSize().width() + 4;
        const QFontMetrics metrics(button->font());
        for (const QString& line : button->text().split('\n'))
            if (metrics.horizontalAdvance(line) > room) cut << button->text();
    }
    // A grid whose columns do not fit scrolls sideways.
    for (QAbstractScrollArea* area : dialog.findChildren<QTableView*>())
        if (area->isVisibleTo(&dialog) && area->horizontalScrollBar()->isVisible()) cut << area->objectName();
    return cut;
}

void GrabWhenAsked(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("QX_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
