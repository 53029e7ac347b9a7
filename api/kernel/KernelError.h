#pragma once

// What the kernel's errors carry: a constant message and where it was raised.
// Thrown and caught by value, as one of the kinds derived below it.
class CKernelError {
  public:
    explicit CKernelError(const char* msg, const char* file = "", int line = 0)
        : m_msg(msg), m_file(file), m_line(line) {}

    const char* GetMsg() const { return m_msg; }
    const char* GetFile() const { return m_file; }
    int GetLine() const { return m_line; }

  private:
    const char* m_msg;
    const char* m_file;
    int m_line;
};
