#pragma once
// "库存查询": the trader's spot holdings as stock, one row per position of an instrument of
// the spot market, with its delivery variety and the holding in the variety's stock unit.
// Read from the core's positions (copies taken under the position lock); nothing is asked
// of the server. UI thread only; one instance, which deletes itself when closed.

#include <QDialog>
#include <map>
#include <string>

#include "ui/MessageWnd.h"

class QPushButton;
class CGridCtrl;
class CSystemData;

class CQryStockDlg : public CMessageWnd<QDialog> {
  public:
    enum : int { IDC_GRID = 1011 };

    struct TVariety {
        std::string Code;
        double Factor;
    };

    explicit CQryStockDlg(CSystemData* store, QWidget* parent = nullptr);

    // Rebuilds the grid from the positions; 0. Also run on WM_STOCK_QUERY_REFRESH.
    int RefreshStock();

    CGridCtrl* Grid() const { return m_pGrid; }
    QPushButton* QueryButton() const { return m_pQuery; }

  protected:
    void accept() override { RefreshStock(); }

  private:
    CSystemData* m_pSystemData;
    CGridCtrl* m_pGrid;
    QPushButton* m_pQuery;
    const std::map<std::string, TVariety, std::less<>> m_Varieties;
};
