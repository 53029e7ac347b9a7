#include "ui/AppLook.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QWidget>

namespace {

QPalette PaletteOf(const TLookColours& c) {
    QPalette palette;
    const QColor text(c.text);
    const QColor button(c.button);
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, c.base);
    palette.setColor(QPalette::AlternateBase, button);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::ToolTipBase, c.base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, c.highlight);
    palette.setColor(QPalette::HighlightedText, qGray(c.highlight) < 128 ? Qt::white : Qt::black);
    palette.setColor(QPalette::PlaceholderText, qGray(c.base) < 128 ? QColor(150, 150, 150) : QColor(120, 120, 120));
    // Frames and bevels from the button colour, so a dark look has no light edges.
    palette.setColor(QPalette::Light, button.lighter(150));
    palette.setColor(QPalette::Midlight, button.lighter(125));
    palette.setColor(QPalette::Mid, button.darker(130));
    palette.setColor(QPalette::Dark, button.darker(160));
    palette.setColor(QPalette::Shadow, button.darker(300));
    palette.setColor(QPalette::Link, c.highlight);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, qGray(c.window) < 128 ? QColor(120, 120, 120) : QColor(140, 140, 140));
    return palette;
}

}  // namespace

void ApplyApplicationLook(const QString& styleName, const TLookColours* colours) {
    if (QStyle* style = QStyleFactory::create(styleName)) QApplication::setStyle(style);
    QApplication::setPalette(colours != nullptr ? PaletteOf(*colours) : QApplication::style()->standardPalette());
    // The open windows hear of the change by posted events; take them now, not at the next
    // turn of the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    // A widget with a style sheet of its own was given its palette when the sheet was
    // polished and keeps it through a change of the application's palette: polish it again.
    for (QWidget* widget : QApplication::allWidgets()) {
        const QString sheet = widget->styleSheet();
        if (sheet.isEmpty()) continue;
        widget->setStyleSheet(QString());
        widget->setStyleSheet(sheet);
    }
}

void KeepTabTitlesWhole(QTabBar* bar) {
    if (bar == nullptr) return;
    bar->setElideMode(Qt::ElideNone);
    bar->setUsesScrollButtons(true);
    bar->setExpanding(false);
}
