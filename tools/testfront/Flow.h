#pragma once
// One numbered flow of one trader (private or market): the packages the
// front put on it, kept for as long as the front runs, so a client that
// comes back can be sent what it missed. A package may also be numbered
// without being kept (the front's fast quote path): it is sent live only.
// A flow that keeps the newest quote per instrument drops a quote package
// (one with a contract) when a newer one of its instrument comes, so a
// replay gives each instrument's newest quote and the flow stays as large
// as the book however long quotes flow.

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "OutPackage.h"

class CFlow {
  public:
    CFlow(unsigned short series, bool newestQuoteOnly = false)
        : m_nSeries(series), m_bNewestQuoteOnly(newestQuoteOnly) {}

    unsigned short Series() const noexcept { return m_nSeries; }

    // Gives the package the next number of this flow (1, 2, ...), puts it
    // on the flow and returns that number.
    int Append(COutPackage package);
    // Takes the next count numbers without keeping their packages (the
    // front's fast quote path); returns the first. Stamp gives a header one
    // of them.
    int NumberMany(int count);
    void Stamp(TFTCPHeader& header, int seqNo) const noexcept;

    int LastSeqNo() const noexcept { return m_nLastSeqNo; }
    // A saved flow made again: the package under its own number (a newer quote of its
    // instrument drops an older one), and the last number, which may pass the kept ones.
    void Restore(int seqNo, COutPackage package);
    void SetLastSeqNo(int seqNo) noexcept { m_nLastSeqNo = std::max(m_nLastSeqNo, seqNo); }
    // How many packages the flow keeps.
    size_t KeptCount() const noexcept { return m_Packages.size(); }

    // The kept package numbered seqNo (1 to LastSeqNo()); null when it was not kept.
    const COutPackage* At(int seqNo) const;
    // The first kept package numbered after seqNo, or null.
    const COutPackage* After(int seqNo) const;

  private:
    void Stamp(TFTCPHeader& header);
    void Keep(int seqNo, COutPackage package);

    unsigned short m_nSeries;
    bool m_bNewestQuoteOnly;
    int m_nLastSeqNo = 0;
    std::map<int, COutPackage> m_Packages;             // by number
    std::unordered_map<std::string, int> m_NewestQuote;  // contract -> its kept quote's number
};
