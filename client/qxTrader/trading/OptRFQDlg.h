#pragma once
// "期权询价": sends a request for quote for one option through the store, which files it for
// the RFQ list. Opened from the menu with nothing chosen, or from the option board for a
// clicked option with the index of its exchange in the board's exchange combo. UI thread only.

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class CSystemData;
class QComboBox;

// One entry of the option board's exchange combo after its first item "全部": the text shown
// and the underlyings of every product of that exchange, in the board's order.
struct TRFQExchange {
    QString Name;
    std::vector<std::string> Underlyings;
};
using TRFQExchangeList = std::vector<TRFQExchange>;

class COptRFQDlg : public QDialog {
    Q_OBJECT

  public:
    // exchanges: the board's entries, or null without a board (then the option index's
    // exchanges are listed). optionID (display id, GBK) empty: nothing preselected.
    COptRFQDlg(CSystemData* store, const TRFQExchangeList* exchanges,
               const std::string& optionID = {}, int exchangeIndex = 0, QWidget* parent = nullptr);

    // The entries without a board: each exchange of the option index's options once, by
    // exchange code, named by the store ("未知" when it has none), its underlyings in the
    // index's order.
    static TRFQExchangeList ExchangesFromOptionIndex(CSystemData* store);

    void OnSelchangeExchange();
    void OnSelchangeInstrument();
    // "确定": an instrument the store knows is asked for and the dialog closes; any other
    // text leaves it open.
    void OnOK();

  private:
    CSystemData* m_pSystemData;
    TRFQExchangeList m_Exchanges;
    QComboBox* m_pExchange;    // 1070
    QComboBox* m_pInstrument;  // 1046
    QComboBox* m_pAccount;     // 1197
};
