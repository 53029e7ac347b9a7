#pragma once
// The order pane page: what the mouse wheel changes, whether the order type controls show, and
// the automatic cancel with its optional new order.

#include "settingsdlg/PropertyPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class COrderPaneCfg : public CPropertyPage {
    Q_OBJECT

  public:
    explicit COrderPaneCfg(const TOptionWindows& windows, QWidget* parent = nullptr);
    bool OnApply() override;

  private:
    const TOptionWindows& m_Windows;
    QCheckBox* m_pWheelPrice;
    QCheckBox* m_pWheelVolume;
    QCheckBox* m_pHideOrderType;
    QRadioButton* m_pNoCancel;
    QRadioButton* m_pCancel;
    QRadioButton* m_pCancelAndOrder;
    QLineEdit* m_pSecDur1;
    QLineEdit* m_pSecDur2;
    QComboBox* m_pPriceType;
    QSpinBox* m_pVaryTick;
};
