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
    // Writes the package window, or caches what the socket does not take. 0, or -1
    // when the channel failed or is no longer connected (nothing is cached then).
    int Send(CPackage* package) override;
    // Writes cached bytes until the socket stops taking them; 0 or the failed write.
    int Flush();

    CChannel* GetChannel() const { return m_channel; }

  protected:
    // The mutex is held.
    int FlushCache();
    void CacheRest(const char* data, int n);
    // Ends the channel's I/O and reports the event.
    void Fail(int event);

    CChannel* m_channel;
    CChannelPackage* m_readPackage;
    CCacheList m_cache;
    // Serialises writes and the cache.
    std::mutex m_sendMutex;
    // Mirrors "the cache holds bytes" for the reactor's socket query.
    std::atomic<bool> m_cached{false};
};
