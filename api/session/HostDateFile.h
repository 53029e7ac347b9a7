#pragma once

#include <cstdio>

// The small file that remembers the trading day of the last login that
// brought a new day: 8 characters and a zero byte.
class CHostDateFile {
  public:
    static constexpr int kRecordSize = 9;

    CHostDateFile() = default;
    ~CHostDateFile() { Close(); }
    CHostDateFile(const CHostDateFile&) = delete;
    CHostDateFile& operator=(const CHostDateFile&) = delete;

    // Opens the file and reads its record; a missing file is created holding
    // the current record. False when no whole record could be read or
    // written, or no file could be opened.
    bool Open(const char* path);
    // Takes the record and writes it at the start of the file; false with no
    // file or when the write fails (the record is kept either way).
    bool Write(const char* record);
    void Close();

    // Always terminated within its 9 bytes, whatever the file held.
    const char* GetRecord() const { return m_Record; }
    bool IsOpen() const { return m_pFile != nullptr; }

  private:
    std::FILE* m_pFile = nullptr;
    char m_Record[kRecordSize] = {};
};
