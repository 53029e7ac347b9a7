#pragma once
// The process-wide objects of the trading core. CCoreOwner makes and frees them in a safe
// order; everything else only uses them.

#include <mutex>

class CSystemData;
class CTradeApiWrapper;
class CQuoteApiWrapper;

// The process's one ZeroMQ context: the store's publisher and every subscriber are made on it.
// Set before the first store or consumer exists and kept until all of them are gone.
extern void* g_pZmqContext;

extern CSystemData* g_pSystemData;
extern CTradeApiWrapper* g_pTradeApi;
extern CQuoteApiWrapper* g_pQuoteApi;

// Lock order: g_OrderMutex, then at most one of the store's table locks, then a wrapper's
// request lock; never the other way round and never two table locks at once. The three are
// recursive, so code that holds one may call store operations that take it again. The store's
// condition-order and stop-profit locks come before g_OrderMutex: their orders are sent with
// the lock held.
extern std::recursive_mutex g_OrderMutex;
extern std::recursive_mutex g_RFQMutex;
extern std::recursive_mutex g_RFQOrderMutex;
