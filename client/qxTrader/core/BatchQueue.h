#pragma once
// Double-buffered hand-over of {record, kind} pairs from any number of producers to one
// consumer thread: the consumer takes the whole filled buffer at once and works through it
// outside the lock while producers fill the other one.

#include <boost/noncopyable.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

class CBatchQueue : private boost::noncopyable {
  public:
    using Item = std::pair<void*, int>;  // {record, kind}
    using Batch = std::deque<Item>;

    CBatchQueue();

    // Any thread. Wakes the consumer when the current buffer receives its first pair.
    void Push(void* record, int kind);

    // Consumer thread only. Waits until a pair is there, then returns the filled buffer; it
    // stays untouched until the next TakeAll, so the caller must be done with it by then.
    Batch& TakeAll();

    // Any thread. True while the consumer waits inside TakeAll (tests and diagnostics).
    bool IsConsumerWaiting();

  private:
    Batch m_First;
    Batch m_Second;
    Batch* m_Current;
    std::mutex m_Lock;  // guards both buffers, m_Current and m_Waiting
    bool m_Waiting = false;
    std::condition_variable m_Filled;
};
