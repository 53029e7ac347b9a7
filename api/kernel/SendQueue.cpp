/*
 * Senders reserve places by advancing one packed word, and the writer drains the ring in ticket
 * order. Each slot's state passes from ticket t (free) to t + 1 (published) to t + 64 (free for
 * the next round), so neither side needs a lock.
 */
#include "kernel/SendQueue.h"

namespace {

constexpr std::uint64_t kTicketMask = 0xFFFFFFFFu;

}  // namespace

CSendQueue::CSendQueue(std::uint32_t firstTicket)
    : m_nNext(firstTicket), m_nHead(firstTicket), m_Slots(new CSendSlot[kSlots]) {
    for (std::uint32_t i = 0; i < kSlots; ++i) {
        // Starting at ticket 70, slot 6 gets state 70, so the first round finds its slots free.
        const std::uint32_t ticket = firstTicket + i;
        SlotOf(ticket).m_nState.store(ticket, std::memory_order_relaxed);
    }
}

CSendQueue::TPlace CSendQueue::Take(ENumber number) {
    // A compare-and-swap rather than an add: the ticket wraps within its half
    // and must not carry into the number.
    std::uint64_t old = m_nNext.load(std::memory_order_relaxed);
    std::uint32_t ticket;
    std::uint32_t next;
    for (;;) {
        ticket = static_cast<std::uint32_t>(old & kTicketMask);
        next = static_cast<std::uint32_t>(old >> 32);
        if (number == ENumber::Next) ++next;
        if (number == ENumber::Restart) next = 1;
        // The sum wraps in 32 bits before widening: ticket 0xFFFFFFFF is followed by 0, with the
        // number intact.
        const std::uint64_t taken = static_cast<std::uint64_t>(next) << 32 | (ticket + 1u);
        if (m_nNext.compare_exchange_weak(old, taken, std::memory_order_acq_rel,
                                          std::memory_order_relaxed))
            break;
    }
    return TPlace{ticket, next};
}

void CSendQueue::RestartNumbers() {
    std::uint64_t old = m_nNext.load(std::memory_order_relaxed);
    // A failed exchange reloads old, so tickets taken meanwhile are kept.
    while (!m_nNext.compare_exchange_weak(old, old & kTicketMask, std::memory_order_acq_rel,
                                          std::memory_order_relaxed)) {
    }
}

CSendSlot* CSendQueue::Peek(int index) const {
    const std::uint32_t ticket =
        m_nHead.load(std::memory_order_relaxed) + static_cast<std::uint32_t>(index);
    CSendSlot& slot = SlotOf(ticket);
    // Acquire pairs with the store in Publish, making the finished frame visible here.
    return slot.m_nState.load(std::memory_order_acquire) == ticket + 1 ? &slot : nullptr;
}

void CSendQueue::Pop(int count) {
    std::uint32_t head = m_nHead.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i, ++head)
        SlotOf(head).m_nState.store(head + kSlots, std::memory_order_release);
    // Moves only after the slots are released; senders check slot states, not the head.
    m_nHead.store(head, std::memory_order_relaxed);
}

bool CSendQueue::HasPublished() const {
    // Another thread may pop between the two loads, so the answer is only a snapshot.
    const std::uint32_t head = m_nHead.load();
    return SlotOf(head).m_nState.load() == head + 1;
}
