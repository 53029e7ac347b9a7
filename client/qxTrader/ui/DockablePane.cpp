/*
 * Decides for each docking pane whether it may be torn off: g_bPaneFloat binds panes that share a
 * tab group, while a pane on its own may float either way. ApplyFloatSwitch carries a changed
 * switch to the panes of a window and returns those collected, and event() reapplies the rule when
 * a pane is reparented or shown. Both ways end in setFeatures, which is what Qt's docking acts on.
 */
#include "ui/DockablePane.h"

#include <QEvent>
#include <QMainWindow>
#include <algorithm>

#include "ui/UiThread.h"

int g_bPaneFloat = 1;

namespace {

void AddOnce(std::vector<CHalvexDockablePane*>& panes, CHalvexDockablePane* pane) {
    if (std::find(panes.begin(), panes.end(), pane) == panes.end()) panes.push_back(pane);
}

}  // namespace

CHalvexDockablePane::CHalvexDockablePane(const QString& title, QWidget* parent) : QDockWidget(title, parent) {
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
}

bool CHalvexDockablePane::IsTabbed() const {
    const auto* window = qobject_cast<const QMainWindow*>(parentWidget());
    // tabifiedDockWidgets lists the other panes of the group without this one, so an empty list
    // means the pane stands alone. A floating pane counts as untabbed.
    return window != nullptr && !isFloating() &&
           !window->tabifiedDockWidgets(const_cast<CHalvexDockablePane*>(this)).isEmpty();
}

bool CHalvexDockablePane::CanFloat() const {
    if (!IsTabbed()) return true;
    return g_bPaneFloat != 0;
}

void CHalvexDockablePane::CollectFloatPanes(std::vector<CHalvexDockablePane*>& panes) {
    AssertOnUiThread("CHalvexDockablePane::CollectFloatPanes");
    const bool tabbed = IsTabbed();
    QDockWidget::DockWidgetFeatures features = QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable;
    if (g_bPaneFloat != 0) {
        setFeatures(features | QDockWidget::DockWidgetFloatable);
        if (!tabbed) return;
        // One entry per tab group: the first of its panes that comes here stands for it.
        auto* window = qobject_cast<QMainWindow*>(parentWidget());
        for (QDockWidget* other : window->tabifiedDockWidgets(this))
            if (std::find(panes.begin(), panes.end(), other) != panes.end()) return;
        AddOnce(panes, this);
        return;
    }
    setFeatures(tabbed ? features : features | QDockWidget::DockWidgetFloatable);
    AddOnce(panes, this);
}

std::vector<CHalvexDockablePane*> CHalvexDockablePane::ApplyFloatSwitch(QWidget* window) {
    std::vector<CHalvexDockablePane*> panes;
    for (auto* pane : window->findChildren<CHalvexDockablePane*>()) pane->CollectFloatPanes(panes);
    return panes;
}

bool CHalvexDockablePane::event(QEvent* event) {
    // A pane dragged into or out of a tab group picks up the rule at once.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        // Starts from the present features and changes the floatable bit alone, so closable and
        // movable stay as they were set.
        auto features = this->features();
        if (CanFloat()) features |= QDockWidget::DockWidgetFloatable;
        else features &= ~QDockWidget::DockWidgetFloatable;
        setFeatures(features);
    }
    return QDockWidget::event(event);
}
