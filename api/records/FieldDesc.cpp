/*
 * Turns records into wire bytes and back by walking a descriptor's member table, unless the
 * descriptor brings a whole-field routine, which then takes precedence. Both directions share one
 * member conversion. Decoding into a reused record falls back on clearing it and then running the
 * ordinary decode.
 */
#include "records/FieldDesc.h"

#include <cstdint>
#include <cstring>

#include "records/ByteOrder.h"

namespace {

// Serves encoding and decoding alike, since swapping bytes twice restores them. Numbers go through
// memcpy because packed wire offsets need not be aligned.
inline void Convert(const TFieldMember& m, const char* from, char* to) noexcept {
    switch (m.m_nType) {
        case FT_TEXT:
            std::memcpy(to, from, static_cast<std::size_t>(m.m_nSize));
            break;
        case FT_INT16: {
            std::uint16_t v;
            std::memcpy(&v, from, sizeof v);
            v = SwapBytes16(v);
            std::memcpy(to, &v, sizeof v);
            break;
        }
        case FT_INT32:
        case FT_FLOAT:
        case FT_DWORD: {
            std::uint32_t v;
            std::memcpy(&v, from, sizeof v);
            v = SwapBytes32(v);
            std::memcpy(to, &v, sizeof v);
            break;
        }
        case FT_DOUBLE:
        case FT_INT64:
        case FT_UINT64:
            SwapBytes64(from, to);
            break;
        default:
            break;
    }
}

}  // namespace

void TFieldDesc::StructToStream(const TFieldDesc* desc, const void* object, char* dest) noexcept {
    if (desc == nullptr) return;
    if (desc->m_pEncodeWhole != nullptr) {
        desc->m_pEncodeWhole(object, dest);
        return;
    }
    const char* record = static_cast<const char*>(object);
    for (int i = 0; i < desc->m_nMemberCount; ++i) {
        const TFieldMember& m = desc->m_pMembers[i];
        Convert(m, record + m.m_nPosition, dest + m.m_nStreamOffset);
    }
}

void TFieldDesc::StreamToStruct(const TFieldDesc* desc, void* object, const char* src,
                                int available) noexcept {
    if (desc == nullptr) return;
    // The unrolled decoder reads the full stream size without checking, so a shorter field must
    // take the loop.
    if (desc->m_pDecodeWhole != nullptr && available >= desc->m_nStreamSize) {
        desc->m_pDecodeWhole(object, src);
        return;
    }
    char* record = static_cast<char*>(object);
    int used = 0;
    for (int i = 0; i < desc->m_nMemberCount; ++i) {
        const TFieldMember& m = desc->m_pMembers[i];
        used += m.m_nSize;
        // Members are packed, so the running sum is where this one ends. With widths 4 and 8 and
        // 10 bytes available, the sums are 4 and 12: the first is decoded, the second stays
        // untouched.
        if (used > available) break;
        char* to = record + m.m_nPosition;
        Convert(m, src + m.m_nStreamOffset, to);
        // A reused record may hold a longer text behind; end the new one here.
        if (m.m_nType == FT_TEXT && m.m_nSize > 1) to[m.m_nSize] = '\0';
    }
}

void TFieldDesc::StreamToNewStruct(const TFieldDesc* desc, void* object, const char* src,
                                   int available) noexcept {
    if (desc == nullptr) return;
    if (desc->m_pDecodeNew != nullptr && available >= desc->m_nStreamSize) {
        desc->m_pDecodeNew(object, src);
        return;
    }
    // Clearing must come first: the decode leaves members it cannot fill as they were.
    std::memset(object, 0, desc->m_nRecordSize);
    StreamToStruct(desc, object, src, available);
}
