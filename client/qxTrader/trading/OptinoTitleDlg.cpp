/*
 * Builds the text of a confirmation or warning box and shows it centred on the primary screen. The
 * constructor fixes the kind, which decides the title, the buttons and, for condition orders and
 * plain messages, the closing question. One of the Set methods then replaces m_Text, and the text
 * reaches the label only in showEvent, so it has to be set before the box is shown. The caller
 * learns the answer from exec(): Accepted for the OK button, Rejected for Cancel.
 */
#include "trading/OptinoTitleDlg.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdio>

#include "settings/Options.h"
#include "ui/GbkText.h"
#include "ui/UiThread.h"

namespace {

// Without a format the price gets two decimals, so 3521.5 reads as 3521.50. snprintf cuts a text
// of more than 63 characters instead of overrunning the buffer.
QString FormatPrice(const char* format, double price) {
    char text[64];
    std::snprintf(text, sizeof text, format != nullptr ? format : "%.2lf", price);
    return QString::fromLatin1(text);
}

}  // namespace

COptinoTitleDlg::COptinoTitleDlg(int kind, QWidget* parent) : QDialog(parent), m_nKind(kind) {
    AssertOnUiThread("COptinoTitleDlg");
    setModal(true);
    m_pText = new QLabel(this);
    m_pText->setObjectName(QStringLiteral("text1094"));
    m_pText->setTextFormat(Qt::PlainText);
    m_pText->setMinimumWidth(260);
    m_pNoPrompt = new QCheckBox(QStringLiteral("不再提示"), this);
    m_pNoPrompt->setObjectName(QStringLiteral("check1093"));
    m_pOk = new QPushButton(QStringLiteral("确定"), this);
    m_pCancel = new QPushButton(QStringLiteral("取消"), this);
    m_pOk->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pNoPrompt);
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pText);
    layout->addLayout(buttons);

    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    // clicked is emitted for a click but not for setChecked(), so code that presets the box does
    // not change the saved option.
    connect(m_pNoPrompt, &QCheckBox::clicked, this, &COptinoTitleDlg::OnNoPromptClicked);

    if (m_nKind == KIND_ORDER) {
        setWindowTitle(QStringLiteral("下单提醒"));
    } else if (m_nKind == KIND_CANCEL) {
        setWindowTitle(QStringLiteral("撤单提醒"));
    } else {
        setWindowTitle(QStringLiteral("警告"));
        // With OK hidden the user can only reject the box. Cancel takes over as the default
        // button, so Enter still closes it.
        m_pOk->hide();
        m_pNoPrompt->hide();
        m_pCancel->setDefault(true);
    }
}

// Ends without a line break, so each caller starts its own part with "\r\n". A null instrument
// gives an empty name, and a side other than '0' and '1' shows as "未知".
QString COptinoTitleDlg::Header(const char* instrument, char side, char offset) const {
    QString text = QStringLiteral("合  约: ") + FromGbk(instrument != nullptr ? instrument : "");
    text += QStringLiteral("\r\n买  卖: ");
    text += side == '0'   ? QStringLiteral("买")
            : side == '1' ? QStringLiteral("卖")
                          : QStringLiteral("未知");
    // A close of yesterday's volume ('4') and the other flags get no line.
    if (offset == '0')
        text += QStringLiteral("\r\n开  平: 开仓");
    else if (offset == '1')
        text += QStringLiteral("\r\n开  平: 平仓");
    else if (offset == '3')
        text += QStringLiteral("\r\n开  平: 平今");
    return text;
}

