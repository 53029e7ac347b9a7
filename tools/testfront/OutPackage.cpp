/*
 * Builds a package by appending serialized fields to a body, and writes it out behind its two
 * headers as one frame. The lengths are worked out only when framing, which leaves the package
 * unchanged, so it can be restamped and framed again.
 */
#include "OutPackage.h"

// Also empties m_Contract, so set that after this call.
void COutPackage::Prepare(unsigned int tid, unsigned short series, int sequenceNo, char chain) {
    m_Header = TFTCPHeader();
    m_Header.Version = 'F';
    m_Header.Tid = tid;
    m_Header.Chain = chain;
    m_Header.SequenceSeries = series;
    m_Header.SequenceNo = sequenceNo;
    m_Body.clear();
    m_Contract.clear();
}

bool COutPackage::HasRoomFor(const TFieldDesc* desc) const noexcept {
    // The spare 64 bytes also cover the 6-byte field head added below.
    return m_Body.size() + desc->m_nStreamSize + 64 <= static_cast<size_t>(FTCP_MAX_CONTENT);
}

bool COutPackage::AddField(const TFieldDesc* desc, const void* record) {
    if (!desc || !HasRoomFor(desc)) return false;
    const unsigned int fid = desc->m_nFid;
    const unsigned short len = desc->m_nStreamSize;
    // Field id in four bytes, then length in two, high byte first: a length of 300 is written as
    // 1, 44.
    const char head[6] = {static_cast<char>(fid >> 24), static_cast<char>(fid >> 16),
                          static_cast<char>(fid >> 8),  static_cast<char>(fid),
                          static_cast<char>(len >> 8),  static_cast<char>(len)};
    m_Body.append(head, 6);
    const size_t at = m_Body.size();
    m_Body.resize(at + len);
    TFieldDesc::StructToStream(desc, record, m_Body.data() + at);
    ++m_Header.FieldCount;
    return true;
}

void COutPackage::SetBody(const std::string& body, unsigned short fieldCount) {
    m_Body = body;
    m_Header.FieldCount = fieldCount;
}

void COutPackage::AppendFrame(std::string& out, int contentLengthError) const {
    const int bodyLength = static_cast<int>(m_Body.size());
    TFMPHeader fmp;
    fmp.Type = 1;
    fmp.ExtensionLen = 0;
    // Counts the FTCP header and the body, but not the 4 bytes of the FMP header itself. The
    // deliberate error below touches only the inner length, so the frame's outer length stays
    // right.
    fmp.Length = static_cast<unsigned short>(FTCPHLEN + bodyLength);
    TFTCPHeader header = m_Header;
    header.ContentLength = static_cast<unsigned short>(bodyLength + contentLengthError);

    const size_t at = out.size();
    out.resize(at + 4 + FTCPHLEN);
    TFieldDesc::StructToStream(&TFMPHeader::m_Desc, &fmp, out.data() + at);
    TFieldDesc::StructToStream(&TFTCPHeader::m_Desc, &header, out.data() + at + 4);
    out[at + 4 + FTCPHLEN - 1] = 0;  // the reserved byte
    out += m_Body;
}
