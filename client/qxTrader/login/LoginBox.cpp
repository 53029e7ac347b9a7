/*
 * Shows the messages of the login dialogs through one replaceable function or, while that is
 * empty, as a message box: a warning for a lone OK button, a question for other buttons.
 */
#include "login/LoginBox.h"

#include "ui/GbkText.h"
#include "ui/MessageBox.h"

namespace {

TLoginBox& Hook() {
    static TLoginBox box;
    return box;
}

}  // namespace

void SetLoginBox(TLoginBox box) { Hook() = std::move(box); }

QMessageBox::StandardButton LoginBox(QWidget* parent, const QString& text,
                                     QMessageBox::StandardButtons buttons) {
    if (Hook()) return Hook()(parent, text, buttons);
    const QMessageBox::Icon icon =
        buttons == QMessageBox::Ok ? QMessageBox::Warning : QMessageBox::Question;
    return ShowMessageBox(parent, text, icon, buttons);
}
