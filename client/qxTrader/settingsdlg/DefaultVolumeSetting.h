#pragma once
// The default order volumes page: volumes per product and instrument, and one for every other
// instrument. "增加" and "删除" change the table at once; applying writes the user's file.

#include <QString>
#include <vector>

#include "settingsdlg/PropertyPage.h"

class CGridCtrl;
class QComboBox;
class QLineEdit;

class CDefaultVolumeSetting : public CPropertyPage {
    Q_OBJECT

  public:
    explicit CDefaultVolumeSetting(const TOptionWindows& windows, QWidget* parent = nullptr);
    bool OnApply() override;

    CGridCtrl* Grid() const { return m_pGrid; }

  private:
    struct TProduct {
        QString id;
        std::vector<QString> instruments;
    };
    struct TExchange {
        char code;
        QString name;
        std::vector<TProduct> products;
    };

    void BuildIndex();
    void OnExchangeChosen(int index);
    void OnProductChosen(int index);
    void OnAdd();
    void OnDelete();
    void AppendRow(const QString& product, const QString& instrument, int volume);

    const TOptionWindows& m_Windows;
    std::vector<TExchange> m_Exchanges;
    QComboBox* m_pExchange;
    QComboBox* m_pProduct;
    QComboBox* m_pInstrument;
    QLineEdit* m_pVolume;
    QLineEdit* m_pOtherVolume;
    CGridCtrl* m_pGrid;
};