void COptinoTitleDlg::SetOrderText(const char* instrument, char side, char offset, int volume,
                                   int closeFlag, const char* priceFormat, double price) {
    m_Text = Header(instrument, side, offset);
    // Any closeFlag but 0 leaves the price out and asks about closing instead of ordering.
    if (closeFlag == 0) {
        m_Text += QStringLiteral("\r\n数  量: %1\r\n价  格: ").arg(volume);
        m_Text += FormatPrice(priceFormat, price);
        m_Text += QStringLiteral("\r\n\r\n是否执行<下单> 操作?");
    } else {
        m_Text += QStringLiteral("\r\n数  量: %1\r\n\r\n ").arg(volume);
        m_Text += QStringLiteral("\r\n\r\n是否执行<平今/平仓> 操作?");
    }
}

void COptinoTitleDlg::SetModifyText(const char* instrument, char side, char offset, int oldVolume,
                                    int newVolume, double oldPrice, double newPrice,
                                    const char* priceFormat) {
    m_Text = Header(instrument, side, offset);
    m_Text += QStringLiteral("\r\n数  量: %1 -> %2\r\n价  格: ").arg(oldVolume).arg(newVolume);
    m_Text += FormatPrice(priceFormat, oldPrice) + QStringLiteral(" -> ") +
              FormatPrice(priceFormat, newPrice);
    m_Text += QStringLiteral("\r\n\r\n是否执行<改单> 操作?");
}

void COptinoTitleDlg::SetCancelText(const char* instrument, char side, char offset,
                                    int remainingVolume, const char* orderSysID,
                                    const char* exchangeName) {
    m_Text = Header(instrument, side, offset);
    m_Text += QStringLiteral("\r\n剩余量: %1\r\n系统报单号: ").arg(remainingVolume);
    m_Text += FromGbk(orderSysID != nullptr ? orderSysID : "");
    // CancelRow passes on the result of GetExchangeName unchecked, so null is turned into empty
    // text here.
    m_Text += QStringLiteral("\r\n交易所:") + FromGbk(exchangeName != nullptr ? exchangeName : "");
    m_Text += QStringLiteral("\r\n\r\n是否执行<撤单> 操作?");
}

void COptinoTitleDlg::SetConditionText(const char* instrument, char side, char offset, int volume,
                                       const QString& condition) {
    m_Text = Header(instrument, side, offset);
    // The condition is appended after arg() has run, so a "%1" inside it would stay as it is.
    m_Text += QStringLiteral("\r\n数  量: %1\r\n触发条件: ").arg(volume) + condition;
    // A box of a warning kind gets no question, since it has no OK button to answer it with.
    if (m_nKind == KIND_CANCEL)
        m_Text += QStringLiteral("\r\n\r\n是否执行<撤消条件单> 操作?");
    else if (m_nKind == KIND_ORDER)
        m_Text += QStringLiteral("\r\n\r\n是否执行<发送条件单> 操作?");
}

void COptinoTitleDlg::SetMessageText(const QString& text) {
    m_Text = m_nKind >= KIND_WARNING ? text : text + QStringLiteral("\r\n\r\n是否继续执行操作?");
}

void COptinoTitleDlg::showEvent(QShowEvent* event) {
    QString shown = m_Text;
    // m_Text keeps "\r\n" for readers of Text(); only the copy for the label gets plain line
    // feeds.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_pText->setText(shown);
    // The box takes its final size before it is centred, because the position below is computed
    // from width() and height().
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The added 1 rounds an odd gap up: on a screen 1920 wide, a box of 301 leaves 1619 and
        // starts at 810.
        move(area.left() + (area.width() - width() + 1) / 2,
             area.top() + (area.height() - height() + 1) / 2);
    }
    QDialog::showEvent(event);
}

// The option is the inverse of the tick: ticked stores 0, and callers such as CancelRow open their
// box only while the option is 1.
void COptinoTitleDlg::OnNoPromptClicked(bool checked) {
    // Takes effect at once, whatever button ends the box.
    if (m_nKind == KIND_ORDER)
        g_nSendPrompt = checked ? 0 : 1;
    else if (m_nKind == KIND_CANCEL)
        g_nDelPrompt = checked ? 0 : 1;
    SavePromptOptions();
}
