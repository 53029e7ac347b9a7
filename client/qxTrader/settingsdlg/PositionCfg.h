#pragma once
// The position grid page: what a click and a double click on a position row do, and the price
// of a reverse order.

#include "settingsdlg/PropertyPage.h"

class QComboBox;
class QRadioButton;

class CPositionCfg : public CPropertyPage {
    Q_OBJECT

  public:
    explicit CPositionCfg(QWidget* parent = nullptr);
    bool OnApply() override;

  private:
    QRadioButton* m_pSelectOnClick;
    QRadioButton* m_pFillOnClick;
    QComboBox* m_pPriceType;
};
