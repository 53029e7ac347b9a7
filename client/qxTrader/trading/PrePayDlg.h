#pragma once
// The condition-order set-up ("设置触发条件"), opened modal by the order pane's "预埋/条件"
// after the pane checked the order. The trader chooses when the order leaves: by hand, at the
// next change of its instrument's trading state, or when a quote of a chosen instrument meets
// a price test. OK files a TConditionOrder with the store; nothing is sent from here.
// UI thread only.

#include <QDialog>
#include <QString>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/ConditionOrder.h"

class CSystemData;
class CDoubleEdit;
class CUpDownCtrl;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class CPrePayDlg : public QDialog {
    Q_OBJECT

  public:
    // `order` holds the pane's checked values (account, instrument, side, offset, hedge,
    // price, volume, exchange); `priceTick` and `priceFormat` are the order instrument's.
    CPrePayDlg(const TConditionOrder& order, double priceTick, const char* priceFormat,
               CSystemData* store, QWidget* parent = nullptr);

    // The record filed by OK; null before.
    const TConditionOrder* Filed() const { return m_pFiled; }

  protected:
    void accept() override;

  private:
    struct TExchange {
        std::string Code;
        std::map<std::string, std::set<std::string>> Products;  // product id -> display ids
    };

    void BuildControls();
    void FillExchanges();
    void OnExchangeChanged(int index);
    void OnProductChanged(int index);
    void OnCompareChanged();
    void OnKindClicked();
    void OnSpin(int delta);
    QString SummaryText() const;
    QString FormatTrigger(double value) const;
    void ShowBox(const QString& text);

    CSystemData* m_pStore;
    TConditionOrder m_Order;
    std::string m_OrderFormat;
    // Of the compare instrument: the spin's step and the trigger's format.
    double m_dCompareTick;
    std::string m_CompareFormat;
    std::vector<TExchange> m_Exchanges;  // in the order first met
    const TConditionOrder* m_pFiled = nullptr;

    QRadioButton* m_pManual = nullptr;  // 1041
    QRadioButton* m_pAuto = nullptr;    // 1042
    QRadioButton* m_pPrice = nullptr;   // 1043
    QComboBox* m_pExchange = nullptr;   // 1200
    QComboBox* m_pProduct = nullptr;    // 1050
    QComboBox* m_pCompare = nullptr;    // 1071
    QComboBox* m_pSource = nullptr;     // 1045
    QComboBox* m_pComparison = nullptr; // 1046
    CDoubleEdit* m_pTrigger = nullptr;  // 1047
    CUpDownCtrl* m_pSpin = nullptr;     // 1048
    QLabel* m_pAt = nullptr;            // 1155
    QLabel* m_pSummary = nullptr;       // 1044
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pClose = nullptr;
};

// Opens the set-up for the pane's order (the pane's conditionOrder hook).
void RunPrePayDlg(const TConditionOrder& order, double priceTick, const char* priceFormat,
                  QWidget* parent);
