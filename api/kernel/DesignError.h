#pragma once

// Raised when the program misuses the kernel (a missing channel, a wrong address).
// Thrown and caught by value; the message is a constant text.
class CDesignError {
  public:
    explicit CDesignError(const char* msg, const char* file = "", int line = 0)
        : m_msg(msg), m_file(file), m_line(line) {}

    const char* GetMsg() const { return m_msg; }
    const char* GetFile() const { return m_file; }
    int GetLine() const { return m_line; }

  private:
    const char* m_msg;
    const char* m_file;
    int m_line;
};
