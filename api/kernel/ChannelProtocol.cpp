#include "kernel/ChannelProtocol.h"

#include <cstdint>
#include <cstring>
#include <thread>

#include "kernel/Channel.h"
#include "kernel/ChannelPackage.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/Reactor.h"

namespace {

// A full queue is waited out by spinning this often, then by yielding.
constexpr int kFullSpins = 64;

}  // namespace

CChannelProtocol::CChannelProtocol(CReactor* reactor, CChannel* channel, int readSize)
    : CProtocol(reactor, nullptr, 0, 0, new CChannelPackage(0)),
      m_pChannel(channel),
      m_pReadPackage(new CChannelPackage(readSize)),
      m_Cache(kCacheBlockSize) {
    if (!m_pChannel->IsDatagram()) m_Queue = std::make_unique<CSendQueue>();
}

CChannelProtocol::~CChannelProtocol() { m_pReadPackage->Release(); }

void CChannelProtocol::GetSockets(int& readSocket, int& writeSocket) {
    readSocket = m_pChannel->GetSocket();
    const bool write = m_bCached.load() || m_bLeftToReactor.load();
    writeSocket = write ? readSocket : kInvalidSocket;
}

int CChannelProtocol::HandleRead() {
    const int r = m_pReadPackage->ReadFrom(m_pChannel);
    if (r < 0) {
        PostToControl(r);
        return -1;
    }
    return Dispatch(m_pReadPackage);
}

int CChannelProtocol::HandleWrite() {
    m_bLeftToReactor.store(false);
    Flush();
    return 0;
}

int CChannelProtocol::Send(CPackage* package) {
    const char* data = package->Address();
    const int n = package->Length();
    if (m_pChannel->IsDatagram()) return m_pChannel->Write(n, data) == n ? 0 : -1;
    if (n <= 0) return 0;
    // A dead channel takes nothing: queueing would report a loss as success.
    if (!m_pChannel->IsConnected()) {
        Fail(EVT_WriteError);
        return -1;
    }
    CSendSlot* slot = Reserve(CSendQueue::ENumber::None);
    CFTCPPackage& frame = slot->Package();
    frame.PreparePackage(0, 0, 0, 'S');
    // Nothing in a stack makes more than one frame; the slot goes on empty.
    char* at = frame.Append(n);
    if (at == nullptr) {
        Publish(slot);
        return -1;
    }
    std::memcpy(at, data, static_cast<size_t>(n));
    return Publish(slot);
}

CSendSlot* CChannelProtocol::Reserve(CSendQueue::ENumber number) {
    const CSendQueue::TPlace place = m_Queue->Take(number);
    // The queue is full: its oldest frame is not written yet, or not yet
    // finished by its sender. Writing here, when nobody else does, makes room.
    for (int spins = 0; !m_Queue->IsFree(place); ++spins) {
        Flush();
        if (spins >= kFullSpins) std::this_thread::yield();
    }
    return m_Queue->Claim(place);
}

int CChannelProtocol::Publish(CSendSlot* slot) {
    // Once published, the slot may be written and taken again at once.
    const std::uint32_t ticket = slot->Ticket();
    m_Queue->Publish(slot);
    if (!m_pChannel->IsConnected()) {
        Fail(EVT_WriteError);
        Flush();
        return -1;
    }
    return WriteOut(&ticket);
}

int CChannelProtocol::Flush() { return m_Queue ? WriteOut(nullptr) : 0; }

int CChannelProtocol::WriteOut(const std::uint32_t* own) {
    int rc = 0;
    // The writing is given back before the queue is looked at again: a frame
    // published meanwhile by a sender that found the writing taken is then
    // either seen here, or its sender finds the writing free.
    while (!m_bWriting.load() && !m_bWriting.exchange(true)) {
        std::uint32_t failedFrom = 0;
        // Only a failure that reached the caller's own frame is its failure.
        if (WriteHeld(failedFrom) < 0 &&
            (own == nullptr || static_cast<std::int32_t>(*own - failedFrom) >= 0))
            rc = -1;
        m_bWriting.store(false);
        if (m_bLeftToReactor.load() || !m_Queue->HasPublished()) break;
    }
    return rc;
}

