/*
 * Builds an option combination request from what the trader holds and hands it to the trading
 * interface. The constructor groups the held instruments by exchange, and the index in the
 * exchange combo is the key that ties m_ExchangeCodes and m_Instruments together.
 * OnSelchangeExchange refills the accounts and both instrument lists from these maps, and OnOK
 * reads the controls back, checks them and sends. With no store or no holdings the maps stay
 * empty, and both methods then return before they touch the store.
 */
#include "trading/SpdApplyDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <mutex>
#include <utility>
#include <vector>

#include "core/FixedString.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"
#include "records/KTAPIStruct.h"
#include "trading/OptionDlgParts.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

CSpdApplyDlg::CSpdApplyDlg(CSystemData* store, QWidget* parent)
    : QDialog(parent), m_pSystemData(store) {
    AssertOnUiThread("CSpdApplyDlg");
    setWindowTitle(QStringLiteral("期权组合申请"));
    setModal(true);
    m_pExchange = NewDialogCombo(this, "combo1200", false);
    m_pAccount = NewDialogCombo(this, "combo1070", true);
    m_pInstrument1 = NewDialogCombo(this, "combo1201", true);
    m_pInstrument2 = NewDialogCombo(this, "combo1047", true);
    m_pDirection = NewDialogCombo(this, "combo1073", false);
    m_pDirection->addItems({QStringLiteral("买"), QStringLiteral("卖")});
    m_pStrategy = NewDialogCombo(this, "combo1013", false);
    m_pStrategy->addItems({QStringLiteral("STD-跨式"), QStringLiteral("STG-宽跨式")});
    m_pVolume = NewDialogEdit(this, "edit1150", true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("交易所："), m_pExchange);
    form->addRow(QStringLiteral("资金账号："), m_pAccount);
    form->addRow(QStringLiteral("合约1："), m_pInstrument1);
    form->addRow(QStringLiteral("合约2："), m_pInstrument2);
    form->addRow(QStringLiteral("买/卖："), m_pDirection);
    form->addRow(QStringLiteral("策略："), m_pStrategy);
    form->addRow(QStringLiteral("数量："), m_pVolume);
    LayOutWithOkCancel(this, form, [this] { OnOK(); });

    // The exchanges and instruments of the positions held, each exchange once. The names are
    // looked up after the position lock is released.
    std::vector<std::pair<char, std::string>> held;
    if (m_pSystemData != nullptr) {
        // Only code and id are copied under the lock; positions with a volume of zero are left
        // out.
        std::lock_guard<std::recursive_mutex> lock(m_pSystemData->m_PositionLock);
        for (const auto& position : m_pSystemData->m_Positions)
            if (position->Position > 0)
                held.emplace_back(position->ExchangeID, position->InstrumentID);
    }
    // Maps an exchange code to its combo index, so each exchange is added at its first position
    // only. Positions on A, B and A again give A index 0 and B index 1, and the third instrument
    // joins the set of index 0. The set also drops an instrument held in several positions.
    std::map<char, int> indexOf;
    for (const auto& [code, instrument] : held) {
        auto found = indexOf.find(code);
        if (found == indexOf.end()) {
            const char text[2] = {code, '\0'};
            const int index = m_pExchange->count();
            m_pExchange->addItem(FromGbk(m_pSystemData->GetExchangeName(text)));
            m_ExchangeCodes[index] = code;
            found = indexOf.emplace(code, index).first;
        }
        m_Instruments[found->second].insert(instrument);
    }
    m_pExchange->setCurrentIndex(m_pExchange->count() > 0 ? 0 : -1);
    // Called by hand because the signal is connected only afterwards; the lists would otherwise
    // stay empty until the user changed the exchange.
    OnSelchangeExchange();
    connect(m_pExchange, &QComboBox::currentIndexChanged, this, &CSpdApplyDlg::OnSelchangeExchange);
    m_pStrategy->setCurrentIndex(0);
    m_pDirection->setCurrentIndex(0);
    m_pVolume->setText(QStringLiteral("1"));
}

void CSpdApplyDlg::OnSelchangeExchange() {
    const auto code = m_ExchangeCodes.find(m_pExchange->currentIndex());
    // Choosing the exchange already shown changes nothing, so the account and instruments picked
    // so far survive. The first call gets through because m_chShownExchange starts at 255.
    if (code == m_ExchangeCodes.end() || code->second == m_chShownExchange) return;
    m_chShownExchange = code->second;
    FillAccounts(m_pAccount, m_pSystemData, code->second);
    m_pInstrument1->clear();
    m_pInstrument2->clear();
    for (const std::string& id : m_Instruments[code->first]) {  // a set: ascending
        m_pInstrument1->addItem(FromGbk(id));
        m_pInstrument2->addItem(FromGbk(id));
    }
    // Both lists start on the same first instrument, so OnOK refuses the request until one of them
    // is changed.
    m_pInstrument1->setCurrentIndex(m_pInstrument1->count() > 0 ? 0 : -1);
    m_pInstrument2->setCurrentIndex(m_pInstrument2->count() > 0 ? 0 : -1);
}

void CSpdApplyDlg::OnOK() {
    // Text that is no number, or is too large for an int, gives 0 and is turned away with the
    // rest.
    const int volume = m_pVolume->text().toInt();
    if (volume <= 0) return;
    const auto code = m_ExchangeCodes.find(m_pExchange->currentIndex());
    if (code == m_ExchangeCodes.end()) return;
    const std::string leg1 = ToGbk(m_pInstrument1->currentText());
    const std::string leg2 = ToGbk(m_pInstrument2->currentText());
    if (leg1 == leg2) {
        ShowMessageBox(this, QStringLiteral("选择的两个合约不能相同！"));
        return;
    }
    const std::string account = ToGbk(m_pAccount->currentText());
    const char exchange[2] = {code->second, '\0'};
    // The client id depends on exchange and account together; without one the dialog stays open
    // and says nothing.
    const char* clientID = m_pSystemData->GetClientID(exchange, account.c_str());
    if (account.empty() || clientID[0] == '\0') return;

    CKTSpdApply apply;
    apply.ExchangID = code->second;
    // Drawn after all checks, so refused input uses up no order reference.
    m_pSystemData->GetNextOrderRef(apply.LocalOrderNo);
    CopyFixedString<16>(apply.TraderNo, m_pSystemData->UserID);
    CopyFixedString<8>(apply.MemberID, m_pSystemData->BrokerID);
    CopyFixedString<16>(apply.ClientID, clientID);
    CopyFixedString<80>(apply.Leg1ContractID, m_pSystemData->GetExchangeInstrumentID(leg1.c_str()));
    CopyFixedString<80>(apply.Leg2ContractID, m_pSystemData->GetExchangeInstrumentID(leg2.c_str()));
    // The codes follow the order in which the constructor filled the two lists: buy is '1' and
    // sell '3', straddle '7' and strangle '8'. Reordering the items would change what is sent.
    apply.BsFlag = m_pDirection->currentIndex() == 0 ? '1' : '3';
    apply.CmbType = m_pStrategy->currentIndex() == 0 ? '7' : '8';
    apply.Qty = volume;
    // The cast gives null when there is no interface or it is of another type; -1 then takes the
    // same path as a failed send.
    auto* trader = dynamic_cast<CTraderApi*>(m_pSystemData->m_TraderApi);
    const int result =
        trader != nullptr ? trader->ReqZCESpdApply(m_pSystemData->NextRequestID(), &apply) : -1;
    if (result != 0) ShowMessageBox(this, QStringLiteral("组合申请发送失败！"));
    // Reached after a failed send too, once the message is dismissed.
    accept();
}
