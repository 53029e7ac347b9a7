#pragma once

class CReactor;

// The socket value that means "no socket".
constexpr int kInvalidSocket = -1;

// Everything the reactor drives: connections, protocol layers, timer owners.
// Its read, write, timer and event operations run on the reactor thread only.
// Destroying a handler removes its timers, its socket registration and its queued
// events from the reactor, so a handler may delete itself from inside a callback;
// it must be destroyed on the reactor thread (or after the loop has ended) and
// before its reactor.
class CEventHandler {
  public:
    explicit CEventHandler(CReactor* reactor);
    CEventHandler(const CEventHandler&) = delete;
    CEventHandler& operator=(const CEventHandler&) = delete;
    virtual ~CEventHandler();

    virtual int HandleRead();
    virtual int HandleWrite();
    virtual void HandleTimer(int timerId);
    virtual int HandleEvent(int event, int param, void* data);
    // The sockets to watch for reading and writing; kInvalidSocket for none.
    virtual void GetSockets(int& readSocket, int& writeSocket);

    // Queues an event for this handler; false when the reactor's queue is full (the
    // event is then lost).
    bool PostEvent(int event, int param, void* data);
    // Starts a periodic timer of this handler.
    void RegisterTimer(int timerId, int seconds);

    CReactor* GetReactor() const { return m_pReactor; }

  protected:
    CReactor* m_pReactor;
};
