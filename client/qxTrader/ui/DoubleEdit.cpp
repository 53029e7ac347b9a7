/*
 * Tests a typed character against the text it would produce before the line edit sees it, with a
 * validator behind that for other input. Both let an empty text and a lone point through, so
 * whoever reads the text must expect no number at all.
 */
#include "ui/DoubleEdit.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

CDoubleEdit::CDoubleEdit(QWidget* parent) : QLineEdit(parent) {
    // Guards pasted text as well as typed characters.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), this));
}

bool CDoubleEdit::IsAcceptable(const QString& text) {
    int points = 0;
    for (QChar ch : text) {
        if (ch == u'.') {
            if (++points > 1) return false;
        } else if (ch < u'0' || ch > u'9') {
            return false;
        }
    }
    return true;
}

void CDoubleEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // Characters only: editing keys (backspace, arrows, shortcuts) keep their meaning.
    if (!typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier)) {
        QString next = text();
        // The key replaces the selection or goes in at the cursor: in 1.5 with .5 selected, typing
        // a point gives 1. and passes.
        const int from = hasSelectedText() ? selectionStart() : cursorPosition();
        const int length = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
        next.replace(from, length, typed);
        if (!IsAcceptable(next)) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}
