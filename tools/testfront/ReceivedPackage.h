#pragma once
// What the front received: one FTCP package as it came in, kept for tests
// to inspect and for the program's log.

#include <string>
#include <vector>

#include "records/FldBase.h"
#include "records/KernelRecords.h"

struct TReceivedField {
    unsigned int m_nFid = 0;
    std::string m_Data;  // the field's bytes as they came
};

struct TReceivedPackage {
    int m_nConnection = 0;  // the front's number of the connection it came on
    TFTCPHeader m_Header;   // decoded header: Tid, SequenceSeries, Chain, SequenceNo, URequestID,
                            // UpMarketID...
    std::vector<TReceivedField> m_Fields;  // in body order

    unsigned int Tid() const noexcept { return m_Header.Tid; }
    unsigned short Series() const noexcept { return m_Header.SequenceSeries; }
    char Chain() const noexcept { return m_Header.Chain; }
    int SequenceNo() const noexcept { return m_Header.SequenceNo; }
    int RequestId() const noexcept { return m_Header.URequestID; }
    char UpMarketID() const noexcept { return m_Header.UpMarketID; }

    // Decodes the nth field (0 = first) whose fid is the wrapper's into it.
    bool GetField(CFldBase& field, int nth = 0) const;
    int CountFields(unsigned int fid) const;

    // One line: the header and every field member by member, names from
    // the package table's descriptors where known; passwords as ******.
    // Texts stay GBK.
    std::string Describe() const;
};
