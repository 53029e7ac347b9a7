/*
 * Produces deliberate protocol faults on every open connection: dropped links, a malformed frame,
 * a wrong content length and an unknown package id. The package faults go out through the
 * sessions' normal send path, while the bad frame is queued raw on the loop.
 */
#include "FaultSwitches.h"

#include <string>

#include "FrontTexts.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"

namespace {

const char kBadExtensionFrame[] = {1, 1, 0, 0, 0};

}  // namespace

CFaultSwitches::CFaultSwitches(CFrontLoop& loop, CFrontSessions& sessions)
    : m_Loop(loop), m_Sessions(sessions) {}

void CFaultSwitches::CloseConnections() { m_Loop.Connections().clear(); }

void CFaultSwitches::SendBadExtensionFrame() {
    // The size is passed explicitly because the frame contains zero bytes, at which a plain C
    // string would end.
    for (auto& c : m_Loop.Connections())
        m_Loop.Queue(*c, std::string(kBadExtensionFrame, sizeof kBadExtensionFrame));
}

void CFaultSwitches::SendWrongContentLength() {
    for (auto& c : m_Loop.Connections()) {
        COutPackage pkg;
        // Takes the connection's next dialog number, keeping the sequence unbroken so that the
        // length is the only fault.
        pkg.Prepare(TID_RspUnknown, SERIES_Dialog, ++c->m_nDialogSeq, 'S');
        m_Sessions.AddRspMsg(pkg, 0, FrontTexts().m_Ok);
        pkg.AddField(CFldUnknown());
        m_Sessions.Send(*c, pkg, 1);
    }
}

void CFaultSwitches::SendUnknownTid(unsigned int tid) {
    for (auto& c : m_Loop.Connections()) {
        COutPackage pkg;
        pkg.Prepare(tid, SERIES_Dialog, ++c->m_nDialogSeq, 'S');
        m_Sessions.AddRspMsg(pkg, 0, FrontTexts().m_Ok);
        m_Sessions.Send(*c, pkg);
    }
}
