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

CExtFTCPFieldIterator::CExtFTCPFieldIterator() { m_entries.reserve(kTypicalEntries); }

bool CExtFTCPFieldIterator::ReadField(const char* data, int length, int offset, unsigned int& fid,
                                      int& fieldLength, int& next) {
    if (data == nullptr || offset < 0 || length - offset < kFieldHeaderLength) return false;
    std::uint32_t rawFid;
    std::uint16_t rawLength;
    std::memcpy(&rawFid, data + offset, sizeof rawFid);
    std::memcpy(&rawLength, data + offset + 4, sizeof rawLength);
    fid = SwapBytes32(rawFid);
    fieldLength = SwapBytes16(rawLength);
    next = offset + kFieldHeaderLength + fieldLength;
    return next <= length;
}

void CExtFTCPFieldIterator::Attach(const char* data, int length) {
    m_entries.clear();
    m_data = data;
    m_length = length > 0 ? length : 0;
    int offset = 0;
    unsigned int fid;
    int fieldLength;
    int next;
    while (offset < m_length && ReadField(m_data, m_length, offset, fid, fieldLength, next)) {
        m_entries.push_back(TEntry{offset + kFieldHeaderLength, fid, fieldLength});
        offset = next;
    }
    m_cursor = m_entries.size();
}

void CExtFTCPFieldIterator::Reset() { m_cursor = 0; }

bool CExtFTCPFieldIterator::First() {
    m_cursor = 0;
    return !m_entries.empty();
}

bool CExtFTCPFieldIterator::Next() {
    if (!IsValid()) return false;
    ++m_cursor;
    return true;
}

unsigned int CExtFTCPFieldIterator::CurrentFid() const {
    return IsValid() ? m_entries[m_cursor].fid : 0;
}

const char* CExtFTCPFieldIterator::CurrentData() const {
    return IsValid() ? m_data + m_entries[m_cursor].offset : nullptr;
}

int CExtFTCPFieldIterator::CurrentLength() const {
    return IsValid() ? m_entries[m_cursor].length : 0;
}

bool CExtFTCPFieldIterator::GetNextField(CFldBase* field) {
    if (field == nullptr) return false;
    const auto fid = static_cast<unsigned int>(field->GetFid());
    while (IsValid() && m_entries[m_cursor].fid != fid) ++m_cursor;
    if (!IsValid()) return false;
    const TEntry& entry = m_entries[m_cursor++];
    const TFieldDesc* desc = field->GetFieldDesc();
    if (desc == nullptr) return false;
    TFieldDesc::StreamToStruct(desc, field->GetRecord(), m_data + entry.offset, entry.length);
    return true;
}
