// The record decoder over every catalogue class: the first byte picks the class,
// the rest is field data of any length. Whatever was decoded must encode back to
// the very bytes it came from.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "records/FieldCatalogue.h"

namespace {

// Bytes of the record the descriptor lays out: up to the end of its last member.
int RecordSize(const TFieldDesc& desc) {
    int end = 0;
    for (int i = 0; i < desc.m_nMemberCount; ++i) {
        const TFieldMember& m = desc.m_pMembers[i];
        end = std::max(end, m.m_nPosition + FieldMemberMemorySize(m.m_nType, m.m_nSize));
    }
    return end;
}

// Length of the leading members that lie wholly within available bytes.
int DecodedLength(const TFieldDesc& desc, int available) {
    int used = 0;
    for (int i = 0; i < desc.m_nMemberCount; ++i) {
        if (used + desc.m_pMembers[i].m_nSize > available) break;
        used += desc.m_pMembers[i].m_nSize;
    }
    return used;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const TFieldDesc* const> catalogue = GetFieldCatalogue();
    const TFieldDesc& desc = *catalogue[data[0] % catalogue.size()];
    const char* field = reinterpret_cast<const char*>(data + 1);
    const int available = static_cast<int>(std::min<std::size_t>(size - 1, 1 << 20));

    // Exactly as large as the record, so a write behind it is caught; the field data
    // is copied into a buffer of its own length for the same reason on the read side.
    const int recordSize = RecordSize(desc);
    std::unique_ptr<char[]> record(new char[std::max(recordSize, 1)]());
    std::unique_ptr<char[]> input(new char[std::max(available, 1)]);
    std::memcpy(input.get(), field, static_cast<std::size_t>(available));
    TFieldDesc::StreamToStruct(&desc, record.get(), input.get(), available);

    std::unique_ptr<char[]> stream(new char[std::max<int>(desc.m_nStreamSize, 1)]());
    TFieldDesc::StructToStream(&desc, record.get(), stream.get());
    const int decoded = DecodedLength(desc, available);
    if (std::memcmp(stream.get(), input.get(), static_cast<std::size_t>(decoded)) != 0)
        std::abort();

    // Members that were not decoded keep the zeros they had, and zeros go both ways.
    std::unique_ptr<char[]> again(new char[std::max(recordSize, 1)]());
    TFieldDesc::StreamToStruct(&desc, again.get(), stream.get(), desc.m_nStreamSize);
    if (std::memcmp(record.get(), again.get(), static_cast<std::size_t>(recordSize)) != 0) {
        std::abort();
    }
    return 0;
}
