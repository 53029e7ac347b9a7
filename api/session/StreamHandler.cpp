/*
 * Carries one stream's packages both ways. Outgoing, PreparePackage reserves a slot through the
 * control and fills its header, and SendPackage hands that slot back to the control. Incoming,
 * HandlePackage logs, checks and passes the package to the derived dispatch, whose delivery rules
 * read the reply message through GetRspMsg.
 */
#include "session/StreamHandler.h"

#include <cstddef>
#include <cstdio>

#include "kernel/ChannelProtocol.h"
#include "session/SessionControl.h"

CStreamHandler::CStreamHandler(CReactor* reactor, CProtocol* lower, int series,
                               CSessionControl* control)
    : CFTCPPackageHandler(reactor, lower, static_cast<unsigned short>(series)),
      m_pControl(control) {}

CStreamHandler::~CStreamHandler() = default;

CSendSlot* CStreamHandler::PreparePackage(int tid, char chain, bool restartNumbers) {
    // The later packages of a chain carry the number of the one that began it.
    using ENumber = CSendQueue::ENumber;
    // restartNumbers counts only for 'S' and 'F': a restarted 'F' takes 1, and the 'L' that ends
    // its chain reserves with None and carries 1 too.
    const ENumber number =
        !IsOpening(chain) ? ENumber::None : restartNumbers ? ENumber::Restart : ENumber::Next;
    // A place that takes no number has the one the stream is at.
    CSendSlot* slot = m_pControl->ReservePackage(number);
    slot->Package().PreparePackage(static_cast<unsigned int>(tid), slot->Number(), GetSeriesId(),
                                   chain);
    return slot;
}

int CStreamHandler::SendPackage(CSendSlot* slot, bool dump) {
    return m_pControl->SendPackage(slot, dump);
}

void CStreamHandler::ResetSequence() { m_pControl->GetChannelProtocol()->RestartNumbers(); }

int CStreamHandler::HandlePackage(CFTCPPackage* package) {
    // Logged before the checks, so a rejected package still shows in the dump.
    if (m_bDump) package->DumpToLog();
    if (CheckChain(package) != 0 || CheckSeqNo(package) != 0) {
        std::fputs("CheckChain() or CheckSeqNo() is Error!", stdout);
        std::fflush(stdout);
        return -1;
    }
    return DispatchPackage(package);
}

// Accepts every package unless a derived handler overrides it; nonzero stops the dispatch.
int CStreamHandler::CheckSeqNo(CFTCPPackage*) { return 0; }

int CStreamHandler::CheckChain(CFTCPPackage*) { return 0; }

namespace {

// Where ErrCode ends in the field's data, from the catalogue's member table.
int ErrCodeEnd() {
    const TFieldDesc& desc = CFldRspMsg::m_Desc;
    for (int i = 0; i < desc.m_nMemberCount; ++i) {
        const TFieldMember& m = desc.m_pMembers[i];
        if (m.m_nPosition == static_cast<int>(offsetof(CKTRspMsg, ErrCode))) {
            // Matched by struct offset, but returned as a stream offset, which GetRspMsg compares
            // with the received length.
            return m.m_nStreamOffset + m.m_nSize;
        }
    }
    return desc.m_nStreamSize;
}

}  // namespace

bool CStreamHandler::GetRspMsg(CFTCPPackage* package, CFldRspMsg& message) {
    static const int errCodeEnd = ErrCodeEnd();
    int length = 0;
    return package->GetSingleField(&message, &length) && length >= errCodeEnd;
}
