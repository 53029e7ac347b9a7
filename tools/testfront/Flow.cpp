/*
 * Numbers packages and keeps them in a map ordered by number, so a replay can walk from the last
 * number a client has. Append assigns the next number, while Restore uses a saved one; both stamp
 * the header before Keep stores the package.
 */
#include "Flow.h"


void CFlow::Stamp(TFTCPHeader& h) { Stamp(h, ++m_nLastSeqNo); }

void CFlow::Stamp(TFTCPHeader& h, int seqNo) const noexcept {
    h.SequenceSeries = m_nSeries;
    h.SequenceNo = seqNo;
    h.StorageSeqNo = seqNo;
}

int CFlow::NumberMany(int count) {
    const int first = m_nLastSeqNo + 1;
    m_nLastSeqNo += count;
    // With 5 as the last number, a count of 3 returns 6 and leaves 8 as the last.
    return first;
}

int CFlow::Append(COutPackage package) {
    Stamp(package.Header());
    Keep(m_nLastSeqNo, std::move(package));
    return m_nLastSeqNo;
}

void CFlow::Restore(int seqNo, COutPackage package) {
    Stamp(package.Header(), seqNo);
    SetLastSeqNo(seqNo);
    Keep(seqNo, std::move(package));
}

void CFlow::Keep(int seqNo, COutPackage package) {
    if (m_bNewestQuoteOnly && !package.m_Contract.empty()) {
        auto [newest, fresh] = m_NewestQuote.try_emplace(package.m_Contract, seqNo);
        if (!fresh) {
            // Restore may bring quotes out of order, so an older number must not displace a newer
            // one.
            if (newest->second > seqNo) return;  // a newer one is kept already
            m_Packages.erase(newest->second);
            newest->second = seqNo;
        }
    }
    m_Packages.insert_or_assign(m_Packages.end(), seqNo, std::move(package));
}

const COutPackage* CFlow::After(int seqNo) const {
    // Numbers may have gaps, from dropped quotes or NumberMany, so this finds the next kept number
    // instead of looking up seqNo + 1.
    const auto it = m_Packages.upper_bound(seqNo);
    return it == m_Packages.end() ? nullptr : &it->second;
}

const COutPackage* CFlow::At(int seqNo) const {
    const auto it = m_Packages.find(seqNo);
    return it == m_Packages.end() ? nullptr : &it->second;
}
