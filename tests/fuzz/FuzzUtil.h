#pragma once
// Helpers shared by the fuzz targets: wire integers read independently of the
// code under test, catalogue look-up by fid, a temporary folder per process.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>

#include "records/FieldCatalogue.h"

namespace fuzz {

inline unsigned int Be16(const std::uint8_t* p) { return p[0] << 8 | p[1]; }

inline std::uint32_t Be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The catalogue descriptor of a fid, or null.
inline const TFieldDesc* FieldDescOf(unsigned int fid) {
    static const auto byFid = [] {
        std::unordered_map<unsigned int, const TFieldDesc*> map;
        for (const TFieldDesc* desc : GetFieldCatalogue()) map.emplace(desc->m_nFid, desc);
        return map;
    }();
    const auto it = byFid.find(fid);
    return it != byFid.end() ? it->second : nullptr;
}

// Bytes of the record the descriptor lays out: up to the end of its last member.
inline int RecordSize(const TFieldDesc& desc) {
    int end = 0;
    for (int i = 0; i < desc.m_nMemberCount; ++i) {
        const TFieldMember& m = desc.m_pMembers[i];
        end = std::max(end, m.m_nPosition + FieldMemberMemorySize(m.m_nType, m.m_nSize));
    }
    return end;
}

// A folder of this process under the system's temporary folder, made once and
// removed at exit.
inline const std::string& TempFolder() {
    struct TFolder {
        TFolder() {
            const char* base = std::getenv("TMPDIR");
            path = std::string(base != nullptr && *base ? base : "/tmp") + "/qxfuzz.XXXXXX";
            if (::mkdtemp(path.data()) == nullptr) std::abort();
        }
        ~TFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::string path;
    };
    static const TFolder folder;
    return folder.path;
}

}  // namespace fuzz
