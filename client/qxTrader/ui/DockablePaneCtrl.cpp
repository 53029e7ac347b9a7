#include "ui/DockablePaneCtrl.h"

#include "ui/UiThread.h"

CDockablePaneCtrl::CDockablePaneCtrl(const QString& caption, int id, QWidget* form, QWidget* parent)
    : CHalvexDockablePane(caption, parent), m_form(form), m_id(id) {
    AssertOnUiThread("CDockablePaneCtrl");
    setObjectName(QStringLiteral("pane%1").arg(id));
    if (m_form != nullptr) setWidget(m_form);  // the dock keeps it over the pane's whole area
}

CDockablePaneCtrl::~CDockablePaneCtrl() {
    // The form goes first, while the pane it may ask about still exists.
    delete m_form;
}

CDockablePaneCtrl* CreateOrderPane(QWidget* form, QWidget* parent) {
    auto* pane = new CDockablePaneCtrl(QStringLiteral("委托下单板"), 314, form, parent);
    pane->setAllowedAreas(Qt::AllDockWidgetAreas);
    return pane;
}

CDockablePaneCtrl* CreatePublicPane(QWidget* form, const QString& caption, int id, QWidget* parent) {
    auto* pane = new CDockablePaneCtrl(caption, id, form, parent);
    pane->setAllowedAreas(Qt::AllDockWidgetAreas);
    return pane;
}
