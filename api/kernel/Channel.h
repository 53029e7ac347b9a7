#pragma once

#include <sys/uio.h>

#include <atomic>
#include <mutex>
#include <string>

#include "kernel/EventHandler.h"

// The kernel's view of one connected socket: reads and writes without blocking and
// closes the socket once.
//
// Reads run on the reactor thread; writes may come from any thread and are
// serialised with the close, so a write never reaches a socket number that has been
// closed and reused. A close from another thread is handed to the reactor: that
// thread calls StopIO, which fails every further read and write at once, and the
// reactor thread later calls Disconnect.
class CChannel {
  public:
    CChannel(int socket, bool datagram);
    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;
    // Disconnects.
    virtual ~CChannel();

    // The peer's dotted IPv4 address; empty when it cannot be had.
    virtual std::string GetRemoteAddress();
    // The socket; kInvalidSocket once closed.
    virtual int GetSocket();
    // Bytes read (> 0), 0 when nothing is waiting, -1 on failure or when the peer
    // closed. Subclasses return -1 without touching the socket when not connected.
    virtual int Read(int n, char* buffer) = 0;
    // Bytes written (> 0), 0 when the socket takes nothing now, -1 on failure.
    // Subclasses return -1 without touching the socket when not connected.
    virtual int Write(int n, const char* data) = 0;
    // The pieces in order in one write where the channel can: bytes written, 0
    // when the socket takes nothing now, -1 on failure. Here: one Write per
    // piece until one is not taken whole.
    virtual int WriteV(const iovec* pieces, int count);
    // Closes the socket; returns false (the new connected state).
    virtual bool Close();

    // Closes the socket exactly once, however often it is called.
    void Disconnect();
    // Fails every further read and write; leaves the socket open for Disconnect.
    void StopIO();

    // Switches a socket to non-blocking mode, trying again while a signal
    // interrupts it; false when it cannot be done.
    static bool SetNonBlocking(int socket);

    bool IsConnected() const { return m_bConnected.load(); }
    bool IsDatagram() const { return m_bDatagram; }

  protected:
    std::atomic<int> m_nSocket;
    std::atomic<bool> m_bConnected{true};
    bool m_bDatagram;
    // Held by writes and by the close.
    std::mutex m_IOMutex;

  private:
    bool m_bOpen = true;
};
