#include "kernel/ChannelProtocol.h"

#include "kernel/Channel.h"
#include "kernel/ChannelPackage.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/Reactor.h"

CChannelProtocol::CChannelProtocol(CReactor* reactor, CChannel* channel, int readSize)
    : CProtocol(reactor, nullptr, 0, 0, new CChannelPackage(0)),
      m_pChannel(channel),
      m_pReadPackage(new CChannelPackage(readSize)),
      m_Cache(kCacheBlockSize) {}

CChannelProtocol::~CChannelProtocol() { m_pReadPackage->Release(); }

void CChannelProtocol::GetSockets(int& readSocket, int& writeSocket) {
    readSocket = m_pChannel->GetSocket();
    writeSocket = m_bCached.load() ? readSocket : kInvalidSocket;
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
    Flush();
    return 0;
}

int CChannelProtocol::Flush() {
    {
        std::lock_guard<std::mutex> lock(m_SendMutex);
        if (!TakeWriting()) return 0;
    }
    return WriteOut();
}

bool CChannelProtocol::TakeWriting() {
    if (m_bWriting) return false;
    m_bWriting = true;
    return true;
}

int CChannelProtocol::Queue(const char* data, int n) {
    std::lock_guard<std::mutex> lock(m_SendMutex);
    // A dead channel takes nothing: caching would report a loss as success.
    if (!m_pChannel->IsConnected()) {
        Fail(EVT_WriteError);
        return -1;
    }
    m_Cache.Append(data, n);
    return TakeWriting() ? 1 : 0;
}

int CChannelProtocol::Send(CPackage* package) {
    bool writeLater = false;
    const int rc = Send(package, writeLater);
    return rc < 0 || !writeLater ? rc : WriteOut();
}

int CChannelProtocol::Send(CPackage* package, bool& writeLater) {
    writeLater = false;
    const char* data = package->Address();
    const int n = package->Length();
    if (m_pChannel->IsDatagram()) return m_pChannel->Write(n, data) == n ? 0 : -1;
    if (n <= 0) return 0;
    const int queued = Queue(data, n);
    if (queued < 0) return -1;
    writeLater = queued == 1;
    return 0;
}

int CChannelProtocol::WriteOut() {
    std::unique_lock<std::mutex> lock(m_SendMutex);
    for (;;) {
        int count = 0;
        const char* data = m_Cache.Peek(kFlushChunk, count);
        if (count == 0) {
            m_bWriting = false;
            m_bCached.store(false);
            return 0;
        }
        // Only the writer consumes, so the bytes stay where they are while
        // other senders append behind them.
        lock.unlock();
        const int written = m_pChannel->Write(count, data);
        lock.lock();
        if (written < 0) {
            // The channel is dead. Bytes the socket had refused before stay
            // as they were; a write tried at once leaves nothing cached.
            if (!m_bCached.load())
                while (!m_Cache.IsEmpty()) m_Cache.Consume(m_Cache.GetSize());
            m_bWriting = false;
            Fail(EVT_WriteError);
            return -1;
        }
        m_Cache.Consume(written);
        if (written < count) {
            // The reactor writes the rest once the socket is writable.
            m_bWriting = false;
            m_bCached.store(true);
            if (m_pReactor != nullptr) m_pReactor->Wake();
            return 0;
        }
    }
}

void CChannelProtocol::Fail(int event) {
    if (m_pReactor != nullptr && m_pReactor->IsCurrentThread()) {
        m_pChannel->Disconnect();
    } else {
        m_pChannel->StopIO();
    }
    PostToControl(event);
}
