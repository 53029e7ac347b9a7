#include "kernel/FTCPTids.h"
#include "kquotapi/QuotInterface.h"
#include "kquotapi/QuotStreams.h"

namespace {

// The subscription answers hand the request record before the message: the
// rows pass them in that order.
#include "kquotapi/QuotRows.inc"

static_assert(IsSortedByTid(kDialogRows));
static_assert(IsSortedByTid(kMarketRows));

}  // namespace

constinit const TDispatchTable<CQuotInterface> TQuotDialogRows::kRows = kDialogRows;
constinit const TDispatchTable<CQuotInterface> TQuotMarketRows::kRows = kMarketRows;
