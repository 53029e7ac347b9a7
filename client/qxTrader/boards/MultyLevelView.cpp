/*
 * Draws the ladder and turns clicks and arrow keys into a chosen level, all in terms of one row
 * number from 0 at the top to 9 at the bottom. Painting takes its pixels from a fixed table and
 * its figures from the level block through the row accessors, while clicks are mapped back to rows
 * by bands of y that must agree with that table. A click sets the selection and arms the arrow
 * keys; losing the focus disarms them. Both ways of choosing end in the same notification to
 * listeners.
 */
#include "boards/MultyLevelView.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "settings/Options.h"

namespace {

// Vertical positions in widget pixels; the label is UTF-8. Bars are 16 pixels high, but 19 on the
// two innermost rows, which use the larger font. A change here needs the matching change in RowAt.
struct TLadderRow {
    const char* label;
    int textY;
    int barTop, barBottom;
    int frameTop, frameBottom;
};

// Rows 0-4 are ask 5 to ask 1, rows 5-9 bid 1 to bid 5; fixed pixels for the fonts below.
constexpr TLadderRow kRows[10] = {
    {"卖5", 10, 10, 26, 9, 27},     {"卖4", 30, 30, 46, 29, 47},     {"卖3", 50, 50, 66, 49, 67},
    {"卖2", 70, 70, 86, 69, 87},     {"卖1", 93, 93, 112, 91, 113},   {"买1", 121, 121, 140, 119, 141},
    {"买2", 145, 145, 161, 143, 161}, {"买3", 165, 165, 181, 164, 182}, {"买4", 185, 185, 201, 184, 202},
    {"买5", 205, 205, 221, 204, 222},
};

// Labels end at x 30, prices are right-aligned up to 100, and bars and volumes start at 105, which
// leaves room for the dividing line at 102.
constexpr int kPriceRight = 100;
constexpr int kLabelRight = 30;
constexpr int kVolumeLeft = 105;
constexpr int kBarScale = 62;

// A COLORREF holds red in its lowest byte, so 0x0000FF is pure red, the reverse of Qt's order.
QColor Rgb(COLORREF colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

QFont LadderFont(int pixels, int weight) {
    QFont font;
    // Where the desktop's face is missing, a CJK sans face of the system rather than whatever
    // the default family's fallback picks.
    font.setFamilies({QStringLiteral("黑体"), QStringLiteral("SimHei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Zen Hei")});
    // Sized in pixels, not points, so the text fits the fixed rows at whatever screen resolution.
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

bool IsAsk(int row) { return row < 5; }
bool IsLevelOne(int row) { return row == 4 || row == 5; }

}  // namespace

CMultyLevelView::CMultyLevelView(QWidget* parent)
    : QWidget(parent),
      m_Medium16(LadderFont(16, 500)),
      m_Medium19(LadderFont(19, 500)),
      m_Bold16(LadderFont(16, 700)),
      m_Bold19(LadderFont(19, 700)) {
    for (int i = 0; i < 5; ++i) {
        // -1 marks an empty level, painted as "--" until figures are written.
        m_Levels.nBidVolume[i] = -1;
        m_Levels.nAskVolume[i] = -1;
        m_Levels.dBidPrice[i] = -1.0;
        m_Levels.dAskPrice[i] = -1.0;
    }
    // Without click focus the widget would get no key events after a click.
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(170, 225);
}

void CMultyLevelView::OnInitialUpdate() { LoadMarketCfg(); }

// The ask side runs backwards: row 0 reads index 4 and row 4 index 0, while rows 5 to 9 read bid 0
// to 4. The row must be 0 to 9; it is not checked here.
double CMultyLevelView::RowPrice(int row) const {
    return IsAsk(row) ? m_Levels.dAskPrice[4 - row] : m_Levels.dBidPrice[row - 5];
}

int CMultyLevelView::RowVolume(int row) const {
    return IsAsk(row) ? m_Levels.nAskVolume[4 - row] : m_Levels.nBidVolume[row - 5];
}

int CMultyLevelView::BarLength(int v, int largest) {
    // With 50 of 100 the scale is 0.62, so 31 + 1.5 is cut to 32; the largest volume gets 63. The
    // lower limit of 1 avoids a division by zero.
    const double scale = static_cast<double>(kBarScale) / std::max(largest, 1);
    return static_cast<int>(v * scale + 1.5);
}

int CMultyLevelView::RowAt(int y) {
    if (y < 6 || y > 220) return -1;
    if (y < 90) return (y - 10) / 20;  // truncated toward zero: 6-9 is row 0
    if (y <= 115) return 4;
    if (y <= 141) return 5;
    if (y <= 164) return 6;
    // 165 to 184 is row 7, and 220, the last y accepted, gives 55 / 20 + 7 = 9.
    return (y - 165) / 20 + 7;
}

void CMultyLevelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(QPen(QColor(211, 211, 211), 2));
    painter.drawLine(102, 10, 102, 220);
    if (m_nSelectedRow >= 0 && m_nSelectedRow <= 9) {
        const TLadderRow& r = kRows[m_nSelectedRow];
        painter.setPen(QPen(QColor(0, 0, 211), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(0, r.frameTop, 169, r.frameBottom - r.frameTop);
    }
    char text[64];
    for (int row = 0; row < 10; ++row) {
        const TLadderRow& r = kRows[row];
        const int height = IsLevelOne(row) ? 24 : 20;
        const double price = RowPrice(row);
        if (price < 0) std::snprintf(text, sizeof text, "--");
        else std::snprintf(text, sizeof text, m_pPriceFormat, price);
        painter.setFont(IsLevelOne(row) ? m_Medium19 : m_Medium16);
        painter.setPen(Rgb(IsAsk(row) ? g_MarketCfg.sellColor : g_MarketCfg.buyColor));
        painter.drawText(QRect(kLabelRight, r.textY, kPriceRight - kLabelRight, height),
                         Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip, QString::fromLatin1(text));
        // The level's name in the look's text colour: the ladder stands on the look's background.
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(0, r.textY, kLabelRight, height), Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip,
                         QString::fromUtf8(r.label));
    }
    painter.setPen(QPen(QColor(190, 0, 0), 2));
    painter.drawLine(0, 117, 168, 117);

    // All ten volumes are needed before the first bar, as they share one scale. Starting at 1
    // covers a ladder with only empty levels.
    int largest = 1;
    for (int row = 0; row < 10; ++row) largest = std::max(largest, RowVolume(row));
    for (int row = 0; row < 10; ++row) {
        const TLadderRow& r = kRows[row];
        const int height = IsLevelOne(row) ? 24 : 20;
        const int v = RowVolume(row);
        painter.setFont(IsLevelOne(row) ? m_Bold19 : m_Bold16);
        if (v >= 1) {
            painter.fillRect(QRect(kVolumeLeft, r.barTop, BarLength(v, largest), r.barBottom - r.barTop),
                             Rgb(IsAsk(row) ? g_MarketCfg.sellBackColor : g_MarketCfg.buyBackColor));
            std::snprintf(text, sizeof text, "%d", v);
        } else {
            std::snprintf(text, sizeof text, "--");
        }
        painter.setPen(Rgb(IsAsk(row) ? g_MarketCfg.sellVolColor : g_MarketCfg.buyVolColor));
        // Drawn after the bar so that the number stays readable on top of it.
        painter.drawText(QRect(kVolumeLeft, r.textY, width() - kVolumeLeft, height),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString::fromLatin1(text));
    }
}

long CMultyLevelView::NotifyRow(int row) {
    // A negative row or a widget without a parent also gives -1, and no signal is sent.
    if (row > 9 || row < 0 || parentWidget() == nullptr) return -1;
    emit RowSelected(row, RowPrice(row));
    return 0;
}

// A click outside the rows clears the selection without notifying, yet still arms the arrow keys.
void CMultyLevelView::mousePressEvent(QMouseEvent* event) {
    m_bKeyFlag = true;
    const int row = RowAt(static_cast<int>(event->position().y()));
    m_nSelectedRow = row;
    update();
    if (row >= 0) NotifyRow(row);
    QWidget::mousePressEvent(event);
}

void CMultyLevelView::keyPressEvent(QKeyEvent* event) {
    if (!m_bKeyFlag || (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Wraps at both ends. With nothing selected (-1), up starts at row 9 and down at row 0, so the
    // row reported is always a real one.
    if (event->key() == Qt::Key_Up) m_nSelectedRow = m_nSelectedRow <= 0 ? 9 : m_nSelectedRow - 1;
    else m_nSelectedRow = m_nSelectedRow >= 9 ? 0 : m_nSelectedRow + 1;
    update();
    NotifyRow(m_nSelectedRow);
    event->accept();
}

void CMultyLevelView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The frame stays, but the arrows do nothing until the next click, even if the focus returns
    // by other means.
    m_bKeyFlag = false;
}
