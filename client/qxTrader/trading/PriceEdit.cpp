/*
 * Sorts each key press three ways: keys without a character, or with Ctrl or Alt, go to the base
 * edit unfiltered; refused characters are swallowed; accepted ones go to the base edit first and
 * are then reported to the pane.
 */
#include "trading/PriceEdit.h"

#include <QKeyEvent>

#include "trading/OrderPaneDialog.h"

CPriceEdit::CPriceEdit(COrderPaneDialog* pane, QWidget* parent) : CVolumeEdit(pane, parent) {}

void CPriceEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool character = !typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0) == u'\b') &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!character) {
        CVolumeEdit::keyPressEvent(event);
        return;
    }
    const QChar ch = typed.at(0);
    const bool passes =
        (ch >= u'0' && ch <= u'9') || ch == u'\b' || (ch == u'.' && !text().contains(u'.'));
    if (!passes) {
        event->accept();
        return;
    }
    CVolumeEdit::keyPressEvent(event);
    if (m_pPane != nullptr) m_pPane->OnPriceTyped();
}
