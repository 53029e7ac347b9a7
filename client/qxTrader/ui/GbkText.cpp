#include "ui/GbkText.h"

#include <iconv.h>

#include <cerrno>

namespace {

// One converter per thread and direction: iconv_open is far dearer than a conversion.
class CConverter {
  public:
    CConverter(const char* to, const char* from) : m_hCd(iconv_open(to, from)) {}
    ~CConverter() {
        if (Ok()) iconv_close(m_hCd);
    }
    CConverter(const CConverter&) = delete;
    CConverter& operator=(const CConverter&) = delete;

    bool Ok() const { return m_hCd != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; an input byte sequence that does not convert is replaced.
    std::string Run(std::string_view in, std::string_view replacement) {
        std::string out;
        if (!Ok() || in.empty()) return out;
        iconv(m_hCd, nullptr, nullptr, nullptr, nullptr);
        out.resize(in.size() * 2 + 8);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        size_t used = 0;
        while (srcLeft > 0) {
            char* dst = out.data() + used;
            size_t dstLeft = out.size() - used;
            const size_t rc = iconv(m_hCd, &src, &srcLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (rc != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL: skip one input byte, or one UTF-8 sequence.
            size_t skip = 1;
            const auto lead = static_cast<unsigned char>(*src);
            if (lead >= 0xC0) {
                skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
                if (skip > srcLeft) skip = srcLeft;
            }
            src += skip;
            srcLeft -= skip;
            if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
            out.replace(used, replacement.size(), replacement);
            used += replacement.size();
        }
        out.resize(used);
        return out;
    }

  private:
    iconv_t m_hCd;
};

}  // namespace

QString FromGbk(std::string_view gbk) {
    bool ascii = true;
    for (char ch : gbk) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
    thread_local CConverter converter("UTF-8", "GBK");
    const std::string utf8 = converter.Run(gbk, "\xEF\xBF\xBD");
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToGbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    thread_local CConverter converter("GBK", "UTF-8");
    return converter.Run(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), "?");
}
