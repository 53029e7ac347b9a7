#include "core/FrontText.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace {

// One converter per thread: iconv_open is far dearer than a conversion.
class CGbkToUtf8 {
  public:
    CGbkToUtf8() : m_hCd(iconv_open("UTF-8", "GBK")) {}
    ~CGbkToUtf8() {
        if (Ok()) iconv_close(m_hCd);
    }
    CGbkToUtf8(const CGbkToUtf8&) = delete;
    CGbkToUtf8& operator=(const CGbkToUtf8&) = delete;

    bool Ok() const { return m_hCd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return m_hCd; }

  private:
    iconv_t m_hCd;
};

}  // namespace

CFrontText::CFrontText(const char* gbk) : CFrontText(gbk, gbk != nullptr ? std::strlen(gbk) : 0) {}

CFrontText::CFrontText(const char* gbk, std::size_t size) {
    m_Text[0] = '\0';
    if (gbk == nullptr || size == 0) return;
    // Fixed-size records may have no terminator.
    if (const void* end = std::memchr(gbk, '\0', size)) size = static_cast<const char*>(end) - gbk;
    thread_local CGbkToUtf8 converter;
    char* out = m_Text;
    std::size_t outLeft = sizeof m_Text - 1;
    if (!converter.Ok()) {
        // Without a converter only ASCII passes.
        for (std::size_t i = 0; i < size && outLeft > 0; ++i, --outLeft)
            *out++ = static_cast<unsigned char>(gbk[i]) < 0x80 ? gbk[i] : '?';
        *out = '\0';
        return;
    }
    iconv(converter.Handle(), nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(gbk);
    std::size_t inLeft = size;
    while (inLeft > 0 && outLeft > 0) {
        if (iconv(converter.Handle(), &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) break;
        // EILSEQ or EINVAL (a lead byte at the end): one byte becomes '?'.
        *out++ = '?';
        --outLeft;
        ++in;
        --inLeft;
    }
    *out = '\0';
}
