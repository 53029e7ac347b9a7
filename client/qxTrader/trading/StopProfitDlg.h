#pragma once
// "移动止盈止损": the stop-profit / stop-loss parameters of one instrument. OK checks the three
// distances in turn (focus on the first that fails) and files a parameter with the store: a new
// instrument's runs, a changed one keeps its running state. UI thread only.

#include <QDialog>
#include <QString>

class CSystemData;
class CUpDownCtrl;
class QComboBox;
class QLineEdit;
class QPushButton;

class CStopProfitDlg : public QDialog {
    Q_OBJECT

  public:
    // An empty id: none given, the first instrument of the store is taken. `store` null: the
    // terminal's store.
    explicit CStopProfitDlg(const QString& instrumentID, QWidget* parent = nullptr, CSystemData* store = nullptr);

    // The instrument shown (at most 80 characters).
    QString InstrumentID() const { return m_InstrumentID; }

  protected:
    // OK: accepted only after the store took the parameter.
    void accept() override;

  private:
    void BuildControls();
    void ReadValues();
    void ShowValues();
    void OnTypeChanged(int index);
    void Spin(QLineEdit* edit, int delta);
    void Refuse(const QString& text, QLineEdit* focus);

    CSystemData* m_pStore;
    QString m_InstrumentID;
    int m_nStopProfitType = 0;
    int m_nStopProfitPriceType = 0;
    int m_nTrigerPriceType = 0;
    int m_nOrderPriceType = 0;
    int m_nFixedTick = 0;
    int m_nMoveTick = 0;
    int m_nStopTick = 0;
    int m_nSendTick = 0;

    QComboBox* m_pType = nullptr;        // 1071
    QComboBox* m_pInstrument = nullptr;  // 1074
    QComboBox* m_pPriceType = nullptr;   // 1072, disabled
    QLineEdit* m_pFixed = nullptr;       // 1150, spin 1096
    QLineEdit* m_pMove = nullptr;        // 1151, spin 1098
    QLineEdit* m_pStop = nullptr;        // 1152, spin 1092
    QComboBox* m_pTriger = nullptr;      // 1073
    QComboBox* m_pOrderPrice = nullptr;  // 1070
    QLineEdit* m_pSend = nullptr;        // 1153, spin 1105
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pClose = nullptr;
};
