#pragma once

#include <mutex>
#include <vector>

class CEventHandler;

// One queued event.
struct TEventItem {
    CEventHandler* target;
    int event;
    int param;
    void* data;
};

// A ring of events under one mutex; any thread may post. With N slots it holds at
// most N - 1 events (full when the write index is one behind the read index).
class CMsgQueue {
  public:
    explicit CMsgQueue(int slots);
    CMsgQueue(const CMsgQueue&) = delete;
    CMsgQueue& operator=(const CMsgQueue&) = delete;

    // False when the ring is full.
    bool Post(CEventHandler* target, int event, int param, void* data);
    // False when the ring is empty.
    bool Take(TEventItem& item);
    // Clears the target of every queued event for the handler.
    void RemoveHandler(CEventHandler* handler);

  private:
    std::mutex m_Mutex;
    std::vector<TEventItem> m_Items;
    int m_nRead = 0;
    int m_nWrite = 0;
};
