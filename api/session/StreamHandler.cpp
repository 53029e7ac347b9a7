#include "session/StreamHandler.h"

#include <cstddef>
#include <cstdio>

#include "session/SessionControl.h"

CStreamHandler::CStreamHandler(CReactor* reactor, CProtocol* lower, int series,
                               CSessionControl* control)
    : CFTCPPackageHandler(reactor, lower, static_cast<unsigned short>(series)),
      m_pControl(control) {}

CStreamHandler::~CStreamHandler() = default;

CFTCPPackage* CStreamHandler::PreparePackage(int tid, char chain) {
    // The later packages of a chain carry the number of the one that began it.
    if (chain == 'S' || chain == 'F') ++m_nSequence;
    return CFTCPPackageHandler::PreparePackage(static_cast<unsigned int>(tid), m_nSequence, chain);
}

int CStreamHandler::SendPackage(CFTCPPackage* package) { return m_pControl->SendPackage(package); }

int CStreamHandler::HandlePackage(CFTCPPackage* package) {
    if (m_bDump) package->DumpToLog();
    if (CheckChain(package) != 0 || CheckSeqNo(package) != 0) {
        std::fputs("CheckChain() or CheckSeqNo() is Error!", stdout);
        std::fflush(stdout);
        return -1;
    }
    return DispatchPackage(package);
}

int CStreamHandler::CheckSeqNo(CFTCPPackage*) { return 0; }

int CStreamHandler::CheckChain(CFTCPPackage*) { return 0; }

namespace {

// Where ErrCode ends in the field's data, from the catalogue's member table.
int ErrCodeEnd() {
    const TFieldDesc& desc = CFldRspMsg::m_Desc;
    for (int i = 0; i < desc.m_nMemberCount; ++i) {
        const TFieldMember& m = desc.m_pMembers[i];
        if (m.m_nPosition == static_cast<int>(offsetof(CKTRspMsg, ErrCode))) {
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
