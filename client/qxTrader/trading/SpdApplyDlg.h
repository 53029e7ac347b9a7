#pragma once
// "期权组合申请": asks the exchange to combine two option positions of one exchange into a
// straddle or a strangle. Only instruments the trader holds are offered; one request goes out
// and the dialog closes. The answers come through the trading callbacks and show in the
// combination query. UI thread only.

#include <QDialog>
#include <map>
#include <set>
#include <string>

class CSystemData;
class QComboBox;
class QLineEdit;
class QPushButton;

class CSpdApplyDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CSpdApplyDlg(CSystemData* store, QWidget* parent = nullptr);

    // The exchange combo (1200) changed.
    void OnSelchangeExchange();
    // "确定": checks, sends, closes; incomplete input leaves the dialog open.
    void OnOK();

  private:
    CSystemData* m_pSystemData;
    QComboBox* m_pExchange;                              // 1200
    QComboBox* m_pAccount;                               // 1070
    QComboBox* m_pInstrument1;                           // 1201
    QComboBox* m_pInstrument2;                           // 1047
    QComboBox* m_pDirection;                             // 1073
    QComboBox* m_pStrategy;                              // 1013
    QLineEdit* m_pVolume;                                // 1150
    std::map<int, char> m_ExchangeCodes;                 // combo index -> exchange code
    std::map<int, std::set<std::string>> m_Instruments;  // combo index -> held instrument ids
    char m_chShownExchange = static_cast<char>(255);
};