int CChannelProtocol::WriteHeld(std::uint32_t& failedFrom) {
    for (int writes = 0;;) {
        if (!m_Cache.IsEmpty()) {
            if (FlushCache() < 0) {
                failedFrom = m_Queue->Head();
                DropQueued();
                return -1;
            }
            // Older bytes go first: the frames wait behind them.
            if (!m_Cache.IsEmpty()) {
                CacheQueued();
                return 0;
            }
        }
        const int count = Gather();
        if (count == 0) return 0;
        failedFrom = m_Queue->Head();
        if (!m_pChannel->IsConnected()) {
            m_Queue->Pop(count);
            return -1;
        }
        const std::uint32_t looks = m_pReactor != nullptr ? m_pReactor->Looks() : 0;
        const int written = m_pChannel->WriteV(m_Pieces, count);
        if (written < 0) {
            m_Queue->Pop(count);
            Fail(EVT_WriteError);
            return -1;
        }
        int whole = 0;
        size_t left = static_cast<size_t>(written);
        while (whole < count && left >= m_Pieces[whole].iov_len) left -= m_Pieces[whole++].iov_len;
        if (whole < count) {
            // The socket is full: the rest waits in the cache for the reactor.
            for (int i = whole; i < count; ++i) {
                const size_t skip = i == whole ? left : 0;
                m_Cache.Append(static_cast<const char*>(m_Pieces[i].iov_base) + skip,
                               static_cast<int>(m_Pieces[i].iov_len - skip));
            }
            m_Queue->Pop(count);
            SetCached(true);
            return 0;
        }
        m_Queue->Pop(count);
        if (++writes >= kWritesPerTurn) {
            if (!m_Queue->HasPublished()) return 0;
            // A sleeping reactor is woken for what is left and soon runs; a
            // busy-polling one that did not look during that write is off its
            // core, and nothing hurries its return: the frames are written here.
            if (writes < kWritesPerTurnUnseen && ReactorStoodStill(looks)) continue;
            m_bLeftToReactor.store(true);
            if (m_pReactor != nullptr) m_pReactor->Wake();
            return 0;
        }
    }
}

bool CChannelProtocol::ReactorStoodStill(std::uint32_t looks) const {
    return m_pReactor != nullptr && m_pReactor->IsNoWait() && m_pReactor->Looks() == looks &&
           !m_pReactor->IsCurrentThread();
}

int CChannelProtocol::FlushCache() {
    while (!m_Cache.IsEmpty()) {
        int count = 0;
        const char* data = m_Cache.Peek(kFlushChunk, count);
        const int written = m_pChannel->Write(count, data);
        if (written < 0) {
            // The bytes the socket refused before stay where they were.
            Fail(EVT_WriteError);
            return -1;
        }
        m_Cache.Consume(written);
        m_nCachedBytes.store(m_Cache.GetSize());
        if (written < count) return 0;
    }
    SetCached(false);
    return 0;
}

void CChannelProtocol::CacheQueued() {
    for (int count = Gather(); count > 0; count = Gather()) {
        for (int i = 0; i < count; ++i)
            m_Cache.Append(static_cast<const char*>(m_Pieces[i].iov_base),
                           static_cast<int>(m_Pieces[i].iov_len));
        m_Queue->Pop(count);
    }
    SetCached(true);
}

void CChannelProtocol::DropQueued() {
    for (int count = Gather(); count > 0; count = Gather()) m_Queue->Pop(count);
}

int CChannelProtocol::Gather() {
    int count = 0;
    for (; count < CSendQueue::kSlots; ++count) {
        CSendSlot* slot = m_Queue->Peek(count);
        if (slot == nullptr) break;
        CFTCPPackage& frame = slot->Package();
        m_Pieces[count].iov_base = frame.Address();
        m_Pieces[count].iov_len = static_cast<size_t>(frame.Length());
    }
    return count;
}

void CChannelProtocol::SetCached(bool cached) {
    m_nCachedBytes.store(m_Cache.GetSize());
    if (m_bCached.exchange(cached) == cached || !cached) return;
    // The reactor watches the socket for writing from its next pass on.
    if (m_pReactor != nullptr) m_pReactor->Wake();
}

void CChannelProtocol::Fail(int event) {
    if (m_pReactor != nullptr && m_pReactor->IsCurrentThread()) {
        m_pChannel->Disconnect();
    } else {
        m_pChannel->StopIO();
    }
    PostToControl(event);
}
