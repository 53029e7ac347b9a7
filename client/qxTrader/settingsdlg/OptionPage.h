#pragma once
// The prompts page: confirm orders and cancels, pop up failed orders and cancels.

#include "settingsdlg/PropertyPage.h"

class QCheckBox;

class COptionPage : public CPropertyPage {
    Q_OBJECT

  public:
    explicit COptionPage(QWidget* parent = nullptr);
    bool OnApply() override;

  private:
    QCheckBox* m_pSend;
    QCheckBox* m_pDel;
    QCheckBox* m_pError;
    QCheckBox* m_pCancelError;
};
