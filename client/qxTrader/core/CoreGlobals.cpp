/*
 * Defines the core's shared objects: the pointers start null and the counters at 0, so code that
 * runs before CCoreOwner has set its pointers finds them null.
 */
#include "core/CoreGlobals.h"

#include "core/ConditionOrder.h"
#include "core/MainFrameService.h"

void* g_pZmqContext = nullptr;
CSystemData* g_pSystemData = nullptr;
CTradeApiWrapper* g_pTradeApi = nullptr;
CQuoteApiWrapper* g_pQuoteApi = nullptr;
std::recursive_mutex g_OrderMutex;
std::recursive_mutex g_RFQMutex;
std::recursive_mutex g_RFQOrderMutex;
std::atomic<CMainFrameService*> g_pMainFrame{nullptr};
std::atomic<int> g_nMarginQueryRequestID{0};
std::atomic<std::uint32_t> g_nNextConditionOrderID{0};
std::atomic<std::uint32_t> g_nNextStopProfitOrderID{0};
