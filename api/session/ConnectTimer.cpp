/*
 * Passes reactor callbacks on to the connection core and holds the socket of one pending attempt.
 * Watch stores it, GetSockets offers it to the reactor, and the core ends the wait through Take or
 * Abandon.
 */
#include "session/ConnectTimer.h"

#include <unistd.h>

#include "kernel/Reactor.h"
#include "session/ConnectionCore.h"

CConnectTimer::~CConnectTimer() { Abandon(); }

void CConnectTimer::HandleTimer(int timerId) {
    if (timerId == kTimerId) m_pImp->Connect();
    // Once Take has cleared the socket, a late expiry does nothing.
    if (timerId == kTimeoutTimerId && IsPending()) m_pImp->ConnectTimedOut();
}

int CConnectTimer::HandleWrite() {
    if (IsPending()) m_pImp->ConnectAnswered();
    return 0;
}

int CConnectTimer::HandleEvent(int event, int, void*) {
    if (event == kConnectNow) m_pImp->Connect();
    return 0;
}

void CConnectTimer::GetSockets(int& readSocket, int& writeSocket) {
    readSocket = kInvalidSocket;
    // A non-blocking connect reports its outcome, good or bad, as writability.
    writeSocket = m_nSocket;
}

void CConnectTimer::Watch(int socket, int timeoutSeconds) {
    m_pReactor->AssertInLoopThread("CConnectTimer::Watch");
    m_nSocket = socket;
    m_pReactor->RegisterTimer(this, kTimeoutTimerId, timeoutSeconds);
}

int CConnectTimer::Take() {
    m_pReactor->RemoveTimer(this, kTimeoutTimerId);
    const int socket = m_nSocket;
    // Cleared so that IsPending turns false and Connect may start again; the caller now owns the
    // descriptor.
    m_nSocket = kInvalidSocket;
    return socket;
}

void CConnectTimer::Abandon() {
    const int socket = Take();
    if (socket != kInvalidSocket) close(socket);
}
