#pragma once
// The depth ladder of the order pane's instrument: five ask levels above five bid levels,
// each with its price and volume, the volume also as a bar. The pane fills the level block
// and the price format and repaints; a click on a level, or up and down after a click,
// selects it and reports its price. The ladder never reads quotes itself. UI thread only.

#include <QFont>
#include <QWidget>
#include <cstdint>

struct TDepthLevels {
    std::int32_t nBidVolume[5];
    std::int32_t nAskVolume[5];
    double dBidPrice[5];
    double dAskPrice[5];
};

class CMultyLevelView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kId = 380;

    explicit CMultyLevelView(QWidget* parent = nullptr);

    // Reloads the ladder's colours from the options.
    void OnInitialUpdate();

    // Written by the order pane, then update().
    TDepthLevels m_Levels;
    const char* m_pPriceFormat = "%.2lf";

    // Tells the parent row's price (RowSelected); -1 when row > 9, else 0.
    long NotifyRow(int row);
    int SelectedRow() const { return m_nSelectedRow; }

    // The bar length of volume `v` when the largest of the ten is `largest`.
    static int BarLength(int v, int largest);
    // The row of a click at y, -1 for none.
    static int RowAt(int y);

  signals:
    // A level was chosen: its row (0 ask 5 .. 9 bid 5) and price (-1.0 for an empty level).
    void RowSelected(int row, double price);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    double RowPrice(int row) const;
    int RowVolume(int row) const;

    QFont m_Medium16;
    QFont m_Medium19;
    QFont m_Bold16;
    QFont m_Bold19;
    int m_nSelectedRow = -1;
    bool m_bKeyFlag = false;
};
