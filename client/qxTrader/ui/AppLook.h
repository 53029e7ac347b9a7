#pragma once
// The application's look: a widget style and the colours of its palette, set on the
// application and on every window already open. UI thread, with the QApplication made.

#include <QColor>
#include <QString>

// The colours a look's palette is made from; the rest of the palette follows from them.
struct TLookColours {
    QRgb window;     // windows, dialogs, docks
    QRgb base;       // grids, edits, lists
    QRgb text;       // text on both
    QRgb button;     // buttons, headers, tabs
    QRgb highlight;  // the selection
};

// Sets the style of that name (unknown: the current one stays) and a palette from `colours`,
// or the style's own palette when null. Every open window takes it at once.
void ApplyApplicationLook(const QString& styleName, const TLookColours* colours);

class QTabBar;

// Tabs as wide as their whole titles, never elided: where they do not all fit, the bar's
// scroll buttons reach the rest.
void KeepTabTitlesWhole(QTabBar* bar);
