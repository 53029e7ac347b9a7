/*
 * Edits the global g_OrderPaneCfg: mouse wheel use, hidden order type controls and the automatic
 * cancel. The constructor reloads the settings and fills the controls from them. OnApply runs the
 * other way: controls to the global, global to the file, then on to the depth ladder and the
 * automatic cancel through m_Windows. The windows are told before a failed save is reported, so
 * they follow the global whether or not the file was written.
 */
#include "settingsdlg/OrderPaneCfg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

#include "settings/Options.h"
#include "ui/MessageBox.h"

namespace {

// Makes a field for a number of seconds, with an object name by which it can be found.
QLineEdit* SecondsEdit(const char* name, int seconds, QWidget* parent) {
    auto* edit = new QLineEdit(QString::number(seconds), parent);
    edit->setObjectName(QString::fromLatin1(name));
    // Eleven characters hold any 32-bit int, even -2147483648, so a loaded value is not cut short.
    edit->setMaxLength(11);
    // The validator restricts what is typed; it does not change the text set above. An empty field
    // remains possible, and OnApply reads it as a number all the same.
    edit->setValidator(new QIntValidator(0, INT_MAX, edit));
    edit->setFixedWidth(60);
    return edit;
}

}  // namespace

COrderPaneCfg::COrderPaneCfg(const TOptionWindows& windows, QWidget* parent)
    : CPropertyPage(parent), m_Windows(windows) {
    // This must come before the controls are filled, since they read the global that it refreshes.
    LoadOrderPaneCfg();
    const TOrderPaneCfg& cfg = g_OrderPaneCfg;

    auto* pane = new QGroupBox(QStringLiteral("下单板界面设置"), this);
    m_pWheelPrice = new QCheckBox(QStringLiteral("滚轮改变价格"), pane);
    m_pWheelPrice->setObjectName(QStringLiteral("wheelPrice"));
    // mouseWheel is a set of bits, so the wheel can change price, volume, both or neither.
    m_pWheelPrice->setChecked((cfg.mouseWheel & MOUSE_WHEEL_PRICE) != 0);
    m_pWheelVolume = new QCheckBox(QStringLiteral("滚轮改变手数"), pane);
    m_pWheelVolume->setObjectName(QStringLiteral("wheelVolume"));
    m_pWheelVolume->setChecked((cfg.mouseWheel & MOUSE_WHEEL_VOLUME) != 0);
    m_pHideOrderType = new QCheckBox(QStringLiteral("隐藏定单类型与属性"), pane);
    m_pHideOrderType->setObjectName(QStringLiteral("hideOrderType"));
    m_pHideOrderType->setChecked(cfg.hideOrderType != 0);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->addWidget(m_pWheelPrice);
    paneLayout->addWidget(m_pWheelVolume);
    paneLayout->addWidget(m_pHideOrderType);

    auto* cancel = new QGroupBox(QStringLiteral("自动撤单设置"), this);
    // The three radio buttons share one parent, and Qt makes such buttons exclusive. Moving one to
    // another parent would let two be chosen at once.
    m_pNoCancel = new QRadioButton(QStringLiteral("不使用自动撤单功能"), cancel);
    m_pNoCancel->setObjectName(QStringLiteral("autoCancelOff"));
    m_pCancel = new QRadioButton(QStringLiteral("委托超过"), cancel);
    m_pCancel->setObjectName(QStringLiteral("autoCancel"));
    m_pCancelAndOrder = new QRadioButton(QStringLiteral("委托超过"), cancel);
    m_pCancelAndOrder->setObjectName(QStringLiteral("autoCancelAndOrder"));
    (cfg.autoCancelType == 1 ? m_pCancel : cfg.autoCancelType == 2 ? m_pCancelAndOrder : m_pNoCancel)
        ->setChecked(true);
    m_pSecDur1 = SecondsEdit("secDur1", cfg.secDur1, cancel);
    m_pSecDur2 = SecondsEdit("secDur2", cfg.secDur2, cancel);
    m_pPriceType = new QComboBox(cancel);
    m_pPriceType->setObjectName(QStringLiteral("orderPriceType"));
    m_pPriceType->addItems({QStringLiteral("最新价"), QStringLiteral("对价"), QStringLiteral("挂价")});
    // A stored type outside 0 to 2 shows as no selection instead of a wrong one. The item order is
    // the stored number: 0 is 最新价, 1 is 对价, 2 is 挂价.
    m_pPriceType->setCurrentIndex(cfg.orderPriceType >= 0 && cfg.orderPriceType < 3 ? cfg.orderPriceType : -1);
    m_pVaryTick = new QSpinBox(cancel);
    m_pVaryTick->setObjectName(QStringLiteral("orderVaryTick"));
    m_pVaryTick->setRange(0, INT_MAX);
    // The spin box clamps to its range, so a negative stored value shows as 0 and is saved as 0 on
    // the next apply.
    m_pVaryTick->setValue(cfg.orderVaryTick);

    const QString rest = QStringLiteral("秒未全部成交，撤销全部剩余单");
    auto* cancelLayout = new QGridLayout(cancel);
    cancelLayout->addWidget(m_pNoCancel, 0, 0, 1, 4);
    cancelLayout->addWidget(m_pCancel, 1, 0);
    cancelLayout->addWidget(m_pSecDur1, 1, 1);
    cancelLayout->addWidget(new QLabel(rest, cancel), 1, 2, 1, 3);
    cancelLayout->addWidget(m_pCancelAndOrder, 2, 0);
    cancelLayout->addWidget(m_pSecDur2, 2, 1);
    cancelLayout->addWidget(new QLabel(rest, cancel), 2, 2, 1, 3);
    auto* reorder = new QHBoxLayout;
    reorder->addWidget(new QLabel(QStringLiteral("后以"), cancel));
    reorder->addWidget(m_pPriceType);
    reorder->addWidget(new QLabel(QStringLiteral("调整"), cancel));
    reorder->addWidget(m_pVaryTick);
    reorder->addWidget(new QLabel(QStringLiteral("TICK，重新委托"), cancel));
    reorder->addStretch(1);
    cancelLayout->addLayout(reorder, 3, 1, 1, 4);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pane);
    layout->addWidget(cancel);
    layout->addStretch(1);
}

