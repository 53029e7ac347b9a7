#include "kernel/ChannelProtocol.h"

#include "kernel/Channel.h"
#include "kernel/ChannelPackage.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/Reactor.h"

CChannelProtocol::CChannelProtocol(CReactor* reactor, CChannel* channel, int readSize)
    : CProtocol(reactor, nullptr, 0, 0, new CChannelPackage(0)),
      m_channel(channel),
      m_readPackage(new CChannelPackage(readSize)),
      m_cache(kCacheBlockSize) {}

CChannelProtocol::~CChannelProtocol() { m_readPackage->Release(); }

void CChannelProtocol::GetSockets(int& readSocket, int& writeSocket) {
    readSocket = m_channel->GetSocket();
    writeSocket = m_cached.load() ? readSocket : kInvalidSocket;
}

int CChannelProtocol::HandleRead() {
    const int r = m_readPackage->ReadFrom(m_channel);
    if (r < 0) {
        PostToControl(r);
        return -1;
    }
    return Dispatch(m_readPackage);
}

int CChannelProtocol::HandleWrite() {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    FlushCache();
    return 0;
}

int CChannelProtocol::Flush() {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    return FlushCache();
}

int CChannelProtocol::Send(CPackage* package) {
    const char* data = package->Address();
    const int n = package->Length();
    if (m_channel->IsDatagram()) return m_channel->Write(n, data) == n ? 0 : -1;
    if (n <= 0) return 0;

    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (!m_cache.IsEmpty()) {
        // A failed flush means a dead channel: caching would report a loss as success.
        if (FlushCache() < 0) return -1;
        if (!m_cache.IsEmpty()) {
            // Older bytes must go first.
            CacheRest(data, n);
            return 0;
        }
    }
    const int written = m_channel->Write(n, data);
    if (written < 0) {
        Fail(EVT_WriteError);
        return -1;
    }
    if (written < n) CacheRest(data + written, n - written);
    return 0;
}

int CChannelProtocol::FlushCache() {
    for (;;) {
        int count = 0;
        const char* data = m_cache.Peek(kFlushChunk, count);
        if (count == 0) {
            m_cached.store(false);
            return 0;
        }
        const int written = m_channel->Write(count, data);
        if (written < 0) {
            Fail(written);
            return written;
        }
        m_cache.Consume(written);
        if (written < count) {
            m_cached.store(!m_cache.IsEmpty());
            return 0;
        }
    }
}

void CChannelProtocol::CacheRest(const char* data, int n) {
    m_cache.Append(data, n);
    m_cached.store(true);
    if (m_reactor != nullptr) m_reactor->Wake();
}

void CChannelProtocol::Fail(int event) {
    if (m_reactor != nullptr && m_reactor->IsCurrentThread()) {
        m_channel->Disconnect();
    } else {
        m_channel->StopIO();
    }
    PostToControl(event);
}
