#include "session/HostDateFile.h"

#include <cerrno>
#include <cstring>

bool CHostDateFile::Open(const char* path) {
    Close();
    m_pFile = std::fopen(path, "r+b");
    if (m_pFile != nullptr) {
        const std::size_t read = std::fread(m_Record, 1, kRecordSize, m_pFile);
        // The day is compared as text: a file without its zero byte must not
        // let anyone read past the record.
        m_Record[kRecordSize - 1] = '\0';
        return read == kRecordSize;
    }
    // Only a missing file is created; one that exists but cannot be opened
    // is left as it is.
    if (errno != ENOENT) return false;
    m_pFile = std::fopen(path, "wb");
    if (m_pFile == nullptr) return false;
    const bool written = std::fwrite(m_Record, 1, kRecordSize, m_pFile) == kRecordSize;
    return std::fflush(m_pFile) == 0 && written;
}

bool CHostDateFile::Write(const char* record) {
    std::memcpy(m_Record, record, kRecordSize);
    m_Record[kRecordSize - 1] = '\0';
    if (m_pFile == nullptr) return false;
    if (std::fseek(m_pFile, 0, SEEK_SET) != 0) return false;
    const bool written = std::fwrite(m_Record, 1, kRecordSize, m_pFile) == kRecordSize;
    return std::fflush(m_pFile) == 0 && written;
}

void CHostDateFile::Close() {
    if (m_pFile != nullptr) std::fclose(m_pFile);
    m_pFile = nullptr;
}
