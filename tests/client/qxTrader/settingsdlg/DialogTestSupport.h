#pragma once
// What the settings dialogs' tests share: an answer to each modal window that appears, clicks
// on grid cells, and the checks of how a dialog looks.

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

#include <gtest/gtest.h>

#include "client/qxTrader/settings/ShellTestSupport.h"
#include "client/qxTrader/ui/UiTestSupport.h"
#include "ui/GridCtrl.h"

// Answers every modal window while it lives: a message box is recorded and closed with
// `boxAnswer` (its only button when it has no such one); any other modal window (the colour
// and font dialogs) goes to `otherModal`, which must close it.
class CModalResponder : public QObject {
  public:
    CModalResponder();

    QMessageBox::StandardButton boxAnswer = QMessageBox::Ok;
    std::function<void(QWidget*)> otherModal;
    QStringList boxes;

  private:
    void Poll();
    QTimer m_Timer;
};

// A test in its own working folder with the application made.
class DialogFolderTest : public ShellFolderTest {
  protected:
    TTestAppGuard app;
};

// The child of `parent` named `name`, null (and a failure) when there is none.
template <class T>
T* FindChild(QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Replaces the edit's text by typing `text` (empty leaves it empty).
void TypeInto(QLineEdit* edit, const QString& text);

// Moves the list to `text` with the arrow keys, as a user does.
void ChooseByKeys(QComboBox* combo, const QString& text);

// Clicks a button where its text or box is (a box is as wide as its layout gives it).
void ClickButton(QAbstractButton* button);

// Clicks the cell (row, column) of a grid, counted with the fixed rows and columns.
void ClickGridCell(CGridCtrl& grid, int row, int column);

// Each label and button of `dialog` shows its whole text, and each table all its columns; the
// texts and names of those that do not.
QStringList CutTexts(QWidget& dialog);

// Writes a picture of the widget to $QX_SCREENSHOT_DIR/<name>.png when that is set.
void GrabWhenAsked(QWidget& widget, const QString& name);
