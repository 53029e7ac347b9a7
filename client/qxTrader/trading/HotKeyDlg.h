#pragma once
// "快捷键设置": the key table of the keyboard-order engine (one grid row per key: the key, the
// action, side, base price, N ticks and the open / close choice) and the order pane's keys with
// their switches. "保存" checks everything, writes both files and only then puts the keys in
// force; a refused or failed save leaves the dialog open and every key as it was.
//
// Threads: UI thread only. Needs the engine (g_pHotKeyEngine) for its table.

#include <QDialog>
#include <QString>
#include <QStringList>

#include "trading/HotKeySettings.h"

class CGridCtrl;
class QCheckBox;
class QLineEdit;

class CHotKeyDlg : public QDialog {
    Q_OBJECT

  public:
    // Grid columns.
    enum : int { COLUMN_KEY, COLUMN_ACTION, COLUMN_DIRECTION, COLUMN_PRICE_TYPE, COLUMN_N, COLUMN_OPEN_CLOSE };

    // Builds the controls and fills them from the engine's table and the pane keys in force.
    explicit CHotKeyDlg(QWidget* parent = nullptr);

    // Appends a row for the binding, or a new row for null. A binding whose values are not
    // in the lists is not shown.
    void AddKeyRow(const TKeysPlaceOrder* binding);
    // The action's rule for the row: '0' frees columns 2-5; '1' and '2' fix them to the
    // opposite best level's side, price and automatic open / close and lock them.
    void ApplyActionRule(int row, char action);

    CGridCtrl* Grid() const { return m_pGrid; }
    // The choices of a column (empty for the key and N columns).
    static QStringList Choices(int column);

  private:
    void OnAddRow();
    void OnDeleteRow();
    void OnSave();
    void OnEndEdit(int row, int column, const QString& text);
    // Step 1 and 2 of the save; false after showing the box of the first failure.
    bool ReadTable(TKeysPlaceOrderMap& table);
    bool ReadPaneKeys(const TKeysPlaceOrderMap& table, TPaneHotKeys& keys);

    CGridCtrl* m_pGrid = nullptr;
    QCheckBox* m_pPriceCheck = nullptr;
    QLineEdit* m_pAddPrice = nullptr;
    QLineEdit* m_pSubPrice = nullptr;
    QCheckBox* m_pVolumeCheck = nullptr;
    QLineEdit* m_pAddVolume = nullptr;
    QLineEdit* m_pSubVolume = nullptr;
    QCheckBox* m_pNewOrderCheck = nullptr;
    QLineEdit* m_pNewOrder = nullptr;
    QCheckBox* m_pCancelLastCheck = nullptr;
    QLineEdit* m_pCancelLast = nullptr;
    QCheckBox* m_pCancelAllCheck = nullptr;
    QLineEdit* m_pCancelAll = nullptr;
};
