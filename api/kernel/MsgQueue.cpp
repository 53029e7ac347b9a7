/*
 * Passes events between threads through a fixed ring: Post fills the slot at the write index, Take
 * reads the one at the read index, and RemoveHandler blanks targets between the two.
 */
#include "kernel/MsgQueue.h"

// One slot stays empty to tell full from empty, so a ring needs two slots to hold an event.
CMsgQueue::CMsgQueue(int slots) : m_Items(slots < 2 ? 2 : slots) {}

bool CMsgQueue::Post(CEventHandler* target, int event, int param, void* data) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    const int size = static_cast<int>(m_Items.size());
    const int next = (m_nWrite + 1) % size;
    if (next == m_nRead) return false;
    m_Items[m_nWrite] = TEventItem{target, event, param, data};
    m_nWrite = next;
    return true;
}

bool CMsgQueue::Take(TEventItem& item) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_nRead == m_nWrite) return false;
    item = m_Items[m_nRead];
    m_nRead = (m_nRead + 1) % static_cast<int>(m_Items.size());
    return true;
}

void CMsgQueue::RemoveHandler(CEventHandler* handler) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    const int size = static_cast<int>(m_Items.size());
    for (int i = m_nRead; i != m_nWrite; i = (i + 1) % size) {
        // The event stays queued, so Take still returns it, with a null target.
        if (m_Items[i].target == handler) m_Items[i].target = nullptr;
    }
}
