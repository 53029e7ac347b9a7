/*
 * Shows message boxes in two ways: one blocks its caller until a button is pressed, the other
 * queues the box to the application object's thread.
 */
#include "ui/MessageBox.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

#include "ui/UiThread.h"

QString MessageBoxCaption() {
    return QStringLiteral("qxTrader");
}

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons) {
    AssertOnUiThread("ShowMessageBox");
    QMessageBox box(icon, MessageBoxCaption(), text, buttons, parent);
    // With standard buttons, exec() returns the pressed button's own value, so the cast is enough.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void PostMessageBox(const QString& text, QMessageBox::Icon icon) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to show the box, so the text is
    // dropped.
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app,
        [text, icon] {
            auto* box = new QMessageBox(icon, MessageBoxCaption(), text, QMessageBox::Ok,
                                        QApplication::activeWindow());
            // Nobody keeps the pointer, so the box must delete itself when closed.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::NonModal);
            box->show();
        },
        Qt::QueuedConnection);
}
