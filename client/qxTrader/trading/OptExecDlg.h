#pragma once
// "行权": applies for the exercise of a long option position. The application goes straight
// to the trading library; its answers come back through the trading callbacks. Only a long
// position can be exercised, for at least 1 and at most its volume. UI thread only.

#include <QDialog>

#include "core/TqxFields.h"

class CSystemData;
class QLineEdit;

class COptExecDlg : public QDialog {
    Q_OBJECT

  public:
    // position: the store's record (read under its position lock), or a copy of one.
    COptExecDlg(CSystemData* store, const CTqxInvestorPositionField* position, double strike,
                QWidget* parent = nullptr);

    // "确定": checks the volume against the position now, sends, closes. A refused volume
    // or a short position keeps the dialog open; a failed send shows its code.
    void OnOK();

  private:
    CSystemData* m_pSystemData;
    const CTqxInvestorPositionField* m_pPosition;
    QLineEdit* m_pInstrument;  // 1047
    QLineEdit* m_pVolume;      // 1048
    QLineEdit* m_pStrike;      // 1049
    QLineEdit* m_pLast;        // 1050
};
