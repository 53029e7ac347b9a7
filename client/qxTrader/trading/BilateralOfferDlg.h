#pragma once
// "双边报价": a market maker's two-sided quote (a buy and a sell price, one volume) for an
// option. Opened for an RFQ notice it answers that notice ("应价"): the notice's option is
// preselected and the quote carries the notice's RFQID, as long as that option is the one
// quoted. The store sends and files the quote for the two-sided quote list. UI thread only.

#include <QDialog>
#include <QString>
#include <optional>

#include "core/TqxFields.h"

class CSystemData;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class CUpDownCtrl;

class CBilateralOfferDlg : public QDialog {
    Q_OBJECT

  public:
    // notice: the RFQ notice answered (copied), null from the menu.
    explicit CBilateralOfferDlg(CSystemData* store, const TRFQNotice* notice = nullptr,
                                QWidget* parent = nullptr);

    // The instrument text changed.
    void OnSelchangeInstrument();
    // The spins as the up-down controls report them: a negative delta is the up step.
    void OnDeltaposBuyPrice(int delta);
    void OnDeltaposSellPrice(int delta);
    void OnDeltaposVolume(int delta);
    // "确定": checks in order, each failing one with its message; then sends and closes.
    void OnOK();

    double PriceTick() const { return m_dPriceTick; }

  private:
    void StepPrice(QLineEdit* edit, int delta);
    // The checked radio's offset flag, 0 when none is checked.
    static char OffsetFlag(const QButtonGroup* group);

    CSystemData* m_pSystemData;
    std::optional<TRFQNotice> m_Notice;
    char m_chShownExchange = 0;
    double m_dPriceTick = 0;
    QString m_PriceFormat = QStringLiteral("%.2lf");
    QComboBox* m_pInstrument;     // 1071
    QComboBox* m_pAccount;        // 1070
    QLineEdit* m_pBuyPrice;       // 1047, spin 1091
    QLineEdit* m_pSellPrice;      // 1048, spin 1092
    QLineEdit* m_pVolume;         // 1049, spin 1090
    QButtonGroup* m_pBuyOffset;   // 1208 开仓, 1209 平今, 1210 平仓
    QButtonGroup* m_pSellOffset;  // 1211 开仓, 1212 平今, 1213 平仓
};
