#pragma once
// The base of every docking pane of the main frame: whether a pane that shares a tab group
// may be torn off is one process-wide switch; a pane on its own follows Qt's docking rules.

#include <QDockWidget>
#include <vector>

// 1: docking panes may float (the main frame sets it from "float_status" of "qxTrader.ini"
// and its lock command switches it). UI thread.
extern int g_bPaneFloat;

class CHalvexDockablePane : public QDockWidget {
    Q_OBJECT

  public:
    explicit CHalvexDockablePane(const QString& title, QWidget* parent = nullptr);

    // Whether the pane may float now: a tabbed pane only while g_bPaneFloat is set.
    bool CanFloat() const;
    // True when the pane shares a tab group in its main window.
    bool IsTabbed() const;

    // Applies the switch to the pane. With g_bPaneFloat set the pane may float, move and close,
    // and a tabbed pane's group is collected (once); with it clear the pane is collected and
    // a tabbed pane cannot be torn off. The main frame calls it for each pane once they exist.
    void CollectFloatPanes(std::vector<CHalvexDockablePane*>& panes);

    // UI thread: CollectFloatPanes for every pane of `window`.
    static std::vector<CHalvexDockablePane*> ApplyFloatSwitch(QWidget* window);

  protected:
    bool event(QEvent* event) override;
};
