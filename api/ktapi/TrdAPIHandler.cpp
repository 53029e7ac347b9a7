/*
 * Sits between the FTCP package layer and a stream's own dispatch: it numbers outgoing packages,
 * sends them through the control, and checks incoming ones before DispatchPackage sees them.
 */
#include "ktapi/TrdAPIHandler.h"

#include <cstdio>

#include "ktapi/TradeInterface.h"
#include "ktapi/TrdAPIControl.h"

CTrdAPIHandler::CTrdAPIHandler(CReactor* reactor, CProtocol* lower, int series,
                               CTrdAPIControl* control)
    : CFTCPPackageHandler(reactor, lower, static_cast<unsigned short>(series)),
      m_pControl(control) {}

CTrdAPIHandler::~CTrdAPIHandler() = default;

// With m_nSequence at 7, an 'S' package gets 8 and those that continue its chain also get 8; the
// next 'S' or 'F' gets 9.
CFTCPPackage* CTrdAPIHandler::PreparePackage(int tid, char chain) {
    // The later packages of a chain carry the number of the one that began it.
    if (chain == 'S' || chain == 'F') ++m_nSequence;
    return CFTCPPackageHandler::PreparePackage(static_cast<unsigned int>(tid), m_nSequence, chain);
}

int CTrdAPIHandler::SendPackage(CFTCPPackage* package) { return m_pControl->SendPackage(package); }

int CTrdAPIHandler::HandlePackage(CFTCPPackage* package) {
    if (m_bDump) package->DumpToLog();
    // A nonzero result from either check drops the package with -1, so no callback runs for it.
    if (CheckChain(package) != 0 || CheckSeqNo(package) != 0) {
        std::fputs("CheckChain() or CheckSeqNo() is Error!", stdout);
        std::fflush(stdout);
        return -1;
    }
    return DispatchPackage(package);
}

int CTrdAPIHandler::CheckSeqNo(CFTCPPackage*) { return 0; }

int CTrdAPIHandler::CheckChain(CFTCPPackage*) { return 0; }
