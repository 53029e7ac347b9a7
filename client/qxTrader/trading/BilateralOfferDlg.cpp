/*
 * Builds a modal form for a two-sided option quote and, on confirmation, turns it into one
 * CKTRFQOrder for the store. The constructor fills the instrument list from the option chains,
 * then runs OnSelchangeInstrument once, which sets the price tick, the price format and the
 * account list. The spin handlers depend on that state: StepPrice does nothing while the tick is
 * 0. OnOK reads the boxes afresh, stops at the first failing check, and only then fills the
 * record, closes the dialog and sends.
 */
#include "trading/BilateralOfferDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cstdio>
#include <string>
#include <vector>

#include "core/FixedString.h"
#include "core/SystemData.h"
#include "records/KTAPIStruct.h"
#include "trading/OptionDlgParts.h"
#include "trading/UpDownCtrl.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

// The offset radios of one side, in the order of their ids, with the flags they stand for.
struct TOffsetRadio {
    const char* Text;
    char Flag;
};
// The order fixes the object names radio1208 to radio1213 and the columns, while the flag is
// independent of it: the second radio, 平今, carries '3' and the third, 平仓, carries '2'. Reordering
// the entries would move the names to other flags.
constexpr TOffsetRadio kOffsetRadios[] = {{"开仓", '1'}, {"平今", '3'}, {"平仓", '2'}};

}  // namespace

CBilateralOfferDlg::CBilateralOfferDlg(CSystemData* store, const TRFQNotice* notice,
                                       QWidget* parent)
    : QDialog(parent), m_pSystemData(store) {
    AssertOnUiThread("CBilateralOfferDlg");
    if (notice != nullptr) m_Notice = *notice;
    setWindowTitle(m_Notice ? QStringLiteral("应价") : QStringLiteral("双边报价"));
    setModal(true);

    m_pInstrument = NewDialogCombo(this, "combo1071", true);
    m_pAccount = NewDialogCombo(this, "combo1070", true);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("合约："), this), 0, 0);
    grid->addWidget(m_pInstrument, 0, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("资金账号："), this), 1, 0);
    grid->addWidget(m_pAccount, 1, 1, 1, 4);

    struct TSpinRow {
        const char* Label;
        const char* Edit;
        const char* Spin;
        // Address of the member that receives the new edit, so the loop below sets m_pBuyPrice,
        // m_pSellPrice and m_pVolume; they have no value before it has run.
        QLineEdit** Target;
        void (CBilateralOfferDlg::*Step)(int);
    };
    const TSpinRow rows[] = {
        {"买价：", "edit1047", "spin1091", &m_pBuyPrice, &CBilateralOfferDlg::OnDeltaposBuyPrice},
        {"卖价：", "edit1048", "spin1092", &m_pSellPrice, &CBilateralOfferDlg::OnDeltaposSellPrice},
        {"数量：", "edit1049", "spin1090", &m_pVolume, &CBilateralOfferDlg::OnDeltaposVolume},
    };
    int row = 2;
    for (const TSpinRow& r : rows) {
        QLineEdit* edit = NewDialogEdit(this, r.Edit);
        auto* spin = new CUpDownCtrl(this);
        spin->setObjectName(QString::fromLatin1(r.Spin));
        connect(spin, &CUpDownCtrl::DeltaPos, this, r.Step);
        *r.Target = edit;
        grid->addWidget(new QLabel(QString::fromUtf8(r.Label), this), row, 0);
        grid->addWidget(edit, row, 1, 1, 3);
        grid->addWidget(spin, row, 4);
        ++row;
    }

    m_pBuyOffset = new QButtonGroup(this);
    m_pSellOffset = new QButtonGroup(this);
    const struct {
        const char* Label;
        QButtonGroup* Group;
        int FirstID;
    } sides[] = {{"买开平：", m_pBuyOffset, 1208}, {"卖开平：", m_pSellOffset, 1211}};
    for (const auto& side : sides) {
        grid->addWidget(new QLabel(QString::fromUtf8(side.Label), this), row, 0);
        int id = side.FirstID;
        for (const TOffsetRadio& radio : kOffsetRadios) {
            auto* button = new QRadioButton(QString::fromUtf8(radio.Text), this);
            button->setObjectName(QStringLiteral("radio%1").arg(id));
            // The button's id in the group is the flag's character code, so checkedId() hands the
            // flag straight back to OffsetFlag: a checked 平今 gives 51, which is '3'.
            side.Group->addButton(button, radio.Flag);
            // Column 0 holds the side's label, so the first radio goes to column 1; id 1212 on the
            // sell side gives 1 + 1212 - 1211 = column 2.
            grid->addWidget(button, row, 1 + id - side.FirstID);
            ++id;
        }
        ++row;
    }

    LayOutWithOkCancel(this, grid, [this] { OnOK(); });

    m_pVolume->setText(QStringLiteral("1"));
    QStringList ids;
    if (m_pSystemData != nullptr) {
        m_pSystemData->ReadOptionChains([&ids](const CSystemData::OptionChainMap& chains) {
            for (const auto& [underlying, strikes] : chains) AppendStrikeOptions(ids, strikes);
        });
    }
    m_pInstrument->addItems(ids);
    // The first option is the default, or -1 for an empty list. A notice whose option is not in
    // the list leaves this default standing, and the quote then goes out without the notice's
    // RFQID unless its option is the one quoted.
    int selected = m_pInstrument->count() > 0 ? 0 : -1;
    if (m_Notice) {
        const int found = m_pInstrument->findText(FromGbk(m_Notice->ContractID), Qt::MatchExactly);
        if (found >= 0) selected = found;
    }
    m_pInstrument->setCurrentIndex(selected);
    // The signal is connected only after this direct call, so filling the list and choosing the
    // item do not run the handler for intermediate texts.
    OnSelchangeInstrument();
    connect(m_pInstrument, &QComboBox::currentTextChanged, this,
            &CBilateralOfferDlg::OnSelchangeInstrument);
}

