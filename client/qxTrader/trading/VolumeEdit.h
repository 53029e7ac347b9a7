#pragma once
// The order pane's volume edit: the mouse wheel and the Up and Down keys step the volume
// through its pane. UI thread only.

#include <QLineEdit>

class COrderPaneDialog;

class CVolumeEdit : public QLineEdit {
    Q_OBJECT

  public:
    CVolumeEdit(COrderPaneDialog* pane, QWidget* parent);

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    COrderPaneDialog* m_pPane;
};
