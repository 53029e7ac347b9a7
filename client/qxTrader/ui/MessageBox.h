#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// UI thread: a modal box over `parent`; returns the button pressed.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& text,
                                           QMessageBox::Icon icon = QMessageBox::Warning,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Any thread: the box is posted to the UI thread and shown there without a modal loop; the
// caller returns at once and never waits for the trader. Called on the UI thread it is
// posted as well, so a handler that asks for a box still returns before the box appears.
void PostMessageBox(const QString& text, QMessageBox::Icon icon = QMessageBox::Warning);

// The caption of the terminal's boxes.
QString MessageBoxCaption();
