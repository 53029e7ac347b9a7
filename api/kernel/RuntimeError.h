#pragma once

// Raised when the system under the kernel fails (a socket mode that cannot be set,
// a file that cannot be mapped). Thrown and caught by value.
class CRuntimeError {
  public:
    explicit CRuntimeError(const char* msg, const char* file = "", int line = 0)
        : m_msg(msg), m_file(file), m_line(line) {}

    const char* GetMsg() const { return m_msg; }
    const char* GetFile() const { return m_file; }
    int GetLine() const { return m_line; }

  private:
    const char* m_msg;
    const char* m_file;
    int m_line;
};