// An empty or unknown text resets the tick and format but leaves the account list and
// m_chShownExchange as they are, so returning to an option of the same exchange keeps the account
// already chosen.
void CBilateralOfferDlg::OnSelchangeInstrument() {
    const std::string id = ToGbk(m_pInstrument->currentText());
    const CTqxInstrumentField* instrument =
        id.empty() || m_pSystemData == nullptr ? nullptr : m_pSystemData->GetInstrument(id.c_str());
    if (instrument == nullptr) {
        m_dPriceTick = 0;
        m_PriceFormat = QStringLiteral("%.2lf");
        return;
    }
    const char exchange = instrument->ExchangeID[0];
    // The accounts are refilled only when the exchange differs from the one last shown; the
    // initial 0 lets the first known instrument fill them.
    if (exchange != m_chShownExchange) {
        m_chShownExchange = exchange;
        FillAccounts(m_pAccount, m_pSystemData, exchange);
    }
    m_dPriceTick = instrument->PriceTick;
    m_PriceFormat =
        QString::fromLatin1(instrument->PriceFormat != nullptr ? instrument->PriceFormat : "%.2lf");
}

// Moves a price by one tick whatever the size of delta. With a tick of 0.5, a negative delta turns
// 10 into 10.5 and a positive one turns it into 9.5; at 0.5 the down step is refused because 0 is
// not above zero. Text that is no number counts as 0, so an up step from it gives one tick.
void CBilateralOfferDlg::StepPrice(QLineEdit* edit, int delta) {
    if (m_dPriceTick == 0 || delta == 0) return;
    double value = edit->text().toDouble();
    if (delta < 0)
        value += m_dPriceTick;
    else if (value - m_dPriceTick > 0)
        value -= m_dPriceTick;
    char text[64];
    const QByteArray format = m_PriceFormat.toLatin1();
    // The text is rewritten even when the down step was refused, which brings a typed price into
    // the instrument's format.
    std::snprintf(text, sizeof text, format.constData(), value);
    edit->setText(QString::fromLatin1(text));
}

