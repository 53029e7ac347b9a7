#pragma once
// The editor of the arbitrage instruments ("套利合约设置"): pick a name from the list or type a
// new one, edit the two legs and the formula, and add, modify or delete the instrument in the
// engine. A change is told to the arbitrage board, and the legs of an added or modified one go
// on the main quote board. UI thread.

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <string>
#include <vector>

#include "boards/qxArbitrageMdView.h"
#include "strategy/ArbitrageRecords.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QTableWidget;
class CCustomArbitrageApiImpl;
class CSystemData;


class CArbitrageInstrDlg : public QDialog {
    Q_OBJECT

  public:
    // name: the board's selection (empty for none); names: every name the board shows.
    // engine, store: g_pArbitrageApi, g_pSystemData when null; board may be null.
    CArbitrageInstrDlg(const std::string& name, const std::vector<std::string>& names,
                       CqxArbitrageMdView* board, CCustomArbitrageApiImpl* engine = nullptr,
                       CSystemData* store = nullptr, QWidget* parent = nullptr);

    // The commands of the buttons.
    void OnAdd();
    void OnModify();
    void OnDelete();
    // A leg row with the drop-downs preset (the hidden "+").
    void AddLegRow();

    QTableWidget* Legs() const { return m_pLegs; }
    // The cells of leg row `row` (from 0): instrument, direction, ratio, order, depth.
    QComboBox* InstrumentCell(int row) const;
    QComboBox* DirectionCell(int row) const;
    QLineEdit* RatioCell(int row) const;
    QComboBox* OrderCell(int row) const;
    QLineEdit* DepthCell(int row) const;

  private:
    void ShowCurrent();
    void OnSelectName();
    void NameFromLegs();
    // The definition from the leg rows up to `last`, or false after the box of its first fault.
    bool ReadLegs(int last, CTqxArbitrageInstrumentGroupField& def);
    void LegsToQuoteBoard(const CTqxArbitrageInstrumentGroupField& def);
    void Tell(const QString& text);

    CCustomArbitrageApiImpl* m_pEngine;
    CSystemData* m_pStore;
    QPointer<CqxArbitrageMdView> m_pBoard;
    QListWidget* m_pNames;
    QLineEdit* m_pName;
    QLineEdit* m_pFormula;
    QTableWidget* m_pLegs;
    QStringList m_InstrumentIDs;
    std::string m_Current;
};
