#include "ui/DockablePaneCtrl.h"

#include <QScrollArea>

#include "ui/UiThread.h"

CDockablePaneCtrl::CDockablePaneCtrl(const QString& caption, int id, QWidget* form, QWidget* parent, bool scrolls)
    : CHalvexDockablePane(caption, parent), m_pForm(form), m_nId(id) {
    AssertOnUiThread("CDockablePaneCtrl");
    setObjectName(QStringLiteral("pane%1").arg(id));
    if (m_pForm == nullptr) return;
    if (!scrolls) {
        setWidget(m_pForm);  // the dock keeps it over the pane's whole area
        return;
    }
    // The form fills the pane and scrolls only where the pane is smaller than it.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("paneScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_pForm);
    setWidget(scroll);
}

CDockablePaneCtrl::~CDockablePaneCtrl() {
    // The form goes first, while the pane it may ask about still exists.
    delete m_pForm;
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