void CBilateralOfferDlg::OnDeltaposBuyPrice(int delta) { StepPrice(m_pBuyPrice, delta); }

void CBilateralOfferDlg::OnDeltaposSellPrice(int delta) { StepPrice(m_pSellPrice, delta); }

// Unlike the prices, the volume may step down to 0, which OnOK then refuses; it does not go below
// 0 from a positive value.
void CBilateralOfferDlg::OnDeltaposVolume(int delta) {
    int volume = m_pVolume->text().toInt();
    if (delta < 0)
        ++volume;
    else if (delta > 0 && volume > 0)
        --volume;
    m_pVolume->setText(QString::number(volume));
}

// checkedId() is -1 when no radio is checked, and that becomes '\0', which OnOK takes as a missing
// choice.
char CBilateralOfferDlg::OffsetFlag(const QButtonGroup* group) {
    const int flag = group->checkedId();
    return flag > 0 ? static_cast<char>(flag) : '\0';
}

void CBilateralOfferDlg::OnOK() {
    const std::string id = ToGbk(m_pInstrument->currentText());
    if (id.empty()) {
        ShowMessageBox(this, QStringLiteral("请选择合约！"));
        return;
    }
    // This asks for market data, not for the instrument record, so the instrument looked up
    // further down is still tested for null.
    if (m_pSystemData->GetDepthMarketData(id.c_str()) == nullptr) {
        ShowMessageBox(this, QStringLiteral("所选合约不存在！"));
        return;
    }
    const std::string account = ToGbk(m_pAccount->currentText());
    if (account.empty()) {
        ShowMessageBox(this, QStringLiteral("请选择资金账号！"));
        return;
    }
    const char buyFlag = OffsetFlag(m_pBuyOffset);
    if (buyFlag == '\0') {
        ShowMessageBox(this, QStringLiteral("请选择买开平标志！"));
        return;
    }
    const char sellFlag = OffsetFlag(m_pSellOffset);
    if (sellFlag == '\0') {
        ShowMessageBox(this, QStringLiteral("请选择卖开平标志！"));
        return;
    }
    const double buyPrice = m_pBuyPrice->text().toDouble();
    // Written as a negated comparison so that NaN fails too; empty or unreadable text converts to
    // 0 and fails the same way.
    if (!(buyPrice > 0)) {
        ShowMessageBox(this, QStringLiteral("买价必须大于0！"));
        return;
    }
    const double sellPrice = m_pSellPrice->text().toDouble();
    if (!(sellPrice > 0)) {
        ShowMessageBox(this, QStringLiteral("卖价必须大于0！"));
        return;
    }
    // toInt() gives 0 for text that is not a whole number, so "1.5" is refused here, not rounded.
    const int volume = m_pVolume->text().toInt();
    if (volume <= 0) {
        ShowMessageBox(this, QStringLiteral("数量必须大于0！"));
        return;
    }

    CKTRFQOrder quote;
    const CTqxInstrumentField* instrument = m_pSystemData->GetInstrument(id.c_str());
    quote.ExchangID = instrument != nullptr ? instrument->ExchangeID[0] : '\0';
    CopyFixedString<13>(quote.AccountID, account.c_str());
    CopyFixedString<80>(quote.ContractID, id.c_str());
    quote.BEoFlag = buyFlag;
    quote.SEoFlag = sellFlag;
    quote.BPrice = buyPrice;
    quote.SPrice = sellPrice;
    // Both sides carry the same quantity, as the form has a single volume box.
    quote.BQty = volume;
    quote.SQty = volume;
    // The RFQID answers the notice's own option; a quote for another one is a plain quote.
    if (m_Notice && id == m_Notice->ContractID)
        CopyFixedString<20>(quote.RFQNoOrderNo, m_Notice->RFQID);
    // Closing first hides the form before the request goes out. The call below needs nothing from
    // the boxes, since quote is a complete local record by now.
    accept();
    m_pSystemData->ReqInsertRFQOrder(&quote);
}
