#pragma once
// The text of a message-log entry: UTF-8 held at its own length, so that a day's log of
// short messages does not keep a full-size buffer per line. Reads as a terminated text
// (const char*), and as a range of bytes, which byte views take whole without a scan.

#include <cstdarg>
#include <cstddef>
#include <string>

class CMsgText {
  public:
    // The longest text kept, in bytes.
    static constexpr std::size_t kMaxBytes = 1031;

    // Formats as vsnprintf does; a longer result is cut behind the last whole character that
    // fits in kMaxBytes.
    void FormatV(const char* format, std::va_list args);

    operator const char*() const { return m_Text.c_str(); }  // implicit: readers take a terminated text
    const char* c_str() const { return m_Text.c_str(); }
    const char* data() const { return m_Text.data(); }
    std::size_t size() const { return m_Text.size(); }
    const char* begin() const { return m_Text.data(); }
    const char* end() const { return m_Text.data() + m_Text.size(); }

  private:
    std::string m_Text;
};
