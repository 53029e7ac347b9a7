#pragma once
// The frame's window list ("窗口"): the open boards (tabs of the central area) and the open
// panes (docks), to bring one to the front or close it. A closed board is deleted (it gives
// its quotes back); a closed pane is hidden and can be shown again from the pane list.

#include <QDialog>
#include <QPointer>
#include <vector>

class QListWidget;
class QMainWindow;
class QPushButton;
class QTabWidget;

class CWindowsDlg : public QDialog {
    Q_OBJECT

  public:
    // UI thread. `views` holds the boards; the panes are the frame's docks.
    CWindowsDlg(QMainWindow* frame, QTabWidget* views, QWidget* parent = nullptr);

    QListWidget* List() const { return m_pList; }
    // Brings the selected window to the front.
    void Activate();
    // Closes the selected windows.
    void CloseSelected();

  private:
    void Fill();

    QMainWindow* m_pFrame;
    QTabWidget* m_pViews;
    QListWidget* m_pList = nullptr;
    QPushButton* m_pActivate = nullptr;
    QPushButton* m_pClose = nullptr;
    // By list row: a board or a pane.
    std::vector<QPointer<QWidget>> m_Windows;
};
