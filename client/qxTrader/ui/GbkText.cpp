#include "ui/GbkText.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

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

    // As much of `in` as converts into `out`, up to its first byte that does not: the bytes
    // written; `consumed` the bytes of `in` read.
    std::size_t ConvertSome(std::string_view in, char* out, std::size_t outSize, std::size_t& consumed) {
        consumed = 0;
        if (!Ok() || in.empty()) return 0;
        iconv(m_hCd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char* dst = out;
        std::size_t dstLeft = outSize;
        iconv(m_hCd, &src, &srcLeft, &dst, &dstLeft);
        consumed = in.size() - srcLeft;
        return outSize - dstLeft;
    }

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
            std::memcpy(out.data() + used, replacement.data(), replacement.size());
            used += replacement.size();
        }
        out.resize(used);
        return out;
    }

  private:
    iconv_t m_hCd;
};

// GBK's characters by code, read once from the system's converter, so that a text is decoded
// straight into UTF-16 without a converter call per text (a 20,000-row board converts 20,000
// names at once). 0: not a character.
class CGbkTable {
  public:
    CGbkTable() {
        CConverter converter("UTF-16LE", "GBK");
        for (unsigned b = 0x80; b <= 0xFF; ++b) {
            const char single[1] = {static_cast<char>(b)};
            m_Single[b - 0x80] = One(converter, std::string_view(single, 1));
        }
        for (unsigned lead = kLeadFirst; lead <= kLeadLast; ++lead) FillRow(converter, lead);
    }

    // The character of the pair (lead, trail), or 0.
    char16_t Pair(unsigned char lead, unsigned char trail) const {
        if (lead < kLeadFirst || lead > kLeadLast || trail < kTrailFirst || trail > kTrailLast) return 0;
        return m_Pairs[(lead - kLeadFirst) * kTrails + (trail - kTrailFirst)];
    }
    // The character of a single byte above 0x7f, or 0.
    char16_t Single(unsigned char b) const { return m_Single[b - 0x80]; }

  private:
    static constexpr unsigned kLeadFirst = 0x81, kLeadLast = 0xFE, kTrailFirst = 0x40, kTrailLast = 0xFE;
    static constexpr unsigned kTrails = kTrailLast - kTrailFirst + 1;

    // The pairs of one lead byte, converted as one text: a pair that is no character stops
    // the converter, is left 0 and skipped.
    void FillRow(CConverter& converter, unsigned lead) {
        char row[kTrails * 2];
        for (unsigned t = 0; t < kTrails; ++t) {
            row[2 * t] = static_cast<char>(lead);
            row[2 * t + 1] = static_cast<char>(kTrailFirst + t);
        }
        char16_t* pairs = &m_Pairs[(lead - kLeadFirst) * kTrails];
        unsigned t = 0;
        while (t < kTrails) {
            if (kTrailFirst + t == 0x7F) {  // not a trail byte, and DEL alone would convert
                ++t;
                continue;
            }
            unsigned last = t;  // up to DEL or the row's end
            while (last < kTrails && kTrailFirst + last != 0x7F) ++last;
            unsigned char out[kTrails * 2];
            std::size_t consumed = 0;
            const std::size_t written =
                converter.ConvertSome(std::string_view(row + 2 * t, 2 * (last - t)), reinterpret_cast<char*>(out), sizeof out, consumed);
            if (written != consumed || consumed % 2 != 0) {
                // Not one unit per pair: each pair of the rest of the row alone.
                for (; t < kTrails; ++t)
                    if (kTrailFirst + t != 0x7F) pairs[t] = One(converter, std::string_view(row + 2 * t, 2));
                return;
            }
            for (std::size_t k = 0; k < consumed / 2; ++k, ++t)
                pairs[t] = static_cast<char16_t>(out[2 * k] | out[2 * k + 1] << 8);
            if (t < last) ++t;  // stopped at a pair that is no character
        }
    }

    // The one UTF-16 unit `code` converts to whole, or 0.
    static char16_t One(CConverter& converter, std::string_view code) {
        unsigned char out[8];
        std::size_t consumed = 0;
        if (converter.ConvertSome(code, reinterpret_cast<char*>(out), sizeof out, consumed) != 2 || consumed != code.size())
            return 0;
        return static_cast<char16_t>(out[0] | out[1] << 8);
    }

    char16_t m_Single[0x80]{};
    char16_t m_Pairs[(kLeadLast - kLeadFirst + 1) * kTrails]{};
};

const CGbkTable& GbkTable() {
    static const CGbkTable table;
    return table;
}

}  // namespace

QString FromGbk(std::string_view gbk) {
    const auto* in = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t size = gbk.size();
    if (std::all_of(in, in + size, [](unsigned char b) { return b < 0x80; }))
        return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(size));
    const CGbkTable& table = GbkTable();
    QString out(static_cast<qsizetype>(size), Qt::Uninitialized);  // never more units than bytes
    QChar* const begin = out.data();
    QChar* dst = begin;
    std::size_t i = 0;
    while (i < size) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            *dst++ = QLatin1Char(static_cast<char>(b));
            ++i;
        } else if (const char16_t pair = i + 1 < size ? table.Pair(b, in[i + 1]) : 0; pair != 0) {
            *dst++ = QChar(pair);
            i += 2;
        } else {
            // A byte that starts no character is replaced alone; the bytes after it are read
            // again, so a damaged record still shows the rest.
            const char16_t single = table.Single(b);
            *dst++ = single != 0 ? QChar(single) : QChar(QChar::ReplacementCharacter);
            ++i;
        }
    }
    out.truncate(dst - begin);
    return out;
}

std::string ToGbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    thread_local CConverter converter("GBK", "UTF-8");
    return converter.Run(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), "?");
}
