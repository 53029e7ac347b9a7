/*
 * Draws the current colour as the button's icon, and on a click opens a colour dialog whose
 * accepted choice becomes the new icon and goes out through ColorPicked.
 */
#include "ui/ColorButton.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent) {
    setMinimumWidth(72);
    connect(this, &QPushButton::clicked, this, &CColorButton::OnClicked);
    SetColor(m_Color);
}

void CColorButton::SetColor(const QColor& color) {
    m_Color = color;
    QPixmap swatch(40, 14);
    swatch.fill(color);
    QPainter painter(&swatch);
    painter.setPen(palette().color(QPalette::Mid));
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height, so
    // the 40 by 14 swatch is outlined at 39 by 13 to keep its right and bottom edges.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
}

void CColorButton::OnClicked() {
    QColorDialog dialog(m_Color, this);
    dialog.setObjectName(QStringLiteral("colorDialog"));
    if (dialog.exec() != QDialog::Accepted) return;
    const QColor chosen = dialog.selectedColor();
    if (!chosen.isValid()) return;
    // The button holds the new colour before listeners hear of it.
    SetColor(chosen);
    emit ColorPicked(chosen);
}

CColorButton* AddColorButton(QWidget* parent, QGridLayout* grid, const char* name, const QString& label,
                             std::uint32_t ref, int row, int column) {
    auto* button = new CColorButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetColorRef(ref);
    grid->addWidget(new QLabel(label, parent), row, column);
    grid->addWidget(button, row, column + 1);
    return button;
}
