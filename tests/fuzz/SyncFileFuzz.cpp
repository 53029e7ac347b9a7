// The flow-file reader. The first 56 bytes of the input (zero-padded when
// shorter, as a short file reads once it is grown) are decoded as a flow record
// and must encode back to the same bytes outside the gaps; and the whole input,
// written as the flow file itself, must be read back through the mapping as that
// record, with a save then landing in the file in its file form.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzUtil.h"
#include "kernel/SyncFile.h"

namespace {

// Bytes of the file form that carry no member.
bool IsGap(int i) {
    return (i >= 5 && i < 8) || (i >= 13 && i < 14) || (i >= 25 && i < 28) || i == 48 ||
           (i >= 49 && i < 52);
}

bool SameHeader(const TFTCPHeader& a, const TFTCPHeader& b) {
    return a.StorageSeqNo == b.StorageSeqNo && a.Version == b.Version && a.Tid == b.Tid &&
           a.Chain == b.Chain && a.SequenceSeries == b.SequenceSeries &&
           a.SequenceNo == b.SequenceNo && a.FieldCount == b.FieldCount &&
           a.ContentLength == b.ContentLength && a.UpMarketID == b.UpMarketID &&
           a.UpSeqNo == b.UpSeqNo && std::memcmp(a.UpClientID, b.UpClientID, sizeof a.UpClientID) == 0 &&
           a.URequestID == b.URequestID;
}

// Writes the bytes into the flow file in place (the mapping of its name stays),
// no shorter than a mapping.
void WriteFlowFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) std::abort();
    if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    const off_t length = static_cast<off_t>(std::max<std::size_t>(size, CSyncFile::kMappingSize));
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || ::ftruncate(fd, length) != 0) std::abort();
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    // The record, from a heap block of exactly its size.
    std::unique_ptr<unsigned char[]> in(new unsigned char[CSyncFile::kRecordSize]());
    std::memcpy(in.get(), data, std::min<std::size_t>(size, CSyncFile::kRecordSize));
    TFTCPHeader header;
    CSyncFile::DecodeRecord(in.get(), header);
    if (header.UpClientID[sizeof header.UpClientID - 1] != '\0') std::abort();
    std::unique_ptr<unsigned char[]> out(new unsigned char[CSyncFile::kRecordSize]);
    CSyncFile::EncodeRecord(header, out.get());
    for (int i = 0; i < CSyncFile::kRecordSize; ++i) {
        if (out[i] != (IsGap(i) ? 0 : in[i])) std::abort();
    }
    TFTCPHeader again;
    CSyncFile::DecodeRecord(out.get(), again);
    if (!SameHeader(header, again)) std::abort();

    // The same bytes as a flow file.
    static const std::string path = fuzz::TempFolder() + "/fuzz_flow.con";
    WriteFlowFile(path, data, size);
    CSyncFile file;
    char* view = file.Open(path.c_str());
    if (view == nullptr) std::abort();
    file.ReadView();
    if (!SameHeader(file.GetHeader(), header)) std::abort();
    header.SequenceNo ^= 0x5A5A;
    if (!file.Save(header)) std::abort();
    CSyncFile::EncodeRecord(header, out.get());
    if (std::memcmp(view, out.get(), CSyncFile::kRecordSize) != 0) std::abort();
    return 0;
}
