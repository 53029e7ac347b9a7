/*
 * Supplies the parts of a shared query dialog that are particular to combination applications.
 * Send fills the API's query record from the filter request, ShowDisplayIDs replaces both leg
 * codes in a record, and FillRow writes one record to the grid, looking up the account through the
 * store.
 */
#include "trading/QrySpdApplyDlg.h"

#include <array>

#include "core/FixedString.h"
#include "core/SystemData.h"
#include "ktapi/KTAPI.h"
#include "trading/CombQuerySend.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"

namespace {

constexpr std::array<TQueryColumn, 9> kColumns{{
    {"交易所", 79}, {"申请日期", 79}, {"交易员", 79}, {"资金账号", 79}, {"合约一", 90},
    {"合约二", 90}, {"买卖", 66}, {"数量", 66}, {"时间戳", 90},
}};

}  // namespace

CQrySpdApplyDlg::CQrySpdApplyDlg(CQueryDialogSlot<CQrySpdApplyService>& slot, CSystemData* store,
                                 QWidget* parent)
    : CCombQueryDlg(slot, store, "组合查询", kColumns, parent) {
    // Started from this constructor because virtual calls made by the base constructor would not
    // reach the overrides below.
    Enter();
}

int CQrySpdApplyDlg::Send(int requestID, const TRequest& request) {
    CKTQryReqSpdApply query;
    query.ExchangID = request.Exchange;
    CopyFixedString<8>(query.MemberID, request.MemberID.c_str());
    CopyFixedString<16>(query.ClientID, request.ClientID.c_str());
    // This query also filters by trader number, besides exchange, member and client.
    CopyFixedString<16>(query.TraderNo, request.TraderNo.c_str());
    return SendUnderTraderLock([&](CKTAPI& api) { return api.ReqQryZCESpdApply(requestID, &query); });
}

void CQrySpdApplyDlg::ShowDisplayIDs(CKTQryRspSpdApply& record) const {
    CopyFixedString<80>(record.Leg1ContractID, m_pSystemData->GetDisplayInstrumentID(record.Leg1ContractID));
    CopyFixedString<80>(record.Leg2ContractID, m_pSystemData->GetDisplayInstrumentID(record.Leg2ContractID));
}

void CQrySpdApplyDlg::FillRow(int row, int index) {
    const CKTQryRspSpdApply& r = *m_Rows[static_cast<std::size_t>(index)];
    CGridCtrl& grid = *Grid();
    // The record has the exchange as a single character, while the account lookup takes a string,
    // so a terminated one is built here.
    const char exchange[2] = {r.ExchangID, '\0'};
    grid.SetItemText(row, 0, ExchangeName(r.ExchangID));
    grid.SetItemTextGbk(row, 1, r.ApplyDate);
    grid.SetItemTextGbk(row, 2, r.TraderNo);
    // The account shown is derived from exchange and trading code together, not read from the
    // reply.
    grid.SetItemTextGbk(row, 3, m_pSystemData->GetAccountIDByClientID(exchange, r.ClientID));
    grid.SetItemTextGbk(row, 4, r.Leg1ContractID);
    grid.SetItemTextGbk(row, 5, r.Leg2ContractID);
    // Anything but '1' is shown as the other side.
    grid.SetItemText(row, 6, SideText(r.BsFlag == '1'));
    grid.SetItemText(row, 7, IntText(r.Qty));
    grid.SetItemTextGbk(row, 8, r.TimeStamp);
}
