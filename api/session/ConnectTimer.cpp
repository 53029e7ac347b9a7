#include "session/ConnectTimer.h"

#include "session/ConnectionCore.h"

void CConnectTimer::HandleTimer(int timerId) {
    if (timerId == kTimerId) m_pImp->Connect();
}

int CConnectTimer::HandleEvent(int, int, void*) { return 0; }

void CConnectTimer::GetSockets(int& readSocket, int& writeSocket) {
    readSocket = kInvalidSocket;
    writeSocket = kInvalidSocket;
}
