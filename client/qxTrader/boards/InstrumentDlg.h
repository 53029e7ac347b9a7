#pragma once
// "合约设置": edits the main board's own list. The trader picks instruments from all the
// store's instruments (optionally of one exchange) into the own list, orders it, and confirms;
// the dialog then saves the list, subscribes it and hands it to the board. UI thread only.

#include <QDialog>
#include "settings/InstrumentIDMap.h"

class CGridCtrl;
class CSystemData;
class QComboBox;
class QLineEdit;
class QPushButton;

class CInstrumentDlg : public QDialog {
    Q_OBJECT

  public:
    // The controls' ids, as object names ("ctrl1064") for the tests.
    enum : int {
        IDC_CODE = 1047,
        IDC_EXCHANGE = 1070,
        IDC_ALL_GRID = 1071,
        IDC_OWN_GRID = 1072,
        IDC_ADD = 1064,
        IDC_REMOVE = 1020,
        IDC_ADD_ALL = 1175,
        IDC_REMOVE_ALL = 1176,
        IDC_UP = 1085,
        IDC_DOWN = 1086,
        IDC_COLOR_FONT = 1065,
    };

    // The own list's file, relative to the working folder; the board reads the same file.
    static constexpr const char* kListPath = "customize/Instrument.xml";

    CInstrumentDlg(const TInstrumentIDMap& list, CSystemData* store, QWidget* parent = nullptr);

    // The own list as confirmed (valid after OK).
    const TInstrumentIDMap& List() const { return m_List; }

    CGridCtrl& AllGrid() { return *m_pAll; }
    CGridCtrl& OwnGrid() { return *m_pOwn; }
    QComboBox& ExchangeBox() { return *m_pExchange; }
    QLineEdit& CodeEdit() { return *m_pCode; }

    // The buttons' actions.
    void OnAdd();
    void OnRemove();
    void OnAddAll();
    void OnRemoveAll();
    void OnUp();
    void OnDown();
    void OnOK();
    void OnAllDoubleClicked(int row);
    void OnOwnDoubleClicked(int row);
    void OnExchangeChanged(int index);

  private:
    void FillAll(const char* exchangeCode);
    bool OwnHas(const QString& id) const;
    void AppendOwn(const QString& id);
    void SelectOwnRow(int row);
    void RemoveOwnRows(int first, int last);
    void SwapOwnRows(int a, int b);

    CSystemData* m_pStore;
    TInstrumentIDMap m_List;
    QLineEdit* m_pCode;
    QComboBox* m_pExchange;
    CGridCtrl* m_pAll;
    CGridCtrl* m_pOwn;
};
