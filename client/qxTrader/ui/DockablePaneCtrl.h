#pragma once
// A docking pane that hosts one form: the order entry form or an account form. The form
// fills the pane and is destroyed with it, before the pane's own window.

#include "ui/DockablePane.h"

class CDockablePaneCtrl : public CHalvexDockablePane {
    Q_OBJECT

  public:
    // `form` may be null (an empty pane); the pane takes it over. `id` names the pane in the
    // saved window state. With `scrolls` the pane may be made smaller than the form, which
    // then scrolls. UI thread.
    CDockablePaneCtrl(const QString& caption, int id, QWidget* form, QWidget* parent = nullptr, bool scrolls = false);
    ~CDockablePaneCtrl() override;

    QWidget* Form() const { return m_pForm; }
    int Id() const { return m_nId; }

  private:
    QWidget* m_pForm;
    int m_nId;
};

// The order entry pane ("委托下单板", id 314): docks on the right.
CDockablePaneCtrl* CreateOrderPane(QWidget* form, QWidget* parent);
// An account pane with its caption and id: docks at the bottom.
CDockablePaneCtrl* CreatePublicPane(QWidget* form, const QString& caption, int id, QWidget* parent);
