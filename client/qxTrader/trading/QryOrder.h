#pragma once
// "委托明细查询": the orders the core holds, in three levels. The summary grid groups them by
// side, account, instrument and hedge flag; a click on a group lists its orders, a click on
// an order lists its trades. Nothing is asked of the server. The dialog shows copies of the
// records taken under the store's locks, so what it shows never changes under it while the
// trading thread files returns. UI thread only; it deletes itself when closed.

#include <QDialog>
#include <vector>

#include "core/TqxFields.h"

class QComboBox;
class QPushButton;
class CGridCtrl;
class CSystemData;

class CQryOrder : public QDialog {
    Q_OBJECT

  public:
    enum : int {
        IDC_EXCHANGE = 1070,
        IDC_INSTRUMENT = 1046,
        IDC_SUMMARY_GRID = 1100,
        IDC_ORDER_GRID = 1201,
        IDC_TRADE_GRID = 1202,
    };

    explicit CQryOrder(CSystemData* store, QWidget* parent = nullptr);

    // "查询" (and Enter).
    void OnOK();
    // Exchange chosen: the instrument box lists that exchange's instruments.
    void OnExchangeChosen();
    // Clicks on a cell of the summary or the order grid (grid coordinates).
    void OnSummaryClick(int row, int column);
    void OnOrderClick(int row, int column);

    QComboBox* ExchangeBox() const { return m_pExchange; }
    QComboBox* InstrumentBox() const { return m_pInstrument; }
    QPushButton* QueryButton() const { return m_pQuery; }
    CGridCtrl* SummaryGrid() const { return m_pSummary; }
    CGridCtrl* OrderGrid() const { return m_pOrders; }
    CGridCtrl* TradeGrid() const { return m_pTrades; }

  protected:
    void accept() override { OnOK(); }

  private:
    // An order as the query found it, with its traded amount (price x volume of its trades).
    struct TOrderCopy {
        CTqxOrderField Order;
        double Amount = 0;
    };
    using Group = std::vector<TOrderCopy>;

    void FillBoxes();
    void ShowSummaryRow(int row, const Group& group);
    void ShowOrderRow(int row, const TOrderCopy& copy);

    CSystemData* m_pSystemData;
    QComboBox* m_pExchange;
    QComboBox* m_pInstrument;
    QPushButton* m_pQuery;
    CGridCtrl* m_pSummary;
    CGridCtrl* m_pOrders;
    CGridCtrl* m_pTrades;
    std::vector<Group> m_Groups;
    int m_nSummaryRow = -1;
    int m_nOrderRow = -1;
};
