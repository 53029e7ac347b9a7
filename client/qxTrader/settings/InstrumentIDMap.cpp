#include "settings/InstrumentIDMap.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "settings/XmlStore.h"

namespace {

// Reads the archive as the archive library writes it: the XML head, the list's
// elements in their order, class attributes where they first appear. False at
// anything else.
class CListArchiveReader {
  public:
    explicit CListArchiveReader(std::string_view text) : m_Text(text) {}

    bool Read(TInstrumentIDMap& list) {
        unsigned long long version = 0;
        unsigned long long count = 0;
        if (!Literal("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>") ||
            !Literal("<!DOCTYPE boost_serialization>") ||
            !Literal("<boost_serialization signature=\"serialization::archive\" version=\"") || !Number(version) ||
            version > static_cast<unsigned long long>(boost::archive::BOOST_ARCHIVE_VERSION()) || !Literal("\">") || !Open("templateStruct", true, '0') ||
            !Open("mi_core", true, '2') || !Open("count", false, 0) || !Number(count) || !Close("count") ||
            !Open("value_version", true, '0') || !Close("value_version"))
            return false;
        std::string id;
        for (unsigned long long n = 0; n < count; ++n) {
            unsigned long long position = 0;
            if (!Open("item", n == 0, '0') || !Open("left", false, 0) || !Number(position) || position > UINT_MAX ||
                !Close("left") || !Open("right", false, 0) || !Text(id) || !Close("right") || !Close("item") ||
                !Open("position", n == 0, '0') || !Close("position"))
                return false;
            // The archive lists the entries in the order of their ids: the end is the place.
            list.right.insert(list.right.end(), TInstrumentIDMap::right_value_type(id, static_cast<unsigned>(position)));
        }
        if (list.size() != count) return false;  // a position or an id listed twice
        if (!Open("position", count == 0, '0') || !Close("position") || !Close("mi_core") || !Close("templateStruct") ||
            !Close("boost_serialization"))
            return false;
        SkipSpace();
        return m_At == m_Text.size();
    }

  private:
    void SkipSpace() {
        while (m_At < m_Text.size() && (m_Text[m_At] == ' ' || m_Text[m_At] == '\t' || m_Text[m_At] == '\n' ||
                                        m_Text[m_At] == '\r'))
            ++m_At;
    }
    bool Literal(std::string_view literal, bool skipSpace = true) {
        if (skipSpace) SkipSpace();
        if (m_Text.substr(m_At, literal.size()) != literal) return false;
        m_At += literal.size();
        return true;
    }
    // "<name>", or with the class attributes of the element's first appearance.
    bool Open(std::string_view name, bool withAttributes, char version) {
        if (!Literal("<") || !Literal(name, false)) return false;
        if (!withAttributes) return Literal(">", false);
        unsigned long long classId = 0;
        const char tail[] = {'"', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n', '=', '"', version, '"', '>', '\0'};
        return Literal(" class_id=\"", false) && Number(classId) && Literal("\" tracking_level=\"0", false) &&
               Literal(tail, false);
    }
    bool Close(std::string_view name) { return Literal("</") && Literal(name, false) && Literal(">", false); }
    // Decimal digits only, at most 18 of them.
    bool Number(unsigned long long& value) {
        value = 0;
        const size_t first = m_At;
        while (m_At < m_Text.size() && m_At - first < 18 && m_Text[m_At] >= '0' && m_Text[m_At] <= '9')
            value = value * 10 + static_cast<unsigned>(m_Text[m_At++] - '0');
        return m_At > first && (m_At == m_Text.size() || m_Text[m_At] < '0' || m_Text[m_At] > '9');
    }
    // The element's text up to its closing tag, with the five entities the writer makes.
    bool Text(std::string& out) {
        out.clear();
        while (m_At < m_Text.size() && m_Text[m_At] != '<') {
            const size_t amp = m_Text.find_first_of("&<", m_At);
            if (amp == std::string_view::npos) return false;
            out.append(m_Text.data() + m_At, amp - m_At);
            m_At = amp;
            if (m_Text[m_At] == '<') break;
            static constexpr std::pair<std::string_view, char> kEntities[] = {
                {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool known = false;
            for (const auto& [entity, ch] : kEntities) {
                if (m_Text.substr(m_At, entity.size()) == entity) {
                    out.push_back(ch);
                    m_At += entity.size();
                    known = true;
                    break;
                }
            }
            if (!known) return false;
        }
        return m_At < m_Text.size();
    }

    std::string_view m_Text;
    size_t m_At = 0;
};

}  // namespace

int LoadInstrumentIDMap(TInstrumentIDMap& list, const std::string& path) {
    std::string text;
    {
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
        if (file == nullptr) return LoadFromXml(list, path);  // it tells a missing file from an unreadable one
        // Read into one block of the file's size (a 20,000-entry list is a megabyte).
        if (std::fseek(file.get(), 0, SEEK_END) == 0) {
            const long size = std::ftell(file.get());
            if (size > 0) text.reserve(static_cast<size_t>(size));
            std::rewind(file.get());
        }
        char buffer[1 << 16];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
        if (std::ferror(file.get())) return LoadFromXml(list, path);
    }
    TInstrumentIDMap loaded;
    if (!CListArchiveReader(text).Read(loaded)) return LoadFromXml(list, path);
    list.swap(loaded);  // the map has no move: an assignment would copy every entry
    return 0;
}
