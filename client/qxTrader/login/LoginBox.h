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
