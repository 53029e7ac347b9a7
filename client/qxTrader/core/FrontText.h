#pragma once
// What the libraries and the fronts say comes as GBK; the message log and the log file hold
// UTF-8, like every text of our own. The records keep the GBK as it came.

#include <cstddef>

class CFrontText {
  public:
    // Converts on the stack: no allocation on the order path. Bytes that are not GBK become
    // '?'; a text longer than the buffer is cut at a character.
    explicit CFrontText(const char* gbk);
    CFrontText(const char* gbk, std::size_t size);

    const char* c_str() const { return m_Text; }

  private:
    char m_Text[256];
};
