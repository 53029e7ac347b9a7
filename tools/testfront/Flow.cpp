#include "Flow.h"

#include <algorithm>

void CFlow::Stamp(TFTCPHeader& h) { Stamp(h, ++m_nLastSeqNo); }

void CFlow::Stamp(TFTCPHeader& h, int seqNo) const noexcept {
    h.SequenceSeries = m_nSeries;
    h.SequenceNo = seqNo;
    h.StorageSeqNo = seqNo;
}

int CFlow::NumberMany(int count) {
    const int first = m_nLastSeqNo + 1;
    m_nLastSeqNo += count;
    return first;
}

int CFlow::Append(COutPackage package) {
    Stamp(package.Header());
    m_Packages.push_back(std::move(package));
    return m_nLastSeqNo;
}

const COutPackage* CFlow::After(int seqNo) const {
    // While every package is kept, the number is the index.
    if (static_cast<int>(m_Packages.size()) == m_nLastSeqNo) {
        const int index = std::max(seqNo, 0);
        return index < m_nLastSeqNo ? &m_Packages[static_cast<size_t>(index)] : nullptr;
    }
    auto it = std::upper_bound(
        m_Packages.begin(), m_Packages.end(), seqNo,
        [](int s, const COutPackage& p) { return s < p.Header().SequenceNo; });
    return it == m_Packages.end() ? nullptr : &*it;
}

const COutPackage* CFlow::At(int seqNo) const {
    const COutPackage* p = After(seqNo - 1);
    return p && p->Header().SequenceNo == seqNo ? p : nullptr;
}
