/*
 * Looks fields up in one received package and prints the package as a line of text. GetField and
 * Describe both walk m_Fields in body order and decode through TFieldDesc::StreamToStruct:
 * GetField into the caller's wrapper, Describe into a scratch buffer laid out by a descriptor
 * found by fid. The stored bytes are not changed by either.
 */
#include "ReceivedPackage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "records/FieldCatalogue.h"

bool TReceivedPackage::GetField(CFldBase& field, int nth) const {
    const TFieldDesc* desc = field.GetFieldDesc();
    if (!desc) return false;
    for (const auto& f : m_Fields) {
        if (f.m_nFid != desc->m_nFid) continue;
        // Only fields of the wanted fid count nth down: with nth 1 the first match takes it to 0
        // and the second is decoded. A negative nth acts as 0.
        if (nth-- > 0) continue;
        TFieldDesc::StreamToStruct(desc, field.GetRecord(), f.m_Data.data(),
                                   static_cast<int>(f.m_Data.size()));
        return true;
    }
    // The wrapper's record is untouched here, so callers can raise nth until this comes back
    // false.
    return false;
}

int TReceivedPackage::CountFields(unsigned int fid) const {
    int n = 0;
    for (const auto& f : m_Fields)
        if (f.m_nFid == fid) ++n;
    return n;
}

namespace {

const TFieldDesc* FindDesc(unsigned int fid) {
    for (const TFieldDesc* d : GetFieldCatalogue())
        if (d->m_nFid == fid && d != &TFMPHeader::m_Desc && d != &TFTCPHeader::m_Desc &&
            d != &CFTCPVarLengthField::m_Desc)
            return d;
    return nullptr;
}

void AppendMember(std::string& out, const TFieldMember& m, const char* record) {
    char buf[64];
    out += ' ';
    out += m.m_szName;
    out += '=';
    const char* at = record + m.m_nPosition;
    // Tested before the type, so a password of whatever type is masked, and the fixed six stars
    // don't give away its length.
    if (m.m_bPassword) {
        out += "******";
        return;
    }
    switch (m.m_nType) {
        case FT_TEXT:
            if (m.m_nSize == 1) {
                if (*at) out += *at;
            } else {
                // A text that fills its member has no terminator; the bound stops the read at the
                // member's end.
                out.append(at, strnlen(at, m.m_nSize));
            }
            return;
        case FT_INT16: {
            short v;
            // Copied out because a member's position need not be aligned for its type.
            std::memcpy(&v, at, sizeof v);
            std::snprintf(buf, sizeof buf, "%d", v);
            break;
        }
        case FT_INT32: {
            int v;
            std::memcpy(&v, at, sizeof v);
            std::snprintf(buf, sizeof buf, "%d", v);
            break;
        }
        case FT_DOUBLE: {
            double v;
            std::memcpy(&v, at, sizeof v);
            std::snprintf(buf, sizeof buf, "%g", v);
            break;
        }
        default:
            std::snprintf(buf, sizeof buf, "?");
    }
    out += buf;
}

}  // namespace

std::string TReceivedPackage::Describe() const {
    char head[160];
    // A zero Chain becomes '-' because a zero byte would end the text early when head is copied
    // into out.
    std::snprintf(head, sizeof head,
                  "conn=%d tid=%u series=%u chain=%c seq=%d storage=%d req=%d up=%d fields=%u",
                  m_nConnection, m_Header.Tid, m_Header.SequenceSeries,
                  m_Header.Chain ? m_Header.Chain : '-', m_Header.SequenceNo, m_Header.StorageSeqNo,
                  m_Header.URequestID, static_cast<unsigned char>(m_Header.UpMarketID),
                  m_Header.FieldCount);
    std::string out = head;
    std::vector<char> record;
    for (const auto& f : m_Fields) {
        const TFieldDesc* desc = FindDesc(f.m_nFid);
        if (!desc) {
            out += " | fid " + std::to_string(f.m_nFid) + " (" + std::to_string(f.m_Data.size()) +
                   " bytes)";
            continue;
        }
        out += " | ";
        out += desc->m_szName;
        // The record must reach the furthest member end, whatever the members' order: ends at 12
        // and 16 give 16 bytes.
        size_t size = 0;
        for (int i = 0; i < desc->m_nMemberCount; ++i) {
            const TFieldMember& m = desc->m_pMembers[i];
            size = std::max(size, static_cast<size_t>(m.m_nPosition +
                                                      FieldMemberMemorySize(m.m_nType, m.m_nSize)));
        }
        // Zeroed for each field, as the buffer is reused and a former field's values must not show
        // through.
        record.assign(size, 0);
        TFieldDesc::StreamToStruct(desc, record.data(), f.m_Data.data(),
                                   static_cast<int>(f.m_Data.size()));
        for (int i = 0; i < desc->m_nMemberCount; ++i)
            AppendMember(out, desc->m_pMembers[i], record.data());
    }
    return out;
}
