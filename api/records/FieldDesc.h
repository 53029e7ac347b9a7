#pragma once
// Field descriptors: how one record class lays its members out in memory and
// on the wire, and the codec that turns a record into a field's bytes and back.

#include <cstddef>

// Member type codes. The catalogue uses 0, 1, 2 and 4; the codec handles all.
enum TFieldType : int {
    FT_TEXT = 0,  // 1 char, or char[N+1] holding at most N characters
    FT_INT16 = 1,
    FT_INT32 = 2,
    FT_FLOAT = 3,
    FT_DOUBLE = 4,
    FT_DWORD = 5,
    FT_INT64 = 6,
    FT_UINT64 = 7,
};

struct TFieldMember {
    int m_nType;          // TFieldType; an unknown code is skipped both ways
    int m_nPosition;      // byte offset of the member in its record
    int m_nStreamOffset;  // byte offset of the member in the field's data
    int m_nSize;          // width on the wire
    const char* m_szName;
    bool m_bPassword;  // holds a password: never show it
};

// One per record class, built at compile time and read-only afterwards, so
// any thread may use it at any time.
struct TFieldDesc {
    // A whole field at once, unrolled from the member table (FieldCodec.h).
    using TEncodeWhole = void (*)(const void* object, char* dest) noexcept;
    using TDecodeWhole = void (*)(void* object, const char* src) noexcept;

    unsigned int m_nFid;
    unsigned short m_nStreamSize;  // bytes of one field on the wire
    const char* m_szName;          // class name, e.g. "CFldOrder"
    int m_nMemberCount;
    const TFieldMember* m_pMembers;  // m_nMemberCount entries in declaration order
    // Optional, and equal in effect to the loop over m_pMembers; without
    // them the codec walks the table. A field shorter than m_nStreamSize is
    // always decoded by the loop.
    TEncodeWhole m_pEncodeWhole = nullptr;
    TDecodeWhole m_pDecodeWhole = nullptr;
    // As m_pDecodeWhole, and every byte of the record that no member holds
    // set to zero.
    TDecodeWhole m_pDecodeNew = nullptr;
    std::size_t m_nRecordSize = 0;

    // Writes the record's members into dest as m_nStreamSize bytes of field
    // data. dest must have room for them.
    static void StructToStream(const TFieldDesc* desc, const void* object, char* dest) noexcept;

    // Reads the members that lie wholly within the first `available` bytes
    // of src into the record; the others keep their values. A text member of
    // width N > 1 is terminated behind its N bytes.
    static void StreamToStruct(const TFieldDesc* desc, void* object, const char* src,
                               int available) noexcept;

    // The record as a new one of its class reads after StreamToStruct: every
    // byte is written (members past `available` zero), whatever it held, so a
    // record reused from one field to the next needs no clearing.
    static void StreamToNewStruct(const TFieldDesc* desc, void* object, const char* src,
                                  int available) noexcept;
};

// Memory width of a member of the given type and wire size.
constexpr int FieldMemberMemorySize(int type, int size) {
    return type == FT_TEXT && size > 1 ? size + 1 : size;
}

// The invariants every descriptor keeps: members back to back on the wire
// summing to the stream size, positions growing without overlap inside the
// record, and wire sizes that fit the type. Checked at compile time.
constexpr bool FieldMembersWellFormed(const TFieldMember* members, int count, int streamSize,
                                      std::size_t recordSize) {
    int offset = 0;
    long end = 0;
    for (int i = 0; i < count; ++i) {
        const TFieldMember& m = members[i];
        switch (m.m_nType) {
            case FT_TEXT:
                if (m.m_nSize < 1) return false;
                break;
            case FT_INT16:
                if (m.m_nSize != 2) return false;
                break;
            case FT_INT32:
            case FT_FLOAT:
            case FT_DWORD:
                if (m.m_nSize != 4) return false;
                break;
            case FT_DOUBLE:
            case FT_INT64:
            case FT_UINT64:
                if (m.m_nSize != 8) return false;
                break;
            default:
                return false;
        }
        if (m.m_nStreamOffset != offset || m.m_nPosition < end) return false;
        offset += m.m_nSize;
        end = m.m_nPosition + FieldMemberMemorySize(m.m_nType, m.m_nSize);
    }
    return offset == streamSize && static_cast<std::size_t>(end) <= recordSize;
}
