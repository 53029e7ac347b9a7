/*
 * A set or a wake raises one dirty flag under the mutex, and the take waits for that flag, then
 * copies and clears the slots under the same mutex, so a value lands in this take or the next one.
 */
#include "core/RefreshSlots.h"

#include <algorithm>
#include <iterator>

bool CRefreshSlots::SetSlot(int k, int value) {
    if (k < 0 || k >= SlotCount) return false;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Slots[k] = TRefreshSlot{1, value};
    MarkDirty();
    return true;
}

void CRefreshSlots::Wake() {
    std::lock_guard<std::mutex> lock(m_Lock);
    MarkDirty();
}

void CRefreshSlots::MarkDirty() {
    // The flag stays up until the next take, so one notification is enough.
    if (!m_Dirty) {
        m_Dirty = true;
        m_DirtySet.notify_one();
    }
}

void CRefreshSlots::TakeAll(TRefreshSlot (&dest)[SlotCount]) {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Waiting = true;
    m_DirtySet.wait(lock, [this] { return m_Dirty; });
    m_Waiting = false;
    m_Dirty = false;
    std::copy(std::begin(m_Slots), std::end(m_Slots), std::begin(dest));
    std::fill(std::begin(m_Slots), std::end(m_Slots), TRefreshSlot{});
}

bool CRefreshSlots::IsConsumerWaiting() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Waiting;
}
