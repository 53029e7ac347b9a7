#include "ui/ColorButton.h"

#include <QColorDialog>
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
    SetColor(chosen);
    emit ColorPicked(chosen);
}
