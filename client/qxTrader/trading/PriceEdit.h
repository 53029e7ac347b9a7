#pragma once
// The order pane's price edit: the volume edit's wheel and keys, and a filter that lets only
// digits, backspace and one decimal point through. UI thread only.

#include "trading/VolumeEdit.h"

class CPriceEdit : public CVolumeEdit {
    Q_OBJECT

  public:
    CPriceEdit(COrderPaneDialog* pane, QWidget* parent);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
