#pragma once

#include <mutex>

// The one lock of the quote library around its quote callbacks (onQuot,
// onDeferDeliveryQuot, OnQuotIncrement, OnRtnExpressConnect), shared by every
// quote object of the process, so that a host never sees two of them at once.
// Recursive, so that a host may call back into the library from a callback.
std::recursive_mutex& GetQuotCallbackLock();
