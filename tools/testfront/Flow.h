#pragma once
// One numbered flow of one trader (private or market): every package the
// front put on it, kept for as long as the front runs, so a client that
// comes back can be sent what it missed.

#include <vector>

#include "OutPackage.h"

class CFlow {
  public:
    explicit CFlow(unsigned short series) : m_nSeries(series) {}

    unsigned short Series() const noexcept { return m_nSeries; }

    // Gives the package the next number of this flow (1, 2, ...), puts it
    // on the flow and returns that number.
    int Append(COutPackage package);

    int LastSeqNo() const noexcept { return static_cast<int>(m_Packages.size()); }

    // The package numbered seqNo (1 to LastSeqNo()).
    const COutPackage& At(int seqNo) const { return m_Packages.at(seqNo - 1); }

  private:
    unsigned short m_nSeries;
    std::vector<COutPackage> m_Packages;
};
