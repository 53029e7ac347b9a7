/*
 * Ties a stream's handler to its outgoing package and its saved position. Outgoing packages are
 * all built in one reused member, while Receive lets the subclass work first and records the
 * position afterwards.
 */
#include "kernel/FTCPPackageHandler.h"

#include "kernel/RuntimeError.h"

CFTCPPackageHandler::CFTCPPackageHandler(CReactor* reactor, CProtocol* ftcpLayer,
                                         unsigned short seriesId)
    : CProtocol(reactor, ftcpLayer, seriesId, 0, nullptr), m_nSeriesId(seriesId) {
    m_SendPackage.AllocBuffer(kSendPackageSize);
}

CFTCPPackageHandler::~CFTCPPackageHandler() = default;

CFTCPPackage* CFTCPPackageHandler::PreparePackage(unsigned int tid, int sequenceNo, char chain) {
    // Preparing again discards what the previous call's package held, as both share the same
    // object.
    m_SendPackage.PreparePackage(tid, sequenceNo, m_nSeriesId, chain);
    return &m_SendPackage;
}

void CFTCPPackageHandler::OpenSyncFile(const char* path) {
    if (!m_pSyncFile) {
        TFTCPHeader initial;
        initial.Chain = 'S';
        initial.SequenceSeries = m_nSeriesId;
        m_pSyncFile = std::make_unique<CSyncFile>(initial);
    }
    // Without a path the position object exists but no file is opened.
    if (!path) return;
    if (!m_pSyncFile->Open(path)) throw CRuntimeError("Can't open sync file", __FILE__, __LINE__);
    m_pSyncFile->ReadView();
}

int CFTCPPackageHandler::Receive(CPackage* package) {
    // The FTCP layer hands up its own package, always an FTCP package.
    auto* ftcp = static_cast<CFTCPPackage*>(package);
    const int rc = HandlePackage(ftcp);
    const TFTCPHeader& header = ftcp->GetFTCPHeader();
    // Saving depends on the result: SequenceNo 7 with Chain 'L' is saved after rc 0 but not after
    // rc -1.
    if (m_pSyncFile && rc >= 0 && header.SequenceNo != 0 &&
        (header.Chain == 'S' || header.Chain == 'L'))
        m_pSyncFile->Save(header);
    return rc;
}
