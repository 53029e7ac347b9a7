/*
 * Paints a two-coloured bar from a stored ratio. The setters change the state and request a
 * repaint; paintEvent derives the split from the current width each time, so a resize needs no
 * bookkeeping.
 */
#include "boards/RatioStatic.h"

#include <QPainter>
#include <algorithm>

#include "ui/UiThread.h"

CRatioStatic::CRatioStatic(QWidget* parent) : QWidget(parent), m_Left(Qt::red), m_Right(Qt::green) {
    setMinimumSize(40, 12);
}

void CRatioStatic::SetRatio(float ratio) {
    AssertOnUiThread("CRatioStatic::SetRatio");
    ratio = std::clamp(ratio, 0.0f, 1.0f);
    if (ratio == m_fRatio) return;
    m_fRatio = ratio;
    update();
}

void CRatioStatic::SetColours(QColor left, QColor right) {
    m_Left = left;
    m_Right = right;
    update();
}

void CRatioStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    // Truncated to whole pixels: width 80 at 0.33 gives 26, and the right part takes the remaining
    // 54.
    const int split = static_cast<int>(static_cast<float>(r.width()) * m_fRatio);
    painter.fillRect(QRect(r.left(), r.top(), split, r.height()), m_Left);
    painter.fillRect(QRect(r.left() + split, r.top(), r.width() - split, r.height()), m_Right);
}
