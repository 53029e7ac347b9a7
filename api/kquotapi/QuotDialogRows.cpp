#include "kernel/FTCPTids.h"
#include "kquotapi/QuotInterface.h"
#include "kquotapi/QuotStreams.h"

namespace {

// The answers of the dialog stream, by tid. The subscription answers hand
// the request record before the message.
constexpr TDispatchRow<CQuotInterface> kDialogRows[] = {
    ListRow<CFldTraderLoginRsp, &CQuotInterface::onRspTraderLogin>(TID_RspTraderLogin),
    SingleRow<CFldTraderLogoutRsp, &CQuotInterface::onRspTraderLogout>(TID_RspTraderLogout),
    SingleRow<CFldTraderPwdUpdReq, &CQuotInterface::onRspTraderPwdUpd>(TID_RspTraderPwdUpd),
    SingleRow<CFldMBLQuotReq, &CQuotInterface::onRspSubQuot>(TID_RspSubQuot),
    ListRow<CFldMBLQuotReq, &CQuotInterface::onRspUnSubQuot>(TID_RspUnSubQuot),
};
static_assert(IsSortedByTid(kDialogRows));

}  // namespace

constinit const TDispatchTable<CQuotInterface> TQuotDialogRows::kRows = kDialogRows;
