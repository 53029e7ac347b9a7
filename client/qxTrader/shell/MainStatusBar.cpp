/*
 * Builds the main window's status bar and shows the state of the two connections in it. The
 * constructor lays out the panes from left to right by index: the two connection panes get a
 * caption and an icon, the others a plain text label. Later calls from the frame swap an icon or
 * replace a text, and each connection change is also announced by a signal. Construction and the
 * setters assert that they run on the UI thread.
 */
#include "shell/MainStatusBar.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/UiThread.h"

namespace {

// Pixel widths indexed by TPane; a new pane needs its width here at the same position.
constexpr int kWidths[CMainStatusBar::PANE_COUNT] = {500, 50, 56, 150, 150, 150};
constexpr int kIconSize = 16;

}  // namespace

QPixmap CMainStatusBar::ConnectionIcon(bool connected) {
    QPixmap icon(kIconSize, kIconSize);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(connected ? QColor(0, 110, 0) : QColor(140, 0, 0), 1));
    p.setBrush(connected ? QColor(40, 180, 60) : QColor(220, 40, 40));
    p.drawEllipse(QRectF(1.5, 1.5, kIconSize - 3, kIconSize - 3));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    if (connected) {
        // Two links of a chain.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3.5, 6, 5, 4), 2, 2);
        p.drawRoundedRect(QRectF(7.5, 6, 5, 4), 2, 2);
    } else {
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    }
    return icon;
}

// Hands the new icon label back through `icon`, starting with the connected picture to match the
// initial value of the state flags.
QWidget* CMainStatusBar::MakeLinkPane(const QString& caption, QLabel*& icon, int width) {
    auto* pane = new QWidget(this);
    auto* layout = new QHBoxLayout(pane);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(3);
    auto* text = new QLabel(caption, pane);
    icon = new QLabel(pane);
    icon->setPixmap(ConnectionIcon(true));
    layout->addWidget(text);
    layout->addWidget(icon);
    layout->addStretch();
    pane->setFixedWidth(width);
    return pane;
}

CMainStatusBar::CMainStatusBar(QWidget* parent) : QStatusBar(parent) {
    AssertOnUiThread("CMainStatusBar");
    setObjectName(QStringLiteral("statusBar"));
    for (int i = 0; i < PANE_COUNT; ++i) {
        if (i == PANE_TRADE) {
            addWidget(MakeLinkPane(QStringLiteral("交易"), m_pTradeIcon, kWidths[i]));
            // The entry in m_Texts stays null for the two connection panes, which is how
            // SetPaneText and PaneText recognise them.
            continue;
        }
        if (i == PANE_QUOTE) {
            addWidget(MakeLinkPane(QStringLiteral("行情"), m_pQuoteIcon, kWidths[i]));
            continue;
        }
        m_Texts[i] = new QLabel(this);
        m_Texts[i]->setFixedWidth(kWidths[i]);
        m_Texts[i]->setObjectName(QStringLiteral("pane%1").arg(i));
        addWidget(m_Texts[i]);
    }
    m_pTradeIcon->setObjectName(QStringLiteral("tradeIcon"));
    m_pQuoteIcon->setObjectName(QStringLiteral("quoteIcon"));
}

void CMainStatusBar::SetTradeConnected(bool connected) {
    AssertOnUiThread("CMainStatusBar::SetTradeConnected");
    // Stored before the signal goes out, so a slot that asks IsTradeConnected sees the new state.
    // The signal is emitted even when the state did not change.
    m_bTradeConnected = connected;
    m_pTradeIcon->setPixmap(ConnectionIcon(connected));
    m_pTradeIcon->setToolTip(connected ? QStringLiteral("交易前置已连接") : QStringLiteral("交易前置连接断开"));
    emit ConnectionChanged(PANE_TRADE, connected);
}

void CMainStatusBar::SetQuoteConnected(bool connected) {
    AssertOnUiThread("CMainStatusBar::SetQuoteConnected");
    m_bQuoteConnected = connected;
    m_pQuoteIcon->setPixmap(ConnectionIcon(connected));
    m_pQuoteIcon->setToolTip(connected ? QStringLiteral("行情前置已连接") : QStringLiteral("行情前置连接断开"));
    emit ConnectionChanged(PANE_QUOTE, connected);
}

void CMainStatusBar::SetPaneText(int pane, const QString& text) {
    AssertOnUiThread("CMainStatusBar::SetPaneText");
    // An index out of range, or that of a connection pane, is ignored.
    if (pane >= 0 && pane < PANE_COUNT && m_Texts[pane] != nullptr) m_Texts[pane]->setText(text);
}

QString CMainStatusBar::PaneText(int pane) const {
    if (pane < 0 || pane >= PANE_COUNT || m_Texts[pane] == nullptr) return {};
    return m_Texts[pane]->text();
}
