// The host-date reader. The input is written as the host-date file, of any
// size and bytes; Open must read at most the record from it, and the day it
// hands out must be terminated within its 9 bytes whatever the file held.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzUtil.h"
#include "session/HostDateFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    static const std::string path = fuzz::TempFolder() + "/TRADE_HOSTDATE_fuzz.dat";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();

    CHostDateFile file;
    const bool whole = file.Open(path.c_str());
    if (!file.IsOpen()) std::abort();
    if (whole != (size >= CHostDateFile::kRecordSize)) std::abort();
    const char* day = file.GetRecord();
    const std::size_t len = strnlen(day, CHostDateFile::kRecordSize);
    if (len > CHostDateFile::kRecordSize - 1) std::abort();
    // The day is the file's first bytes up to its first zero, at most 8 of them.
    std::size_t expect = 0;
    while (expect < size && expect < CHostDateFile::kRecordSize - 1 && data[expect] != 0) ++expect;
    if (len != expect || std::memcmp(day, data, len) != 0) std::abort();

    // A write of that day lands at the start of the file and leaves the rest.
    char record[CHostDateFile::kRecordSize] = {};
    std::memcpy(record, day, len);
    if (!file.Write(record)) std::abort();
    file.Close();
    f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) std::abort();
    char back[CHostDateFile::kRecordSize + 1] = {};
    const std::size_t got = std::fread(back, 1, sizeof back, f);
    std::fclose(f);
    if (got < CHostDateFile::kRecordSize) std::abort();
    if (std::memcmp(back, record, CHostDateFile::kRecordSize) != 0) std::abort();
    if (got > CHostDateFile::kRecordSize && static_cast<std::uint8_t>(back[CHostDateFile::kRecordSize]) != data[CHostDateFile::kRecordSize]) std::abort();
    return 0;
}
