#include "Flow.h"

int CFlow::Append(COutPackage package) {
    const int seqNo = LastSeqNo() + 1;
    TFTCPHeader& h = package.Header();
    h.SequenceSeries = m_nSeries;
    h.SequenceNo = seqNo;
    h.StorageSeqNo = seqNo;
    m_Packages.push_back(std::move(package));
    return seqNo;
}
