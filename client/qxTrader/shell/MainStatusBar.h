#pragma once
// The main frame's status bar: six panes of fixed width. 0 the message text, 1 "交易" with the
// trading connection icon, 2 "行情" with the quote connection icon, 3 empty, 4 the user, 5 the
// trading day and the clock. UI thread only.

#include <QLabel>
#include <QPixmap>
#include <QStatusBar>
#include <array>

class CMainStatusBar : public QStatusBar {
    Q_OBJECT

  public:
    enum TPane : int {
        PANE_MESSAGE = 0,
        PANE_TRADE = 1,
        PANE_QUOTE = 2,
        PANE_SPARE = 3,
        PANE_USER = 4,
        PANE_CLOCK = 5,
        PANE_COUNT = 6,
    };

    explicit CMainStatusBar(QWidget* parent = nullptr);

    void SetTradeConnected(bool connected);
    void SetQuoteConnected(bool connected);
    bool IsTradeConnected() const { return m_bTradeConnected; }
    bool IsQuoteConnected() const { return m_bQuoteConnected; }
    void SetPaneText(int pane, const QString& text);
    QString PaneText(int pane) const;

    // Our own drawings of the two states: a green dot with a link, a red dot with a cross.
    static QPixmap ConnectionIcon(bool connected);

  signals:
    // Pane PANE_TRADE or PANE_QUOTE took the state.
    void ConnectionChanged(int pane, bool connected);

  private:
    // Pane 1 or 2: a caption and an icon side by side.
    QWidget* MakeLinkPane(const QString& caption, QLabel*& icon, int width);

    std::array<QLabel*, PANE_COUNT> m_Texts{};
    QLabel* m_pTradeIcon = nullptr;
    QLabel* m_pQuoteIcon = nullptr;
    bool m_bTradeConnected = true;
    bool m_bQuoteConnected = true;
};
