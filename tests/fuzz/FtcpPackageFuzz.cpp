// The FTCP header check, the field iterator and the package log, on one frame body
// holding any bytes. The verdict, the header and the field list are worked out
// again from the bytes; every field with a catalogue class is decoded as a stream
// handler would, GetSingleField must find the first field of its fid, and the
// parsed package is dumped into a package log in a temporary folder.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzUtil.h"
#include "kernel/ExtFTCPFieldIterator.h"
#include "kernel/FMPPackage.h"
#include "kernel/FTCPPackage.h"
#include "records/FldBase.h"
#include "kernel/PackageLog.h"

namespace {

struct TField {
    unsigned int fid;
    std::size_t offset;  // of the data in the body
    std::size_t length;
};

// Complete fields from the start of the body; a field that runs past the end is
// not listed, nor anything behind it.
std::vector<TField> ExpectFields(const std::uint8_t* body, std::size_t n) {
    std::vector<TField> fields;
    std::size_t at = 0;
    while (n - at >= CExtFTCPFieldIterator::kFieldHeaderLength) {
        const std::size_t length = fuzz::Be16(body + at + 4);
        if (n - at - CExtFTCPFieldIterator::kFieldHeaderLength < length) break;
        fields.push_back({fuzz::Be32(body + at), at + CExtFTCPFieldIterator::kFieldHeaderLength, length});
        at += CExtFTCPFieldIterator::kFieldHeaderLength + length;
    }
    return fields;
}

// A wrapper over a heap record of exactly the class's size.
class AnyField : public CFldBase {
  public:
    AnyField(const TFieldDesc* desc, char* record) : CFldBase(desc, record) {}
};

std::unique_ptr<char[]> Decode(const TFieldDesc* desc, const char* data, std::size_t length) {
    const int size = fuzz::RecordSize(*desc);
    std::unique_ptr<char[]> record(new char[std::max(size, 1)]());
    std::unique_ptr<char[]> copy(new char[std::max<std::size_t>(length, 1)]);
    if (length > 0) std::memcpy(copy.get(), data, length);
    TFieldDesc::StreamToStruct(desc, record.get(), copy.get(), static_cast<int>(length));
    return record;
}

const std::string& LogPath() {
    static const std::string path = fuzz::TempFolder() + "/package.log";
    return path;
}

long LogSize() {
    struct stat st {};
    return ::stat(LogPath().c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The header check prints every refusal; the fuzzer's own output goes to stderr.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    if (!OpenPackageLog(LogPath().c_str())) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > FMP_MAX_BODY) return 0;  // one frame's body at most
    const int n = static_cast<int>(size);
    CFTCPPackage package;
    package.AllocBuffer(n);
    if (n > 0) std::memcpy(package.Append(n), data, size);

    const bool valid = size >= FTCPHLEN && fuzz::Be16(data + 18) == size - FTCPHLEN;
    const int result = package.ParseHeader();
    if (result != (valid ? n : -1)) std::abort();
    if (!valid) return 0;
    const TFTCPHeader& h = package.GetFTCPHeader();
    if (h.Tid != fuzz::Be32(data + 5) || h.Chain != static_cast<char>(data[9]) ||
        h.SequenceSeries != fuzz::Be16(data + 10) ||
        static_cast<std::uint32_t>(h.SequenceNo) != fuzz::Be32(data + 12) ||
        h.FieldCount != fuzz::Be16(data + 16) || h.ContentLength != size - FTCPHLEN)
        std::abort();

    // The FTCP layer hands the body up.
    if (package.Consume(FTCPHLEN) == nullptr) std::abort();
    const std::uint8_t* body = data + FTCPHLEN;
    const std::vector<TField> fields = ExpectFields(body, size - FTCPHLEN);

    CExtFTCPFieldIterator* it = package.GetFieldIterator();
    if (it->IsValid()) std::abort();  // at the end until reset
    if (it->First() != !fields.empty()) std::abort();
    for (const TField& f : fields) {
        if (!it->IsValid() || it->CurrentFid() != f.fid ||
            static_cast<std::size_t>(it->CurrentLength()) != f.length ||
            it->CurrentData() != package.Address() + f.offset)
            std::abort();
        if (const TFieldDesc* desc = fuzz::FieldDescOf(f.fid)) {
            std::unique_ptr<char[]> record = Decode(desc, it->CurrentData(), f.length);
            (void)record;
        }
        it->Next();
    }
    if (it->IsValid() || it->Next() || it->CurrentFid() != 0 || it->CurrentData() != nullptr ||
        it->CurrentLength() != 0)
        std::abort();

    // GetSingleField and GetNextField find the first field of the fid and decode
    // exactly what the iterator shows.
    if (!fields.empty()) {
        if (const TFieldDesc* desc = fuzz::FieldDescOf(fields[0].fid)) {
            const int recordSize = fuzz::RecordSize(*desc);
            std::unique_ptr<char[]> single(new char[std::max(recordSize, 1)]());
            AnyField field(desc, single.get());
            if (!package.GetSingleField(&field)) std::abort();
            const std::unique_ptr<char[]> expected =
                Decode(desc, reinterpret_cast<const char*>(body + fields[0].offset), fields[0].length);
            if (std::memcmp(single.get(), expected.get(), static_cast<std::size_t>(recordSize)) != 0)
                std::abort();
            std::unique_ptr<char[]> next(new char[std::max(recordSize, 1)]());
            AnyField nextField(desc, next.get());
            it->Reset();
            if (!it->GetNextField(&nextField) ||
                std::memcmp(next.get(), expected.get(), static_cast<std::size_t>(recordSize)) != 0)
                std::abort();
        }
    }

    // A peer's bytes reach the log; something is always written for a package.
    static int dumps = 0;
    if (++dumps % 10000 == 0 && !OpenPackageLog(LogPath().c_str())) std::abort();
    const long before = LogSize();
    package.DumpToLog();
    if (LogSize() <= before) std::abort();
    return 0;
}
