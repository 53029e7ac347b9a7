#pragma once

#include <atomic>
#include <mutex>

#include "kernel/CacheList.h"
#include "kernel/Protocol.h"

class CChannel;
class CChannelPackage;

// The bottom layer of a stack: reads from and writes to a channel. What a stream
// socket does not take at once waits in the send cache until it is writable again;
// the reactor then watches the socket for writing.
//
// Send may be called from any thread. Everything else runs on the reactor thread.
// Every stream send goes through the cache, in the order the senders reached
// it, and one thread at a time writes the cache to the socket: a sender that
// finds another one writing leaves its bytes to it, so threads that send at
// once share a write instead of queueing for the socket. A sender may also
// take the writing on itself and do it later (writeLater), once it has let go
// of its own locks; the bytes keep their place meanwhile.
// A write failure on another thread does not close the channel there: it stops the
// channel's I/O and posts the event, and the control closes it on the reactor thread.
class CChannelProtocol : public CProtocol {
  public:
    static constexpr int kCacheBlockSize = 20000;
    static constexpr int kFlushChunk = 4096;

    // The channel stays owned by the caller (the connection control).
    CChannelProtocol(CReactor* reactor, CChannel* channel, int readSize);
    ~CChannelProtocol() override;

    // Reads the channel's socket; writes it too while the cache holds bytes.
    void GetSockets(int& readSocket, int& writeSocket) override;
    // Reads once and hands what is held to the layer under id 0. A failed read
    // posts EVT_ChannelFailed to the control and returns -1.
    int HandleRead() override;
    // Flushes the cache; returns 0.
    int HandleWrite() override;
    // Puts the package window behind the cached bytes and writes them, unless
    // another thread is writing (it takes these bytes too). 0, or -1 when the
    // channel failed or is no longer connected (nothing is cached then).
    int Send(CPackage* package) override;
    // The same, but a write that falls to this caller is not done: writeLater
    // becomes true, and the caller must call WriteOut soon, from any thread.
    int Send(CPackage* package, bool& writeLater);
    // The writing a Send left to its caller: writes until the cache is empty
    // or the socket takes no more. 0, or the failed write.
    int WriteOut();
    // Writes cached bytes until the socket stops taking them; 0 or the failed write.
    int Flush();

    CChannel* GetChannel() const { return m_pChannel; }

  protected:
    // Appends the bytes and takes the writing when nobody has it: 1 when it
    // fell to the caller, 0 when another writer will take them, -1 when the
    // channel is no longer connected.
    int Queue(const char* data, int n);
    // Takes the writing for the cache if nobody has it; false when another
    // writer has it. The mutex is held.
    bool TakeWriting();
    // Ends the channel's I/O and reports the event.
    void Fail(int event);

    CChannel* m_pChannel;
    CChannelPackage* m_pReadPackage;
    CCacheList m_Cache;
    // Guards the cache and the writer's turn; the socket write itself is made
    // without it, by the writer alone.
    std::mutex m_SendMutex;
    bool m_bWriting = false;
    // The socket did not take all: the reactor watches it for writing.
    std::atomic<bool> m_bCached{false};
};
