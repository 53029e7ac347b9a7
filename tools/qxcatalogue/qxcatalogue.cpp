// Prints the field catalogue as it is compiled in, one line per member:
//   class fid stream-size index name type-code stream-offset width
// A class without members gets one line with index -1.

#include <cstdio>

#include "records/FieldCatalogue.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: %s\n(prints every member of every field class)\n", argv[0]);
        return 2;
    }
    std::printf("# %-30s %4s %5s %5s %-28s %4s %6s %5s\n", "class", "fid", "size", "index", "name",
                "type", "offset", "width");
    for (const TFieldDesc* desc : GetFieldCatalogue()) {
        if (desc->m_nMemberCount == 0)
            std::printf("%-32s %4u %5u %5d %-28s %4s %6s %5s\n", desc->m_szName, desc->m_nFid,
                        static_cast<unsigned>(desc->m_nStreamSize), -1, "-", "-", "-", "-");
        for (int i = 0; i < desc->m_nMemberCount; ++i) {
            const TFieldMember& m = desc->m_pMembers[i];
            std::printf("%-32s %4u %5u %5d %-28s %4d %6d %5d\n", desc->m_szName, desc->m_nFid,
                        static_cast<unsigned>(desc->m_nStreamSize), i, m.m_szName, m.m_nType,
                        m.m_nStreamOffset, m.m_nSize);
        }
    }
    return std::ferror(stdout) ? 1 : 0;
}
