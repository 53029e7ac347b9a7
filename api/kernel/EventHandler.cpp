/*
 * Gives handlers defaults that do nothing and watch no socket, and passes events and timers to the
 * reactor under this handler's pointer; without a reactor, posting returns false and timers are
 * ignored.
 */
#include "kernel/EventHandler.h"

#include "kernel/Reactor.h"

CEventHandler::CEventHandler(CReactor* reactor) : m_pReactor(reactor) {}

CEventHandler::~CEventHandler() {
    // Otherwise the reactor could still call a handler that no longer exists.
    if (m_pReactor != nullptr) m_pReactor->ForgetHandler(this);
}

int CEventHandler::HandleRead() { return 0; }

int CEventHandler::HandleWrite() { return 0; }

void CEventHandler::HandleTimer(int) {}

int CEventHandler::HandleEvent(int, int, void*) { return 0; }

void CEventHandler::GetSockets(int& readSocket, int& writeSocket) {
    readSocket = kInvalidSocket;
    writeSocket = kInvalidSocket;
}

bool CEventHandler::PostEvent(int event, int param, void* data) {
    return m_pReactor != nullptr && m_pReactor->PostEvent(this, event, param, data);
}

void CEventHandler::RegisterTimer(int timerId, int seconds) {
    if (m_pReactor != nullptr) m_pReactor->RegisterTimer(this, timerId, seconds);
}
