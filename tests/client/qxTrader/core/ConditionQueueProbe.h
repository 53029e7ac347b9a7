#pragma once
// Waiting for the condition-order engine: a probe pushed on the store's condition queue is seen
// once the engine has handled every item queued before it.

#include <atomic>

#include "core/SystemData.h"

namespace coretest {

// Counts the probes that passed the condition queue; register it on the queue as a handler.
class CQueueProbe : public CSystemData::TradeHandler {
  public:
    int OnTradeData(TTradeData* item) override {
        if (item->Type == 0 && item->Record == this) ++m_nSeen;
        return 0;
    }
    std::atomic<int> m_nSeen{0};
};

}  // namespace coretest
