/*
 * Edits the colours held in g_MarketCfg and used for the depth display. The constructor loads the
 * settings and makes a button for each colour; OnApply copies the buttons' colours back, saves
 * them and repaints the ladder. The two clearing buttons are the exception, as they write to
 * g_MarketCfg directly.
 */
#include "settingsdlg/MarketPge.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/Options.h"
#include "ui/ColorButton.h"
#include "ui/MessageBox.h"

CMarketPge::CMarketPge(const TOptionWindows& windows, QWidget* parent)
    : CPropertyPage(parent), m_Windows(windows) {
    // Must come before the buttons are made, since they take their starting colours from
    // g_MarketCfg.
    LoadMarketCfg();

    auto* group = new QGroupBox(QStringLiteral("行情显示设置"), this);
    auto* grid = new QGridLayout(group);
    m_pSell = AddColorButton(group, grid, "sellColor", QStringLiteral("卖价"), g_MarketCfg.sellColor, 0, 0);
    m_pSellVol = AddColorButton(group, grid, "sellVolColor", QStringLiteral("卖量"), g_MarketCfg.sellVolColor, 0, 2);
    m_pBuy = AddColorButton(group, grid, "buyColor", QStringLiteral("买价"), g_MarketCfg.buyColor, 1, 0);
    m_pBuyVol = AddColorButton(group, grid, "buyVolColor", QStringLiteral("买量"), g_MarketCfg.buyVolColor, 1, 2);
    m_pSellBack = AddColorButton(group, grid, "sellBackColor", QStringLiteral("卖量底纹"), g_MarketCfg.sellBackColor, 2, 0);
    m_pBuyBack = AddColorButton(group, grid, "buyBackColor", QStringLiteral("买量底纹"), g_MarketCfg.buyBackColor, 3, 0);

    // Clearing a background takes effect at once, before any apply.
    const auto clear = [&](const char* name, CColorButton* button, COLORREF TMarketCfg::*member, int row) {
        auto* clearButton = new QPushButton(QStringLiteral("清除底纹"), group);
        clearButton->setObjectName(QString::fromLatin1(name));
        // Captures copies of the two pointers, because the enclosing lambda's parameters are gone
        // by the time the button is clicked.
        connect(clearButton, &QPushButton::clicked, this, [button, member] {
            g_MarketCfg.*member = MENU_COLOR;
            // The colour button must follow, because OnApply copies its colour back and would
            // otherwise restore the old background.
            button->SetColorRef(MENU_COLOR);
        });
        grid->addWidget(clearButton, row, 2, 1, 2);
    };
    clear("clearSellBack", m_pSellBack, &TMarketCfg::sellBackColor, 2);
    clear("clearBuyBack", m_pBuyBack, &TMarketCfg::buyBackColor, 3);

    const auto font = [&](const QString& label, const QString& text, int row) {
        auto* button = new QPushButton(text, group);
        button->setEnabled(false);
        grid->addWidget(new QLabel(label, group), row, 0);
        grid->addWidget(button, row, 1, 1, 3);
    };
    font(QStringLiteral("卖量字体"), QStringLiteral("深度行情卖量字体"), 4);
    font(QStringLiteral("买量字体"), QStringLiteral("深度行情买量字体"), 5);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
}

bool CMarketPge::OnApply() {
    g_MarketCfg.sellColor = m_pSell->ColorRef();
    g_MarketCfg.sellVolColor = m_pSellVol->ColorRef();
    g_MarketCfg.buyColor = m_pBuy->ColorRef();
    g_MarketCfg.buyVolColor = m_pBuyVol->ColorRef();
    g_MarketCfg.sellBackColor = m_pSellBack->ColorRef();
    g_MarketCfg.buyBackColor = m_pBuyBack->ColorRef();
    const bool saved = SaveMarketCfg() != -1;
    // Repaints whether or not the save worked, since the new colours are already in memory. The
    // ladder pointer may be null.
    if (m_Windows.depthLadder) m_Windows.depthLadder->update();
    if (!saved) {
        ShowMessageBox(this, QString::fromUtf8(OPTIONS_SAVE_FAILED_TEXT));
        // Returning false reports the failed save to the caller; the colours are not rolled back.
        return false;
    }
    return true;
}
