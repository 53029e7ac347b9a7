/*
 * Shows a position with its strike and last price, and sends an exercise application for the
 * volume entered. The constructor copies what it displays under the position lock and reads the
 * quote afterwards. OnOK reads the position again, checks side and volume, closes the dialog and
 * then sends, so a refusal leaves it open while a send error appears after it has closed.
 */
#include "trading/OptExecDlg.h"

#include <QFormLayout>
#include <QLineEdit>
#include <cstdio>
#include <mutex>

#include "core/FixedString.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"
#include "records/KTAPIStruct.h"
#include "trading/OptionDlgParts.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

// Six decimals: 3.5 becomes "3.500000". snprintf cuts a longer text to the buffer.
QString Fixed6(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6lf", value);
    return QString::fromLatin1(text);
}

}  // namespace

// The position is kept as a pointer and read again in OnOK, so the record must outlive the dialog.
// With a null position or store the fields stay empty and OnOK does nothing.
COptExecDlg::COptExecDlg(CSystemData* store, const CTqxInvestorPositionField* position,
                         double strike, QWidget* parent)
    : QDialog(parent), m_pSystemData(store), m_pPosition(position) {
    AssertOnUiThread("COptExecDlg");
    setWindowTitle(QStringLiteral("行权"));
    setModal(true);
    m_pInstrument = NewDialogEdit(this, "edit1047");
    m_pVolume = NewDialogEdit(this, "edit1048", true);
    m_pStrike = NewDialogEdit(this, "edit1049");
    m_pLast = NewDialogEdit(this, "edit1050");
    for (QLineEdit* shown : {m_pInstrument, m_pStrike, m_pLast}) shown->setReadOnly(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("合约："), m_pInstrument);
    form->addRow(QStringLiteral("数量："), m_pVolume);
    form->addRow(QStringLiteral("执行价："), m_pStrike);
    form->addRow(QStringLiteral("当前价："), m_pLast);
    LayOutWithOkCancel(this, form, [this] { OnOK(); });

    if (m_pPosition == nullptr || m_pSystemData == nullptr) return;
    int volume;
    // A local copy lets the text and the quote lookup below work without the position lock.
    char instrument[sizeof m_pPosition->InstrumentID];
    {
        std::lock_guard<std::recursive_mutex> lock(m_pSystemData->m_PositionLock);
        volume = m_pPosition->Position;
        CopyFixedString<sizeof instrument - 1>(instrument, m_pPosition->InstrumentID);
    }
    m_pInstrument->setText(FromGbk(instrument));
    m_pVolume->setText(QString::number(volume));
    m_pStrike->setText(Fixed6(strike));
    CTqxDepthMarketDataField quote;
    // Without a quote the last price stays blank; the application can still be sent.
    if (m_pSystemData->ReadDepthMarketData(instrument, quote))
        m_pLast->setText(Fixed6(quote.LastPrice));
}

void COptExecDlg::OnOK() {
    if (m_pPosition == nullptr || m_pSystemData == nullptr) return;
    CKTOrder order;
    int held;
    char direction;
    {
        std::lock_guard<std::recursive_mutex> lock(m_pSystemData->m_PositionLock);
        // The volume may have changed since the dialog opened, so the check uses this value and
        // not the one first shown.
        held = m_pPosition->Position;
        direction = m_pPosition->PosiDirection;
        order.ExchangID = m_pPosition->ExchangeID;
        CopyFixedString<13>(order.AccountID, m_pPosition->InvestorID);
        CopyFixedString<80>(order.ContractID, m_pPosition->InstrumentID);
    }
    // Only the holder of a long position has a right to exercise.
    if (direction != '2') {
        ShowMessageBox(this, QStringLiteral("空头持仓不能行权！"));
        return;
    }
    bool number = false;
    const int volume = m_pVolume->text().toInt(&number);
    // With 5 held, 1 to 5 pass; "0", "6" and "abc" are refused.
    if (!number || volume <= 0 || volume > held) {
        ShowMessageBox(this, QStringLiteral("行权数量必须大于0且不能超过持仓量%1！").arg(held));
        return;
    }
    accept();
    // Taken after the checks, so a refused entry uses up no order reference.
    m_pSystemData->GetNextOrderRef(order.LocalOrderNo);
    CopyFixedString<16>(order.TraderNo, m_pSystemData->UserID);
    CopyFixedString<8>(order.MemberID, m_pSystemData->BrokerID);
    order.BsFlag = '1';
    order.Qty = volume;
    auto* trader = dynamic_cast<CTraderApi*>(m_pSystemData->m_TraderApi);
    // The cast gives null when there is no trading object or it is of another type; the -1 then
    // takes the same message path as a failed send.
    const int result =
        trader != nullptr ? trader->ReqTraderOptExec(m_pSystemData->NextRequestID(), &order) : -1;
    if (result != 0)
        ShowMessageBox(this, QStringLiteral("行权申请发送失败！错误码：%1").arg(result));
}
