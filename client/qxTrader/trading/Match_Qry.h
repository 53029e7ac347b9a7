#pragma once
// "成交汇总查询": the trader's fills totalled per instrument, account and hedge flag, bought
// and sold apart. Read from the core's trades (copies taken under the trade lock); nothing is
// asked of the server. UI thread only; a new one per command, which deletes itself when closed.

#include <QDialog>

class QComboBox;
class QPushButton;
class CGridCtrl;
class CSystemData;

class cMatch_Qry : public QDialog {
    Q_OBJECT

  public:
    enum : int { IDC_ACCOUNT = 1197, IDC_INSTRUMENT = 1198, IDC_HEDGE = 1199, IDC_GRID = 1100 };

    explicit cMatch_Qry(CSystemData* store, QWidget* parent = nullptr);

    // "查询" (and Enter).
    void OnOK();

    QComboBox* AccountBox() const { return m_pAccount; }
    QComboBox* InstrumentBox() const { return m_pInstrument; }
    QComboBox* HedgeBox() const { return m_pHedge; }
    QPushButton* QueryButton() const { return m_pQuery; }
    CGridCtrl* Grid() const { return m_pGrid; }

  protected:
    void accept() override { OnOK(); }

  private:
    CSystemData* m_pSystemData;
    QComboBox* m_pAccount;
    QComboBox* m_pInstrument;
    QComboBox* m_pHedge;
    QPushButton* m_pQuery;
    CGridCtrl* m_pGrid;
};
