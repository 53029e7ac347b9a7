/*
 * Supplies the parts of a shared query dialog that are particular to combination legs. Send turns
 * the filter request into the API's query record, ShowDisplayIDs rewrites both contract codes of a
 * record in place, and FillRow writes one record across the columns. The base class holds the
 * records and calls these overrides.
 */
#include "trading/QryCombPositionDlg.h"

#include <array>

#include "core/FixedString.h"
#include "core/SystemData.h"
#include "ktapi/KTAPI.h"
#include "trading/CombQuerySend.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"

namespace {

constexpr std::array<TQueryColumn, 11> kColumns{{
    {"交易所", 89}, {"资金账号", 89}, {"交易编码", 89}, {"合约一", 90}, {"占用保证金（一）", 110},
    {"买卖（一）", 80}, {"持仓（一）", 100}, {"合约二", 90}, {"占用保证金（二）", 110},
    {"买卖（二）", 80}, {"持仓（二）", 100},
}};

}  // namespace

CQryCombPositionDlg::CQryCombPositionDlg(CQueryDialogSlot<CQryCombPositionService>& slot, CSystemData* store,
                                         QWidget* parent)
    : CCombQueryDlg(slot, store, "组合持仓查询", kColumns, parent) {
    // Called here and not from the base constructor, where a virtual call would not yet reach this
    // class's overrides; the destructor's Leave is the counterpart.
    Enter();
}

int CQryCombPositionDlg::Send(int requestID, const TRequest& request) {
    CKTCombPositionLegDetail query;
    query.ExchangID = request.Exchange;
    CopyFixedString<8>(query.MemberID, request.MemberID.c_str());
    CopyFixedString<16>(query.ClientID, request.ClientID.c_str());
    return SendUnderTraderLock([&](CKTAPI& api) { return api.ReqCombPositionLegDetail(requestID, &query); });
}

void CQryCombPositionDlg::ShowDisplayIDs(CKTCombPositionLegDetail& record) const {
    // The lookup reads the same field that the copy then overwrites, so the original code is gone
    // from the record afterwards.
    CopyFixedString<80>(record.ContractID1, m_pSystemData->GetDisplayInstrumentID(record.ContractID1));
    CopyFixedString<80>(record.ContractID2, m_pSystemData->GetDisplayInstrumentID(record.ContractID2));
}

void CQryCombPositionDlg::FillRow(int row, int index) {
    const CKTCombPositionLegDetail& r = *m_Rows[static_cast<std::size_t>(index)];
    CGridCtrl& grid = *Grid();
    grid.SetItemText(row, 0, ExchangeName(r.ExchangID));
    grid.SetItemTextGbk(row, 1, r.AccountID);
    grid.SetItemTextGbk(row, 2, r.ClientID);
    grid.SetItemTextGbk(row, 3, r.ContractID1);
    grid.SetItemText(row, 4, FixedText(r.UsedMargin1, 2));
    // A flag other than '1' is shown as the opposite side, with no text for an unknown value.
    grid.SetItemText(row, 5, SideText(r.BsFlag1 == '1'));
    grid.SetItemText(row, 6, IntText(r.Position1));
    grid.SetItemTextGbk(row, 7, r.ContractID2);
    grid.SetItemText(row, 8, FixedText(r.UsedMargin2, 2));
    grid.SetItemText(row, 9, SideText(r.BsFlag2 == '1'));
    grid.SetItemText(row, 10, IntText(r.Position2));
}
