#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "kernel/FTCPPackage.h"

// One frame on its way to a stream socket: its sender builds it in place (FTCP
// package, headers, FMP frame) and publishes it; the writer writes it and frees
// the slot for the sender of a later place.
class alignas(64) CSendSlot {
  public:
    // Body room of a slot's package: one maximal frame, as a handler's send package.
    static constexpr int kBodySize = 4227;

    CSendSlot() { m_Package.AllocBuffer(kBodySize); }
    CSendSlot(const CSendSlot&) = delete;
    CSendSlot& operator=(const CSendSlot&) = delete;

    CFTCPPackage& Package() { return m_Package; }
    // The stream number that came with the slot's place in the send order.
    int Number() const { return static_cast<int>(m_nNumber); }
    // The slot's place in the send order.
    std::uint32_t Ticket() const { return m_nTicket; }

  private:
    friend class CSendQueue;

    // A ticket: free for its sender; the ticket + 1: published.
    std::atomic<std::uint32_t> m_nState{0};
    // Set by the sender that claimed the slot.
    std::uint32_t m_nTicket = 0;
    std::uint32_t m_nNumber = 0;
    CFTCPPackage m_Package;
};

// The frames of one connection in the order they go onto the wire: a ring of
// slots taken by ticket. Senders on any thread take their places without a
// lock (one atomic step gives the place and, for numbered frames, the stream
// number, so the numbers run in wire order) and build their frames at the
// same time; one writer at a time reads them in ticket order.
//
// Every slot taken must be published, whatever happens to its request: the
// frames behind it wait for it.
class CSendQueue {
  public:
    static constexpr int kSlots = 64;
    static_assert((kSlots & (kSlots - 1)) == 0, "tickets wrap: a power of two");

    // What a place does to the stream number: takes none, takes the next one,
    // or starts the numbering again at 1.
    enum class ENumber { None, Next, Restart };

    // firstTicket: where the tickets start (tests start near the wrap).
    explicit CSendQueue(std::uint32_t firstTicket = 0);
    CSendQueue(const CSendQueue&) = delete;
    CSendQueue& operator=(const CSendQueue&) = delete;

    // A place in the send order: its ticket and the stream number it took.
    struct TPlace {
        std::uint32_t ticket;
        std::uint32_t number;
    };

    // Any thread: the next place.
    TPlace Take(ENumber number);
    // Any thread: the place's slot no longer holds the frame of the round before.
    bool IsFree(TPlace place) const {
        return SlotOf(place.ticket).m_nState.load(std::memory_order_acquire) == place.ticket;
    }
    // The sender of a free place: its slot, to build the frame in.
    CSendSlot* Claim(TPlace place) {
        CSendSlot& slot = SlotOf(place.ticket);
        slot.m_nTicket = place.ticket;
        slot.m_nNumber = place.number;
        return &slot;
    }
    // The sender of the slot: its frame is complete.
    void Publish(CSendSlot* slot) { slot->m_nState.store(slot->m_nTicket + 1); }
    // Any thread: the next numbered place takes 1 again.
    void RestartNumbers();

    // The writer only: the published slot `index` places behind the next one
    // to write, or null when that place is not published yet.
    CSendSlot* Peek(int index) const;
    // The writer only: the next `count` places are written; their slots are
    // free for the round after.
    void Pop(int count);
    // The writer only: the next place to write.
    std::uint32_t Head() const { return m_nHead.load(std::memory_order_relaxed); }
    // Any thread: the next place to write is published.
    bool HasPublished() const;

  private:
    CSendSlot& SlotOf(std::uint32_t ticket) const { return m_Slots[ticket & (kSlots - 1)]; }

    // Stream number (high half) and next ticket (low half), taken together.
    alignas(64) std::atomic<std::uint64_t> m_nNext;
    // The next ticket to write; the writer moves it.
    alignas(64) std::atomic<std::uint32_t> m_nHead;
    std::unique_ptr<CSendSlot[]> m_Slots;
};
