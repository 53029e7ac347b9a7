/*
 * Builds records at run time from a field descriptor alone and filters them by the texts of a
 * query. CAnyRecord sizes and zeroes its storage, DecodeFrom fills it from a package, and
 * QueryMatches compares such a query with a candidate record. Members pair up by name, so the two
 * descriptors may differ in layout.
 */
#include "AnyRecord.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "ReceivedPackage.h"

namespace {

// Bytes a record of this descriptor takes in memory.
size_t RecordSize(const TFieldDesc* d) {
    // The furthest member end counts, so members need not be listed in order of position.
    size_t size = 0;
    for (int i = 0; i < d->m_nMemberCount; ++i) {
        const TFieldMember& m = d->m_pMembers[i];
        size = std::max(
            size, static_cast<size_t>(m.m_nPosition + FieldMemberMemorySize(m.m_nType, m.m_nSize)));
    }
    return size;
}

std::string_view MemberText(const TFieldMember& m, const void* record) {
    const char* at = static_cast<const char*>(record) + m.m_nPosition;
    // A text of width 1 is a bare character without terminator; longer ones end at the first zero
    // byte or at their width.
    return std::string_view(at, m.m_nSize == 1 ? (*at ? 1 : 0) : strnlen(at, m.m_nSize));
}

}  // namespace

CAnyRecord::CAnyRecord(const TFieldDesc* desc)
    : m_pDesc(desc),
      m_Words(
          std::make_unique<std::max_align_t[]>(RecordSize(desc) / sizeof(std::max_align_t) + 1)) {
    // The + 1 rounds the division up: with 16-byte units, 40 bytes give 40 / 16 + 1 = 3 units.
    std::memset(m_Words.get(), 0,
                (RecordSize(desc) / sizeof(std::max_align_t) + 1) * sizeof(std::max_align_t));
}

bool CAnyRecord::DecodeFrom(const TReceivedPackage& package) {
    for (const auto& f : package.m_Fields) {
        if (f.m_nFid != m_pDesc->m_nFid) continue;
        TFieldDesc::StreamToStruct(m_pDesc, Get(), f.m_Data.data(),
                                   static_cast<int>(f.m_Data.size()));
        return true;
    }
    return false;
}

bool QueryMatches(const TFieldDesc* qd, const void* query, const TFieldDesc* rd,
                  const void* record) {
    for (int i = 0; i < qd->m_nMemberCount; ++i) {
        const TFieldMember& q = qd->m_pMembers[i];
        if (q.m_nType != FT_TEXT) continue;
        std::string_view want = MemberText(q, query);
        if (want.empty()) continue;
        for (int j = 0; j < rd->m_nMemberCount; ++j) {
            const TFieldMember& r = rd->m_pMembers[j];
            if (r.m_nType == FT_TEXT && std::strcmp(r.m_szName, q.m_szName) == 0 &&
                MemberText(r, record) != want)
                return false;
        }
    }
    return true;
}
