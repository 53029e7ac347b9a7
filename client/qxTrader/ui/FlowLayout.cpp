/*
 * Places widgets left to right and starts a new row where the next one would cross the right edge.
 * DoLayout does both the measuring and the placing, so heightForWidth and setGeometry agree on
 * where rows break. The layout owns its items from addItem on: takeAt hands one over to its
 * caller, and the destructor deletes the rest.
 */
#include "ui/FlowLayout.h"

#include <QWidget>
#include <algorithm>

CFlowLayout::CFlowLayout(QWidget* parent, int spacing) : QLayout(parent) { setSpacing(spacing); }

CFlowLayout::~CFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void CFlowLayout::addItem(QLayoutItem* item) { m_Items.append(item); }
int CFlowLayout::count() const { return static_cast<int>(m_Items.size()); }
// QList::value gives null outside the list, which is how Qt's callers find the end of a layout.
QLayoutItem* CFlowLayout::itemAt(int index) const { return m_Items.value(index); }
QLayoutItem* CFlowLayout::takeAt(int index) {
    return index >= 0 && index < m_Items.size() ? m_Items.takeAt(index) : nullptr;
}
Qt::Orientations CFlowLayout::expandingDirections() const { return {}; }
bool CFlowLayout::hasHeightForWidth() const { return true; }
int CFlowLayout::heightForWidth(int width) const { return DoLayout(QRect(0, 0, width, 0), false); }

QSize CFlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_Items) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize CFlowLayout::sizeHint() const {
    // One row when there is room for it.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_Items) {
        if (item->isEmpty()) continue;
        // Spacing is added once some width is there: widths 50 and 30 at spacing 8 give 88.
        width += item->sizeHint().width() + (width > 0 ? spacing() : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void CFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    DoLayout(rect, true);
}

int CFlowLayout::DoLayout(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : m_Items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // The first item of a row is placed even if it is too wide. right() is x + width - 1,
        // hence the + 1: in an area 100 wide from 0, an item may end at 100 but not at 101.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + spacing();
            rowHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + spacing();
        rowHeight = std::max(rowHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    return y + rowHeight - rect.y() + m.bottom();
}
