#pragma once

#include <memory>

#include "kernel/FTCPPackage.h"
#include "kernel/Protocol.h"
#include "kernel/SyncFile.h"

// The top layer of one FTCP stream (dialog, private flow or market flow),
// registered in the FTCP layer under its series id. Its subclass handles each
// package of the series; on a flow the handler keeps the flow position, the
// header of the last package handled completely, in a flow file.
class CFTCPPackageHandler : public CProtocol {
  public:
    // Room of the send package's body.
    static constexpr int kSendPackageSize = 4227;

    CFTCPPackageHandler(CReactor* reactor, CProtocol* ftcpLayer, unsigned short seriesId);
    ~CFTCPPackageHandler() override;

    // The send package, prepared for the handler's series.
    CFTCPPackage* PreparePackage(unsigned int tid, int sequenceNo, char chain);

    // Gives the handler its flow position (SequenceNo 0, Chain 'S', the series)
    // unless it has one, and with a path maps the flow file and takes the
    // position saved there. Raises CRuntimeError "Can't open sync file" when
    // the file cannot be mapped.
    void OpenSyncFile(const char* path);
    // The flow position; null until OpenSyncFile.
    CSyncFile* GetSyncFile() const { return m_pSyncFile.get(); }

    unsigned short GetSeriesId() const { return m_nSeriesId; }

    // Has the subclass handle the package; a single or last package that was
    // handled (>= 0) and carries a sequence number becomes the flow position.
    int Receive(CPackage* package) override;
    bool SendPending() override { return false; }

    // One package of the series, window = body, header decoded: >= 0 when it
    // was handled.
    virtual int HandlePackage(CFTCPPackage* package) = 0;

  protected:
    CFTCPPackage m_SendPackage;

  private:
    unsigned short m_nSeriesId;
    std::unique_ptr<CSyncFile> m_pSyncFile;
};
