#include "kernel/MsgQueue.h"

CMsgQueue::CMsgQueue(int slots) : m_items(slots < 2 ? 2 : slots) {}

bool CMsgQueue::Post(CEventHandler* target, int event, int param, void* data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int size = static_cast<int>(m_items.size());
    const int next = (m_write + 1) % size;
    if (next == m_read) return false;
    m_items[m_write] = TEventItem{target, event, param, data};
    m_write = next;
    return true;
}

bool CMsgQueue::Take(TEventItem& item) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_read == m_write) return false;
    item = m_items[m_read];
    m_read = (m_read + 1) % static_cast<int>(m_items.size());
    return true;
}

void CMsgQueue::RemoveHandler(CEventHandler* handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int size = static_cast<int>(m_items.size());
    for (int i = m_read; i != m_write; i = (i + 1) % size) {
        if (m_items[i].target == handler) m_items[i].target = nullptr;
    }
}
