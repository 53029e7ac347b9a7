/*
 * Edits two globals: what clicks on a position row do, and the price type of the reverse order.
 * The constructor loads them from the settings and shows them; OnApply stores the controls in the
 * globals and saves.
 */
#include "settingsdlg/PositionCfg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "settings/Options.h"
#include "ui/MessageBox.h"

CPositionCfg::CPositionCfg(QWidget* parent) : CPropertyPage(parent) {
    auto* group = new QGroupBox(QStringLiteral("持仓面板设置"), this);
    m_pSelectOnClick = new QRadioButton(
        QStringLiteral("单击持仓界面记录,仅选中,\n双击持仓界面记录,在下单面板填入反向操作信息"), group);
    m_pSelectOnClick->setObjectName(QStringLiteral("selectOnClick"));
    m_pFillOnClick = new QRadioButton(
        QStringLiteral("单击持仓界面记录,自动在下单面板填入反向操作信息\n双击持仓界面记录,直接反向报单"), group);
    m_pFillOnClick->setObjectName(QStringLiteral("fillOnClick"));
    m_pPriceType = new QComboBox(group);
    m_pPriceType->setObjectName(QStringLiteral("priceType"));
    m_pPriceType->addItems({QStringLiteral("对价"), QStringLiteral("挂价"), QStringLiteral("最新价")});

    LoadPositionCfg();
    (g_nPositionOrderClick == 0 ? m_pSelectOnClick : m_pFillOnClick)->setChecked(true);
    // The item order is the stored number: 0 is 对价, 1 is 挂价, 2 is 最新价. The order pane page numbers
    // the same three names differently, so the two values cannot be exchanged. Anything else shows
    // as no selection.
    m_pPriceType->setCurrentIndex(g_nPositionPriceType >= 0 && g_nPositionPriceType < 3 ? g_nPositionPriceType : -1);

    auto* price = new QHBoxLayout;
    price->addWidget(new QLabel(QStringLiteral("委托价格类型"), group));
    price->addWidget(m_pPriceType);
    price->addStretch(1);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(m_pSelectOnClick);
    inner->addWidget(m_pFillOnClick);
    inner->addLayout(price);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
}

bool CPositionCfg::OnApply() {
    // Loading treats every value but 0 as the second choice, so a stored 2 becomes 1 here.
    g_nPositionOrderClick = m_pSelectOnClick->isChecked() ? 0 : 1;
    // No selection leaves the stored price type as it was.
    if (m_pPriceType->currentIndex() >= 0) g_nPositionPriceType = m_pPriceType->currentIndex();
    if (SavePositionCfg() == -1) {
        ShowMessageBox(this, QString::fromUtf8(OPTIONS_SAVE_FAILED_TEXT));
        return false;
    }
    return true;
}
