/*
 * Sends a request for quote on an option picked by exchange, contract and account. The choices
 * cascade: the exchange box fills the instrument box from the store's option chains, and the
 * instrument's exchange decides the accounts offered. The constructor runs this cascade by hand,
 * optionally preselects an option, and connects the change signals last. OnOK looks the instrument
 * up again from the text in the box and fills the request from that record.
 */
#include "trading/OptRFQDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <map>

#include "core/FixedString.h"
#include "core/SystemData.h"
#include "records/KTAPIStruct.h"
#include "trading/OptionDlgParts.h"
#include "ui/GbkText.h"
#include "ui/UiThread.h"

// The exchange list is copied, so the caller's may go away; a null one is replaced by a list built
// from the store.
COptRFQDlg::COptRFQDlg(CSystemData* store, const TRFQExchangeList* exchanges,
                       const std::string& optionID, int exchangeIndex, QWidget* parent)
    : QDialog(parent),
      m_pSystemData(store),
      m_Exchanges(exchanges != nullptr ? *exchanges : ExchangesFromOptionIndex(store)) {
    AssertOnUiThread("COptRFQDlg");
    setWindowTitle(QStringLiteral("期权询价"));
    setModal(true);
    m_pExchange = NewDialogCombo(this, "combo1070", false);
    m_pInstrument = NewDialogCombo(this, "combo1046", true);
    m_pAccount = NewDialogCombo(this, "combo1197", true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("交易所："), m_pExchange);
    form->addRow(QStringLiteral("合约代码："), m_pInstrument);
    form->addRow(QStringLiteral("资金账号："), m_pAccount);
    LayOutWithOkCancel(this, form, [this] { OnOK(); });

    m_pExchange->addItem(QStringLiteral("全部"));
    for (const TRFQExchange& e : m_Exchanges) m_pExchange->addItem(e.Name);
    // exchangeIndex counts the box's items, with "全部" as 0: three exchanges allow 0 to 3. Without
    // an option id or with an index out of range, the preselection is dropped.
    const bool given =
        !optionID.empty() && exchangeIndex >= 0 && exchangeIndex < m_pExchange->count();
    m_pExchange->setCurrentIndex(given ? exchangeIndex : 0);
    // Called directly because the signals are not connected yet; it fills both the instruments and
    // their accounts.
    OnSelchangeExchange();
    if (given) {
        // The option itself, never another one whose id merely begins with it.
        const int found = m_pInstrument->findText(FromGbk(optionID), Qt::MatchExactly);
        // An option not in the list leaves the first one selected.
        if (found >= 0) m_pInstrument->setCurrentIndex(found);
        OnSelchangeInstrument();
    }
    // Connected last, so the index changes made above do not run the handlers a second time.
    connect(m_pExchange, &QComboBox::currentIndexChanged, this, &COptRFQDlg::OnSelchangeExchange);
    connect(m_pInstrument, &QComboBox::currentIndexChanged, this,
            &COptRFQDlg::OnSelchangeInstrument);
}

// Groups underlyings by the first character of the exchange code. One option is enough to place an
// underlying, so the scan of its strikes stops at the first that has one; an underlying without
// options is left out.
TRFQExchangeList COptRFQDlg::ExchangesFromOptionIndex(CSystemData* store) {
    TRFQExchangeList list;
    if (store == nullptr) return list;
    std::map<char, std::vector<std::string>> byExchange;
    store->ReadOptionChains([&byExchange](const CSystemData::OptionChainMap& chains) {
        for (const auto& [underlying, strikes] : chains) {
            for (const auto& [strike, options] : strikes) {
                // A strike may hold one side of the pair alone, so the second is tried when the
                // first is null.
                const CTqxInstrumentField* option = options.first ? options.first : options.second;
                if (option == nullptr) continue;
                byExchange[option->ExchangeID[0]].push_back(underlying);
                break;
            }
        }
    });
    for (auto& [code, underlyings] : byExchange) {
        const char text[2] = {code, '\0'};
        list.push_back({FromGbk(store->GetExchangeName(text)), std::move(underlyings)});
    }
    return list;
}

// Rebuilds the instrument list. Index 0 takes all chains, index 2 takes m_Exchanges[1], and -1 or
// a null store gives an empty list.
void COptRFQDlg::OnSelchangeExchange() {
    const int index = m_pExchange->currentIndex();
    QStringList ids;
    if (m_pSystemData != nullptr && index >= 0) {
        m_pSystemData->ReadOptionChains([&](const CSystemData::OptionChainMap& chains) {
            if (index == 0) {
                for (const auto& [underlying, strikes] : chains) AppendStrikeOptions(ids, strikes);
                return;
            }
            if (static_cast<std::size_t>(index) > m_Exchanges.size()) return;
            for (const std::string& underlying : m_Exchanges[index - 1].Underlyings) {
                // The chains may have changed since the exchange list was made, so an underlying
                // no longer there is skipped.
                const auto found = chains.find(underlying);
                if (found != chains.end()) AppendStrikeOptions(ids, found->second);
            }
        });
    }
    // Clearing and refilling would otherwise fire the change handler with half-built contents; it
    // is called once at the end instead.
    const QSignalBlocker quiet(m_pInstrument);
    m_pInstrument->clear();
    m_pInstrument->addItems(ids);
    m_pInstrument->setCurrentIndex(m_pInstrument->count() > 0 ? 0 : -1);
    OnSelchangeInstrument();
}

void COptRFQDlg::OnSelchangeInstrument() {
    const std::string id = ToGbk(m_pInstrument->currentText());
    const CTqxInstrumentField* instrument =
        id.empty() || m_pSystemData == nullptr ? nullptr : m_pSystemData->GetInstrument(id.c_str());
    // Text that names no known instrument leaves the account box as it was.
    if (instrument == nullptr) return;
    FillAccounts(m_pAccount, m_pSystemData, instrument->ExchangeID[0]);
}

void COptRFQDlg::OnOK() {
    const std::string id = ToGbk(m_pInstrument->currentText());
    const CTqxInstrumentField* instrument =
        id.empty() || m_pSystemData == nullptr ? nullptr : m_pSystemData->GetInstrument(id.c_str());
    // An unknown contract returns before accept, so the dialog stays open.
    if (instrument == nullptr) return;
    accept();
    CKTRFQ rfq;
    rfq.ExchangID = instrument->ExchangeID[0];
    CopyFixedString<80>(rfq.ContractID, id.c_str());
    // The exchange is a single character in the record, while the client lookup takes a terminated
    // string.
    const char code[2] = {rfq.ExchangID, '\0'};
    const std::string account = ToGbk(m_pAccount->currentText());
    CopyFixedString<16>(rfq.ClientID, m_pSystemData->GetClientID(code, account.c_str()));
    m_pSystemData->ReqInsertRFQ(&rfq);
}
