#pragma once
// The set-up of an arbitrage group: a new group of an arbitrage instrument, or a change of an
// existing one. Shows the combination's live quote (every 500 ms), takes the direction, prices,
// volume, take-profit, stop-loss, cycling, the legs' accounts, hedge and open / close choices
// and up to four daily pause and start times, checks them and hands a new record to the engine.
// UI thread.

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <string>

#include "strategy/ArbitrageRecords.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimeEdit;
class CCustomArbitrageApiImpl;
class CSystemData;
class CArbitrageRunDlg;

class CArbitrageSetDlg : public QDialog {
    Q_OBJECT

  public:
    // A new group of the instrument.
    CArbitrageSetDlg(const std::string& instrumentName, CArbitrageRunDlg* runView,
                     CCustomArbitrageApiImpl* engine = nullptr, CSystemData* store = nullptr,
                     QWidget* parent = nullptr);
    // A change of the group.
    CArbitrageSetDlg(int groupID, CArbitrageRunDlg* runView, CCustomArbitrageApiImpl* engine = nullptr,
                     CSystemData* store = nullptr, QWidget* parent = nullptr);

    // "应用": true when the engine took the group.
    bool OnApply();
    // The combination's quote into "买价" and "卖价".
    void ShowQuote();
    int Mode() const { return m_nMode; }
    QTableWidget* Legs() const { return m_pLegs; }
    // The pause (0..3) and start (4..7) boxes and pickers.
    QCheckBox* TimeBox(int slot) const { return m_pTimeBoxes[slot]; }
    QTimeEdit* TimePicker(int slot) const { return m_pTimePickers[slot]; }

  private:
    void Build();
    void InitAdd();
    void InitModify();
    void AddLegRow(const QStringList& accounts);
    QString Tell(const QString& text);

    int m_nMode;  // 1 add, 2 modify
    int m_nGroupID = 0;
    std::string m_Name;
    CCustomArbitrageApiImpl* m_pEngine;
    CSystemData* m_pStore;
    QPointer<CArbitrageRunDlg> m_pRunView;
    QTimer m_QuoteTimer;

    QTableWidget* m_pLegs = nullptr;
    QLineEdit* m_pBid = nullptr;
    QLineEdit* m_pAsk = nullptr;
    QComboBox* m_pDirection = nullptr;
    QLineEdit* m_pPrice = nullptr;
    QLineEdit* m_pVolume = nullptr;
    QCheckBox* m_pProfit = nullptr;
    QLineEdit* m_pProfitPrice = nullptr;
    QCheckBox* m_pLoss = nullptr;
    QLineEdit* m_pLossPrice = nullptr;
    QCheckBox* m_pCycle = nullptr;
    QCheckBox* m_pTimeBoxes[2 * kArbitrageTimeSlots] = {};
    QTimeEdit* m_pTimePickers[2 * kArbitrageTimeSlots] = {};
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPushButton* m_pApply = nullptr;
};
