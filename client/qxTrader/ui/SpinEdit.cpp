/*
 * Turns key events and step requests into changes of the line edit's text and into the Finished
 * signal. The text is the only store of the value: stepBy parses it, adds the step and writes the
 * result back. An ending key is put into m_nLastKey before Finished is emitted, so a slot can read
 * LastKey() at once. Ctrl with a navigation key ends the edit on press, the other ending keys on
 * release.
 */
#include "ui/SpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>

namespace {

// The end-of-edit key numbers the grid reports.
int KeyCode(int qtKey) {
    // Both Tab keys give 9 and both Enter keys 13, so the number does not tell the direction of a
    // Tab.
    switch (qtKey) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        default:
            return 0;
    }
}

}  // namespace

CSpinEdit::CSpinEdit(QWidget* parent, const TSpinKind& kind) : QAbstractSpinBox(parent), m_Kind(kind) {
    setAlignment(Qt::AlignCenter);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(true);
    setFrame(false);
}

QString CSpinEdit::Text() const {
    return lineEdit()->text();
}

void CSpinEdit::SetText(const QString& text) {
    lineEdit()->setText(text);
    // With everything selected, the first character typed replaces the old value.
    lineEdit()->selectAll();
}

void CSpinEdit::stepBy(int steps) {
    // Text that does not start with a number parses as 0, so stepping an empty cell once up gives
    // the step itself.
    const QByteArray current = lineEdit()->text().toLatin1();
    char buffer[64];
    if (m_Kind.valueKind == 'd') {
        const double value = std::atof(current.constData()) + steps * m_Kind.dStep;
        std::snprintf(buffer, sizeof buffer, "%.6f", value);
    } else {
        // Widened before multiplying, so the product is formed in 64 bits: text "10", steps -3 and
        // an nStep of 5 give "-5".
        const long long value = static_cast<long long>(std::atoi(current.constData())) +
                                static_cast<long long>(steps) * m_Kind.nStep;
        std::snprintf(buffer, sizeof buffer, "%lld", value);
    }
    lineEdit()->setText(QString::fromLatin1(buffer));
    lineEdit()->end(false);
}

// Both directions stay enabled because no range is kept here.
QAbstractSpinBox::StepEnabled CSpinEdit::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled;
}

void CSpinEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool navigation = key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Left ||
                            key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
    // Without Ctrl these keys fall through to the base class and act inside the editor.
    if (navigation && (event->modifiers() & Qt::ControlModifier)) {
        m_nLastKey = KeyCode(key);
        emit Finished();
        return;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
        key == Qt::Key_Escape) {
        // Taken on release, as the edit box does; swallowed here so the spin box does not act.
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void CSpinEdit::keyReleaseEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
        key == Qt::Key_Escape) {
        m_nLastKey = KeyCode(key);
        emit Finished();
        return;
    }
    QAbstractSpinBox::keyReleaseEvent(event);
}

