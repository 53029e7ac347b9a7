/*
 * Lists the open tabs and docks and acts on the rows the user picks. Fill adds each window to the
 * list and to m_Windows in the same step, so a list row is also an index into m_Windows; Activate
 * and CloseSelected rely on that. The entries are guarded pointers: a window deleted elsewhere
 * while the dialog is open reads as null and is passed over. CloseSelected ends with a refill,
 * which brings the rows back in line with what is left.
 */
#include "shell/WindowsDlg.h"

#include <QAction>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/UiThread.h"

CWindowsDlg::CWindowsDlg(QMainWindow* frame, QTabWidget* views, QWidget* parent)
    : QDialog(parent != nullptr ? parent : frame), m_pFrame(frame), m_pViews(views) {
    AssertOnUiThread("CWindowsDlg");
    setWindowTitle(QStringLiteral("窗口"));
    setObjectName(QStringLiteral("windowsDialog"));
    m_pList = new QListWidget(this);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setMinimumSize(260, 220);
    m_pActivate = new QPushButton(QStringLiteral("激活(&A)"), this);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    m_pClose = new QPushButton(QStringLiteral("关闭窗口(&C)"), this);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_pActivate);
    buttons->addWidget(ok);
    buttons->addWidget(m_pClose);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pList, 1);
    layout->addLayout(buttons);
    connect(m_pActivate, &QPushButton::clicked, this, [this] {
        Activate();
        accept();
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pClose, &QPushButton::clicked, this, &CWindowsDlg::CloseSelected);
    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] {
        Activate();
        accept();
    });
    // With three rows selected, activation is off and closing stays on.
    connect(m_pList, &QListWidget::itemSelectionChanged, this, [this] {
        const int selected = static_cast<int>(m_pList->selectedItems().size());
        m_pActivate->setEnabled(selected == 1);
        m_pClose->setEnabled(selected > 0);
    });
    Fill();
}

void CWindowsDlg::Fill() {
    m_pList->clear();
    m_Windows.clear();
    // The boards in tab order, the active one selected, then the open panes.
    for (int i = 0; m_pViews != nullptr && i < m_pViews->count(); ++i) {
        m_pList->addItem(m_pViews->tabText(i).trimmed());
        m_Windows.emplace_back(m_pViews->widget(i));
    }
    for (QDockWidget* dock : m_pFrame->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
        // A closed pane is still a child of the frame; the check mark of its action tells it from
        // an open one.
        if (!dock->toggleViewAction()->isChecked()) continue;
        m_pList->addItem(dock->windowTitle());
        m_Windows.emplace_back(dock);
    }
    const int current = m_pViews != nullptr ? m_pViews->currentIndex() : -1;
    // Boards fill the first rows, so a tab index is also its row: tab 2 is row 2. Without boards
    // the first pane is taken, and an empty list gets -1.
    m_pList->setCurrentRow(current >= 0 ? current : (m_pList->count() > 0 ? 0 : -1));
    // Set here as well, because a list that starts empty and stays so sends no selection signal.
    m_pActivate->setEnabled(m_pList->currentRow() >= 0);
    m_pClose->setEnabled(m_pList->currentRow() >= 0);
}

void CWindowsDlg::Activate() {
    const int row = m_pList->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= m_Windows.size() || !m_Windows[row]) return;
    QWidget* window = m_Windows[row];
    if (auto* dock = qobject_cast<QDockWidget*>(window)) {
        dock->show();
        dock->raise();
        dock->setFocus();
        return;
    }
    // The tab is looked up again, as the page may have left the tab widget since the list was
    // filled.
    if (m_pViews != nullptr && m_pViews->indexOf(window) >= 0) {
        m_pViews->setCurrentWidget(window);
        window->setFocus();
    }
}

void CWindowsDlg::CloseSelected() {
    // Guarded copies, so a window that goes while an earlier one is being closed is null by its
    // turn.
    std::vector<QPointer<QWidget>> chosen;
    for (QListWidgetItem* item : m_pList->selectedItems()) {
        const int row = m_pList->row(item);
        if (row >= 0 && static_cast<std::size_t>(row) < m_Windows.size()) chosen.push_back(m_Windows[row]);
    }
    for (const QPointer<QWidget>& window : chosen) {
        if (!window) continue;
        if (auto* dock = qobject_cast<QDockWidget*>(window.data())) {
            dock->close();
        } else if (m_pViews != nullptr && m_pViews->indexOf(window) >= 0) {
            // removeTab only takes the page out and leaves it alive, hence the delete. The index
            // is asked for afresh since each removal shifts the later tabs: once tab 0 is gone,
            // the former tab 2 sits at 1.
            m_pViews->removeTab(m_pViews->indexOf(window));
            delete window.data();
        }
    }
    Fill();
}
