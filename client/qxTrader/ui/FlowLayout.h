#pragma once
// A row of widgets that wraps onto further rows when the width runs out, as Qt's own flow
// layout example does: its minimum width is that of its widest item, so a window with a
// long tool row can still be made narrow. UI thread.

#include <QLayout>
#include <QList>

class CFlowLayout : public QLayout {
  public:
    explicit CFlowLayout(QWidget* parent = nullptr, int spacing = 8);
    ~CFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Lays the items out in `rect` (only measures unless `apply`); the height used.
    int DoLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_Items;
};
