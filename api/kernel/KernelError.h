#pragma once

// What the kernel's errors carry: a constant message and where it was raised.
// Thrown and caught by value, as one of the kinds derived below it.
class CKernelError {
  public:
    explicit CKernelError(const char* msg, const char* file = "", int line = 0)
        : m_pMsg(msg), m_pFile(file), m_nLine(line) {}

    const char* GetMsg() const { return m_pMsg; }
    const char* GetFile() const { return m_pFile; }
    int GetLine() const { return m_nLine; }

  private:
    const char* m_pMsg;
    const char* m_pFile;
    int m_nLine;
};
