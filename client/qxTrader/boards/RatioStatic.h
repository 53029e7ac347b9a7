#pragma once
// A bar split in two at a ratio: the left part in one colour, the rest in another. The option
// board shows the bid/ask balance and the call/put pressure with it. UI thread only.

#include <QColor>
#include <QWidget>

class CRatioStatic : public QWidget {
  public:
    explicit CRatioStatic(QWidget* parent = nullptr);

    // Clamped to 0 .. 1; repainted with the next frame when it changed.
    void SetRatio(float ratio);
    float Ratio() const { return m_fRatio; }
    void SetColours(QColor left, QColor right);
    QSize sizeHint() const override { return {80, 14}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    float m_fRatio = 0;
    QColor m_Left;
    QColor m_Right;
};
