/*
 * Strips the header from packages that parsed, and on a bad one reports to the control and stops
 * the current receive pass.
 */
#include "kernel/FTCPProtocol.h"

#include "kernel/ConnectionEvents.h"
#include "kernel/FTCPPackage.h"

CFTCPProtocol::CFTCPProtocol(CReactor* reactor, CProtocol* lower)
    : CProtocol(reactor, lower, 1, kHeadRoom, new CFTCPPackage) {}

bool CFTCPProtocol::AcceptPackage(CPackage* package) {
    return package->Consume(FTCPHLEN) != nullptr;
}

int CFTCPProtocol::OnBadPackage(CPackage*) {
    PostToControl(EVT_BadFTCPPackage);
    StopReceivePass();
    return 0;
}
