/*
 * Offers wheel turns and plain arrow keys to the order pane first, and leaves the rest to
 * QLineEdit.
 */
#include "trading/VolumeEdit.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include "trading/OrderPaneDialog.h"

CVolumeEdit::CVolumeEdit(COrderPaneDialog* pane, QWidget* parent)
    : QLineEdit(parent), m_pPane(pane) {}

void CVolumeEdit::wheelEvent(QWheelEvent* event) {
    if (m_pPane != nullptr && m_pPane->OnEditWheel(this, event->angleDelta().y())) {
        event->accept();
        return;
    }
    QLineEdit::wheelEvent(event);
}

void CVolumeEdit::keyPressEvent(QKeyEvent* event) {
    // Any modifier, even the keypad one, sends the key to QLineEdit; a plain arrow is always
    // consumed here.
    if (m_pPane != nullptr && event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        m_pPane->OnEditArrow(this, event->key() == Qt::Key_Up);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
