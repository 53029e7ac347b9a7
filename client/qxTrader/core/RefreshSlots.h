#pragma once
// Five refresh slots of one value each, set by any thread and taken all at once by one
// consumer thread. A slot set twice before a take delivers only its last value.

#include <boost/noncopyable.hpp>
#include <condition_variable>
#include <mutex>

struct TRefreshSlot {
    int Set{};  // 1 when set since the last take
    int Value{};
};

class CRefreshSlots : private boost::noncopyable {
  public:
    static constexpr int SlotCount = 5;

    // Any thread. Slot k := {1, value}; false for a slot number outside 0..4.
    bool SetSlot(int k, int value);

    // Any thread. Wakes the consumer without setting a slot, so that it can see its owner's
    // running flag; its take then yields five empty slots.
    void Wake();

    // Consumer thread only. Waits until a slot was set (or Wake was called), copies the five
    // slots to dest and clears them.
    void TakeAll(TRefreshSlot (&dest)[SlotCount]);

    // Any thread. True while the consumer waits inside TakeAll (tests and diagnostics).
    bool IsConsumerWaiting();

  private:
    void MarkDirty();

    std::mutex m_Lock;  // guards m_Dirty, m_Waiting and m_Slots
    bool m_Waiting = false;
    std::condition_variable m_DirtySet;
    bool m_Dirty = false;
    TRefreshSlot m_Slots[SlotCount]{};
};
