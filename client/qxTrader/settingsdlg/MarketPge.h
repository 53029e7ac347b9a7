#pragma once
// The depth ladder page: the colours of its prices, volumes and volume backgrounds.

#include "settingsdlg/PropertyPage.h"

class CColorButton;

class CMarketPge : public CPropertyPage {
    Q_OBJECT

  public:
    explicit CMarketPge(const TOptionWindows& windows, QWidget* parent = nullptr);
    bool OnApply() override;

  private:
    const TOptionWindows& m_Windows;
    CColorButton* m_pSell;
    CColorButton* m_pSellVol;
    CColorButton* m_pBuy;
    CColorButton* m_pBuyVol;
    CColorButton* m_pSellBack;
    CColorButton* m_pBuyBack;
};