bool COrderPaneCfg::OnApply() {
    TOrderPaneCfg& cfg = g_OrderPaneCfg;
    // The sum joins the two flags into one byte; the constructor takes them apart again with &.
    cfg.mouseWheel = static_cast<std::uint8_t>((m_pWheelPrice->isChecked() ? MOUSE_WHEEL_PRICE : 0) +
                                               (m_pWheelVolume->isChecked() ? MOUSE_WHEEL_VOLUME : 0));
    cfg.hideOrderType = m_pHideOrderType->isChecked() ? 1 : 0;
    // Mode 0 is no automatic cancel, 1 cancels the rest, and 2 cancels it and orders again. The
    // constructor maps the same numbers back to the buttons.
    cfg.autoCancelType = m_pCancel->isChecked() ? 1 : m_pCancelAndOrder->isChecked() ? 2 : 0;
    cfg.secDur1 = m_pSecDur1->text().toInt();  // empty gives 0 seconds
    cfg.secDur2 = m_pSecDur2->text().toInt();
    cfg.orderVaryTick = m_pVaryTick->value();
    // With nothing selected the stored type is kept, so an unknown value survives an apply in
    // which the user chose no price.
    if (m_pPriceType->currentIndex() >= 0) cfg.orderPriceType = m_pPriceType->currentIndex();
    // The settings are in force for this session even when the file cannot take them.
    const bool saved = SaveOrderPaneCfg() != -1;

    // The order type option is passed on only while the ladder exists; the QPointer turns null
    // once that widget is destroyed.
    if (m_Windows.depthLadder) {
        m_Windows.depthLadder->update();
        if (m_Windows.applyOrderTypeOption) m_Windows.applyOrderTypeOption(cfg.hideOrderType != 0);
    }
    // Each mode with a delay has its own field. With secDur1 at 5 and secDur2 at 10, mode 1 sends
    // 5 and mode 2 sends 10; mode 0 also sends 10, beside a mode that means off.
    if (m_Windows.setAutoCancel)
        m_Windows.setAutoCancel(cfg.autoCancelType, cfg.autoCancelType == 1 ? cfg.secDur1 : cfg.secDur2,
                                cfg.orderPriceType, cfg.orderVaryTick);
    if (!saved) {
        ShowMessageBox(this, QString::fromUtf8(OPTIONS_SAVE_FAILED_TEXT));
        return false;
    }
    return true;
}
