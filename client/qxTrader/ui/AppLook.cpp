#include "ui/AppLook.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QProxyStyle>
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

// The look's colours come in as the style's own palette rather than as a palette set on the
// application: a set palette has a resolve mask, so every new widget gets a detached copy with
// a cache key of its own, and the style's pixmap cache, keyed by it, fills anew for each box.
class CLookStyle : public QProxyStyle {
public:
    CLookStyle(QStyle* base, const QPalette& look) : QProxyStyle(base), m_Look(look) {}

    void SetLook(const QPalette& look) { m_Look = look; }

    QPalette standardPalette() const override { return m_Look.resolve(baseStyle()->standardPalette()); }

    // Called by the application for its base palette (and for each class palette): the look's
    // roles win over the platform theme's, as an application palette of them would.
    void polish(QPalette& palette) override {
        QProxyStyle::polish(palette);
        palette = m_Look.resolve(palette);
    }
    using QProxyStyle::polish;

private:
    QPalette m_Look;  // its resolve mask names the roles the look sets
};

void ApplyApplicationLook(const QString& styleName, const TLookColours* colours) {
    auto* current = dynamic_cast<CLookStyle*>(QApplication::style());
    QStyle* base = QStyleFactory::create(styleName);
    // An unknown name keeps the style: the current one's look changes, or a plain style is
    // wrapped anew (by its own name; the desktop's style where it has none).
    if (base == nullptr && current == nullptr) base = QStyleFactory::create(QApplication::style()->name());
    if (base != nullptr || current == nullptr) {
        const QPalette look = colours != nullptr ? PaletteOf(*colours)
                              : base != nullptr ? base->standardPalette()
                                                : QPalette();
        QApplication::setStyle(new CLookStyle(base, look));
    } else {
        current->SetLook(colours != nullptr ? PaletteOf(*colours) : current->baseStyle()->standardPalette());
    }
    // No palette of its own: the application's is the style's, with a zero resolve mask, which
    // every widget shares unless it sets colours of its own.
    QApplication::setPalette(QPalette());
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
