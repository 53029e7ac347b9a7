/*
 * Attach walks the body once and lists where each field's data lies; the cursor methods then move
 * over that list and point into the caller's bytes without copying them. Attach leaves the cursor
 * at the end, so Reset or First must come before GetNextField. That search only goes forward.
 */
#include "kernel/ExtFTCPFieldIterator.h"

#include <cstdint>
#include <cstring>

#include "records/ByteOrder.h"
#include "records/FieldDesc.h"
#include "records/FldBase.h"

namespace {

// The most fields a body of one frame can hold; more are listed all the same.
constexpr std::size_t kTypicalEntries = 4096 / CExtFTCPFieldIterator::kFieldHeaderLength + 1;

}  // namespace

CExtFTCPFieldIterator::CExtFTCPFieldIterator() { m_Entries.reserve(kTypicalEntries); }

bool CExtFTCPFieldIterator::ReadField(const char* data, int length, int offset, unsigned int& fid,
                                      int& fieldLength, int& next) {
    if (data == nullptr || offset < 0 || length - offset < kFieldHeaderLength) return false;
    std::uint32_t rawFid;
    std::uint16_t rawLength;
    // Copied out because a field may start at an address not aligned for a 32-bit read.
    std::memcpy(&rawFid, data + offset, sizeof rawFid);
    std::memcpy(&rawLength, data + offset + 4, sizeof rawLength);
    fid = SwapBytes32(rawFid);
    fieldLength = SwapBytes16(rawLength);
    // A header at offset 0 with length 10 gives 16, so a body of 15 fails the check below,
    // although the outputs are already set.
    next = offset + kFieldHeaderLength + fieldLength;
    return next <= length;
}

void CExtFTCPFieldIterator::Attach(const char* data, int length) {
    m_Entries.clear();
    m_pData = data;
    m_nLength = length > 0 ? length : 0;
    int offset = 0;
    unsigned int fid;
    int fieldLength;
    int next;
    // Each step moves at least 6 bytes, so fields without data cannot stall the loop. The first
    // incomplete field ends the list.
    while (offset < m_nLength && ReadField(m_pData, m_nLength, offset, fid, fieldLength, next)) {
        m_Entries.push_back(TEntry{offset + kFieldHeaderLength, fid, fieldLength});
        offset = next;
    }
    m_nCursor = m_Entries.size();
}

void CExtFTCPFieldIterator::Reset() { m_nCursor = 0; }

bool CExtFTCPFieldIterator::First() {
    m_nCursor = 0;
    return !m_Entries.empty();
}

bool CExtFTCPFieldIterator::Next() {
    if (!IsValid()) return false;
    ++m_nCursor;
    return true;
}

unsigned int CExtFTCPFieldIterator::CurrentFid() const {
    return IsValid() ? m_Entries[m_nCursor].fid : 0;
}

const char* CExtFTCPFieldIterator::CurrentData() const {
    return IsValid() ? m_pData + m_Entries[m_nCursor].offset : nullptr;
}

int CExtFTCPFieldIterator::CurrentLength() const {
    return IsValid() ? m_Entries[m_nCursor].length : 0;
}

// Entries with other fids are passed over for good, and a failed search leaves the cursor at the
// end. Repeated calls with one wrapper fetch successive fields of the same fid.
bool CExtFTCPFieldIterator::GetNextField(CFldBase* field) {
    if (field == nullptr) return false;
    const auto fid = static_cast<unsigned int>(field->GetFid());
    while (IsValid() && m_Entries[m_nCursor].fid != fid) ++m_nCursor;
    if (!IsValid()) return false;
    // The cursor moves before decoding, so the entry counts as used even when the wrapper has no
    // description.
    const TEntry& entry = m_Entries[m_nCursor++];
    const TFieldDesc* desc = field->GetFieldDesc();
    if (desc == nullptr) return false;
    TFieldDesc::StreamToStruct(desc, field->GetRecord(), m_pData + entry.offset, entry.length);
    return true;
}
