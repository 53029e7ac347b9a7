#pragma once
// The boxes of the login dialogs. They are modal; a test puts a function of its own in their
// place to read the text and answer.

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

using TLoginBox = std::function<QMessageBox::StandardButton(QWidget*, const QString&,
                                                            QMessageBox::StandardButtons)>;

// UI thread. Empty: the terminal's modal box.
void SetLoginBox(TLoginBox box);
QMessageBox::StandardButton LoginBox(QWidget* parent, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// A text of the core's message log: our own texts are UTF-8, and what a front sent is
// appended as GBK; the valid UTF-8 beginning is taken as such and the rest as GBK.
QString FromMessageText(const char* text);
