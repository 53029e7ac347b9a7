#pragma once

#include <sys/uio.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "kernel/CacheList.h"
#include "kernel/Protocol.h"
#include "kernel/SendQueue.h"

class CChannel;
class CChannelPackage;

// The bottom layer of a stack: reads from and writes to a channel. What a stream
// socket does not take at once waits in the send cache until it is writable again;
// the reactor then watches the socket for writing.
//
// Sending on a stream channel: a sender on any thread takes the next place of
// the send queue, builds its frame in the place's slot and publishes it; no
// sender waits for another to build its frame. One thread at a time holds the
// writing: it writes every published frame in order, as many as are there, in
// one gathered write. A sender that finds the writing free takes it at once (no
// wake-up stands between a lone order and the socket); one that finds it taken
// leaves its frame to the writer and returns. A writer that keeps finding new
// frames leaves them to the reactor after a few writes, so no sender's call
// is held long by the others' orders.
// Reading runs on the reactor thread. A write failure on another thread does not
// close the channel there: it stops the channel's I/O and posts the event, and the
// control closes it on the reactor thread.
class CChannelProtocol : public CProtocol {
  public:
    static constexpr int kCacheBlockSize = 20000;
    static constexpr int kFlushChunk = 4096;
    // Gathered writes in one hold of the writing before the rest is left to
    // the reactor.
    static constexpr int kWritesPerTurn = 4;
    // The most a writer makes when a busy-polling reactor has not looked at
    // its sockets during its last write.
    static constexpr int kWritesPerTurnUnseen = 16;

    // The channel stays owned by the caller (the connection control).
    CChannelProtocol(CReactor* reactor, CChannel* channel, int readSize);
    ~CChannelProtocol() override;

    // Reads the channel's socket; writes it too while the cache holds bytes or
    // a writer has left frames to the reactor.
    void GetSockets(int& readSocket, int& writeSocket) override;
    // Reads once and hands what is held to the layer under id 0. A failed read
    // posts EVT_ChannelFailed to the control and returns -1.
    int HandleRead() override;
    // Writes what waits (cache first, then the queue) unless another thread is
    // writing; returns 0.
    int HandleWrite() override;
    // Copies the package window into the next place of the send queue (a
    // datagram channel writes it whole at once). 0, or -1 when the channel is
    // no longer connected, the window is longer than a frame, or this
    // caller's write failed.
    int Send(CPackage* package) override;

    // Stream channels, any thread: the next place in the send order and its
    // slot, once the frame of the round before has left it (meanwhile the
    // caller writes, when the writing is free). Never fails: a slot taken on a
    // dead channel is dropped when published.
    CSendSlot* Reserve(CSendQueue::ENumber number);
    // The slot's frame (its package window) is complete: it is written now,
    // unless another thread writes it. 0, or -1 when the channel is no longer
    // connected or this caller's write failed.
    int Publish(CSendSlot* slot);
    // The next numbered place takes 1 again.
    void RestartNumbers() { m_Queue->RestartNumbers(); }
    // Writes what waits, unless another thread is writing; 0, or -1 when a
    // write failed.
    int Flush();

    // Bytes waiting in the send cache, for tests.
    int CachedBytes() const { return m_nCachedBytes.load(); }
    CChannel* GetChannel() const { return m_pChannel; }

  protected:
    // Takes the writing while it is free and writes what waits. -1 when a
    // write failed before it had written the frame of place `own` (any
    // failure without one), else 0.
    int WriteOut(const std::uint32_t* own);
    // Holding the writing: the cache, then every published frame in order. 0,
    // or -1 when a write failed; failedFrom is then the first place that did
    // not go out.
    int WriteHeld(std::uint32_t& failedFrom);
    // Holding the writing: writes cached bytes until the socket takes no more.
    int FlushCache();
    // Holding the writing: the next published frames behind the cache, for
    // the reactor to write.
    void CacheQueued();
    // Holding the writing: the next published frames, dropped: the channel is
    // dead.
    void DropQueued();
    // Gathers the next published frames into m_Pieces; their count.
    int Gather();
    void SetCached(bool cached);
    // Holding the writing on a caller's thread: the reactor busy polls and has
    // not looked at its sockets since it showed `looks`.
    bool ReactorStoodStill(std::uint32_t looks) const;
    // Ends the channel's I/O and reports the event.
    void Fail(int event);

    CChannel* m_pChannel;
    CChannelPackage* m_pReadPackage;
    // Stream channels only.
    std::unique_ptr<CSendQueue> m_Queue;
    // Held by the writer: it alone touches the cache and m_Pieces.
    std::atomic<bool> m_bWriting{false};
    CCacheList m_Cache;
    iovec m_Pieces[CSendQueue::kSlots];
    std::atomic<int> m_nCachedBytes{0};
    // The socket did not take all: the reactor watches it for writing.
    std::atomic<bool> m_bCached{false};
    // A writer left published frames to the reactor.
    std::atomic<bool> m_bLeftToReactor{false};
};
