// Flow files: the 56-byte record on disk, creating and keeping files, and
// sharing one position by mapping name. Mappings live as long as the process,
// so every test uses file names of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "KernelTestFiles.h"
#include "kernel/SyncFile.h"

namespace {

using kerneltest::ReadWholeFile;
using kerneltest::TempFolder;

// Builds the string byte by byte, so zeros inside it are kept; a string literal converted to
// std::string would end at the first one.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// The multi-byte numbers have differing bytes, so a swapped field or a wrong byte order shows in
// the record: 0x11223344 must appear as 44 33 22 11, and -2 as FE FF FF FF.
TFTCPHeader FullHeader() {
    TFTCPHeader h;
    h.StorageSeqNo = -2;
    h.Version = 'F';
    h.Tid = 0x01020304;
    h.Chain = 'L';
    h.SequenceSeries = 0x0304;
    h.SequenceNo = 0x11223344;
    h.FieldCount = 0x0506;
    h.ContentLength = 0x0708;
    h.UpMarketID = 'M';
    h.UpSeqNo = 0x0A0B0C0D;
    // Copies 17 bytes, the sixteen letters and the terminating zero.
    std::memcpy(h.UpClientID, "ABCDEFGHIJKLMNOP", 17);
    h.URequestID = 0x7F000001;
    return h;
}

// Written by hand from the record layout: little-endian, zero gaps.
const std::string kFullRecord =
    Bytes({0xFE, 0xFF, 0xFF, 0xFF, 'F',  0,    0,    0,    0x04, 0x03, 0x02,
           0x01, 'L',  0,    0x04, 0x03, 0x44, 0x33, 0x22, 0x11, 0x06, 0x05,
           0x08, 0x07, 'M',  0,    0,    0,    0x0D, 0x0C, 0x0B, 0x0A}) +
    "ABCDEFGHIJKLMNOP" + Bytes({0, 0, 0, 0, 0x01, 0x00, 0x00, 0x7F});

// Sets just the chain and the series; the new-file test below expects everything else to be zero
// on disk.
TFTCPHeader InitialHeader(unsigned short series) {
    TFTCPHeader h;
    h.Chain = 'S';
    h.SequenceSeries = series;
    return h;
}

TEST(SyncFile, RecordHasTheFileLayout) {
    ASSERT_EQ(kFullRecord.size(), 56u);
    unsigned char out[CSyncFile::kRecordSize];
    // Filled with a value other than zero first, so a gap that the encoder leaves unwritten does
    // not pass as zero by chance.
    std::memset(out, 0xA5, sizeof out);
    CSyncFile::EncodeRecord(FullHeader(), out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sizeof out), kFullRecord);

    TFTCPHeader back;
    // Decodes the record written by hand and not the encoder's output, so a mistake made the same
    // way in both directions cannot cancel out.
    CSyncFile::DecodeRecord(reinterpret_cast<const unsigned char*>(kFullRecord.data()), back);
    const TFTCPHeader h = FullHeader();
    EXPECT_EQ(back.StorageSeqNo, h.StorageSeqNo);
    EXPECT_EQ(back.Version, h.Version);
    EXPECT_EQ(back.Tid, h.Tid);
    EXPECT_EQ(back.Chain, h.Chain);
    EXPECT_EQ(back.SequenceSeries, h.SequenceSeries);
    EXPECT_EQ(back.SequenceNo, h.SequenceNo);
    EXPECT_EQ(back.FieldCount, h.FieldCount);
    EXPECT_EQ(back.ContentLength, h.ContentLength);
    EXPECT_EQ(back.UpMarketID, h.UpMarketID);
    EXPECT_EQ(back.UpSeqNo, h.UpSeqNo);
    EXPECT_STREQ(back.UpClientID, h.UpClientID);
    EXPECT_EQ(back.URequestID, h.URequestID);
}

TEST(SyncFile, NewFileHoldsTheInitialRecordAndGrowsToTheMappingSize) {
    TempFolder dir;
    const std::string path = dir.File("NewFileGrows.dat");
    CSyncFile sync(InitialHeader(3));
    ASSERT_NE(sync.Open(path.c_str()), nullptr);
    const std::string file = ReadWholeFile(path);
    ASSERT_EQ(file.size(), 1100u);
    std::string expected(1100, '\0');
    // Offset 12 holds the chain. The series is a two-byte number at offset 14, so 3 goes into its
    // low byte and offset 15 stays zero.
    expected[12] = 'S';
    expected[14] = 3;
    EXPECT_EQ(file, expected);
    sync.ReadView();
    EXPECT_EQ(sync.GetHeader().SequenceNo, 0);
    EXPECT_EQ(sync.GetHeader().SequenceSeries, 3);
    EXPECT_EQ(sync.GetHeader().Chain, 'S');
}

TEST(SyncFile, ExistingFileIsKeptAndReadBack) {
    TempFolder dir;
    const std::string path = dir.File("ExistingKept.dat");
    // The temporary stream is closed at the end of this statement, so the 56 bytes are in the file
    // before Open looks at it.
    std::ofstream(path, std::ios::binary) << kFullRecord;
    CSyncFile sync(InitialHeader(4));
    ASSERT_NE(sync.Open(path.c_str()), nullptr);
    const std::string file = ReadWholeFile(path);
    ASSERT_EQ(file.size(), 1100u);
    EXPECT_EQ(file.substr(0, 56), kFullRecord);
    // Open only extends the file to the mapping size with zeros. The initial record, with its
    // series 4, must not replace what was there.
    EXPECT_EQ(file.substr(56), std::string(1100 - 56, '\0'));
    sync.ReadView();
    EXPECT_EQ(sync.GetHeader().SequenceNo, 0x11223344);
    EXPECT_EQ(sync.GetHeader().SequenceSeries, 0x0304);
}

TEST(SyncFile, SaveWritesTheRecordIntoTheFile) {
    TempFolder dir;
    const std::string path = dir.File("SaveWrites.dat");
    CSyncFile sync(InitialHeader(3));
    ASSERT_NE(sync.Open(path.c_str()), nullptr);
    EXPECT_TRUE(sync.Save(FullHeader()));
    EXPECT_EQ(sync.GetHeader().SequenceNo, 0x11223344);
    // Reads through the file and not through the view, so the save must have reached the file
    // itself.
    EXPECT_EQ(ReadWholeFile(path).substr(0, 56), kFullRecord);
}

TEST(SyncFile, SaveWithoutAViewKeepsThePositionInMemoryOnly) {
    CSyncFile sync(InitialHeader(3));
    // Without an opened file Save reports false, yet it still updates the header kept in the
    // object.
    EXPECT_FALSE(sync.Save(FullHeader()));
    EXPECT_EQ(sync.GetHeader().SequenceNo, 0x11223344);
    sync.ReadView();  // nothing to read: the record stays
    EXPECT_EQ(sync.GetHeader().SequenceNo, 0x11223344);
}

// Paths that share a mapping name share one position.
TEST(SyncFile, PathsWithTheSameMappingNameShareOnePosition) {
    TempFolder dir;
    std::filesystem::create_directories(dir.Path() / "a");
    std::filesystem::create_directories(dir.Path() / "b");
    const std::string first = dir.File("a/SharedName.dat");
    // The name comes from the last part of the path: the folder, a doubled slash and a prefix
    // ending in a dollar sign make no difference.
    const std::string others[] = {first, dir.File("b/SharedName.dat"),
                                  dir.File("b/prefix$SharedName.dat"),
                                  dir.File("b//SharedName.dat")};
    CSyncFile one(InitialHeader(3));
    char* view = one.Open(first.c_str());
    ASSERT_NE(view, nullptr);
    for (const auto& path : others) {
        SCOPED_TRACE(path);
        CSyncFile other(InitialHeader(3));
        EXPECT_EQ(other.Open(path.c_str()), view);
        TFTCPHeader h = FullHeader();
        h.SequenceNo = static_cast<int>(path.size());
        ASSERT_TRUE(other.Save(h));
        // The first object learns of the other's save only by reading the view again.
        one.ReadView();
        EXPECT_EQ(one.GetHeader().SequenceNo, h.SequenceNo);
    }
    // Different names have positions of their own.
    CSyncFile apart(InitialHeader(3));
    // The whole name counts, extension included, so one more character is enough for a position of
    // its own.
    char* apartView = apart.Open(dir.File("a/SharedName.dat2").c_str());
    ASSERT_NE(apartView, nullptr);
    EXPECT_NE(apartView, view);
}

// Two objects of one trader share a view: one saves on its thread while the other reads the
// view back on its own. Every record read is one whole save, never half of two.
TEST(SyncFile, ASaveAndAReadOfOneViewOnTwoThreadsNeverMix) {
    TempFolder dir;
    const std::string path = dir.File("Shared.dat");
    CSyncFile writer(InitialHeader(3));
    CSyncFile reader(InitialHeader(3));
    ASSERT_NE(writer.Open(path.c_str()), nullptr);
    ASSERT_EQ(reader.Open(path.c_str()), writer.GetView());
    constexpr int kSaves = 20000;
    std::thread saving([&] {
        for (int n = 1; n <= kSaves; ++n) {
            TFTCPHeader h = FullHeader();
            // These four fields lie at offsets 0, 16, 28 and 52, spread over the record, so a read
            // that caught half of a save would find them unequal.
            h.StorageSeqNo = h.SequenceNo = h.UpSeqNo = h.URequestID = n;
            writer.Save(h);
        }
    });
    int mixed = 0;
    // The reader may skip numbers, as it takes whatever save is current. The loop still ends,
    // because the last save, number 20000, stays in the view. Before the first save all four
    // fields are zero and count as equal.
    for (int last = 0; last < kSaves;) {
        reader.ReadView();
        const TFTCPHeader& h = reader.GetHeader();
        if (h.SequenceNo != h.StorageSeqNo || h.SequenceNo != h.UpSeqNo || h.SequenceNo != h.URequestID) ++mixed;
        last = h.SequenceNo;
    }
    saving.join();
    EXPECT_EQ(mixed, 0);
}

// Another process maps the same file: it sees each save at once, and a save
// of its own is what the next reader gets.
TEST(SyncFile, AnIndependentMappingOfTheFileSeesEachSave) {
    TempFolder dir;
    const std::string path = dir.File("OtherProcess.dat");
    CSyncFile sync(InitialHeader(4));
    ASSERT_NE(sync.Open(path.c_str()), nullptr);
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Stands in for the other process: a shared mapping made without CSyncFile, which stays valid
    // after the descriptor is closed.
    void* other = ::mmap(nullptr, 1100, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(other, MAP_FAILED);
    ASSERT_TRUE(sync.Save(FullHeader()));
    EXPECT_EQ(std::memcmp(other, kFullRecord.data(), 56), 0);

    // Clears the four bytes of the sequence number at offset 16 and then sets the low one, which
    // makes it 9.
    std::memset(static_cast<char*>(other) + 16, 0, 4);
    static_cast<char*>(other)[16] = 9;
    sync.ReadView();
    EXPECT_EQ(sync.GetHeader().SequenceNo, 9);
    ::munmap(other, 1100);
}

// A flow file removed while mapped (the terminal removes them when it makes its
// API objects) comes back holding the position the mapping kept, and later
// saves reach it instead of the removed file.
TEST(SyncFile, ARemovedFlowFileIsMadeAgainWithThePosition) {
    TempFolder dir;
    const std::string path = dir.File("RemovedWhileMapped.dat");
    CSyncFile first(InitialHeader(3));
    ASSERT_NE(first.Open(path.c_str()), nullptr);
    TFTCPHeader h = InitialHeader(3);
    h.SequenceNo = 17;
    ASSERT_TRUE(first.Save(h));
    // Removes only the name; the mapping made by the first object keeps the old contents alive.
    ASSERT_TRUE(std::filesystem::remove(path));

    CSyncFile again(InitialHeader(3));
    ASSERT_NE(again.Open(path.c_str()), nullptr);
    again.ReadView();
    // The position comes from the earlier mapping. Had the new file been filled with the initial
    // record, this would be 0.
    EXPECT_EQ(again.GetHeader().SequenceNo, 17);
    std::string file = ReadWholeFile(path);
    ASSERT_EQ(file.size(), 1100u);
    EXPECT_EQ(file[16], 17);
    h.SequenceNo = 18;
    ASSERT_TRUE(again.Save(h));
    // Shows that the second object's view belongs to the new file, since a save into the old
    // mapping would leave 17 here.
    EXPECT_EQ(ReadWholeFile(path)[16], 18);

    // A third opener shares the new file's mapping.
    CSyncFile third(InitialHeader(3));
    EXPECT_EQ(third.Open(path.c_str()), again.GetView());
}

// Open reports failure by returning null, and the object stays usable without a view. Only the
// path that names a folder is expected to print a message.
TEST(SyncFile, FilesThatCannotBeMappedGiveNoView) {
    TempFolder dir;
    std::filesystem::create_directories(dir.Path() / "folder.dat");
    struct {
        const char* label;
        std::string path;
        const char* printed;
    } const cases[] = {
        {"missing folder", dir.File("missing/Flow.dat"), ""},
        {"a folder", dir.File("folder.dat"), "Can not open file\n"},
        {"empty path", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CSyncFile sync(InitialHeader(3));
        testing::internal::CaptureStdout();
        EXPECT_EQ(sync.Open(c.path.c_str()), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(sync.GetView(), nullptr);
        EXPECT_FALSE(sync.Save(FullHeader()));
    }
    // Open must not create missing folders on its way to the file.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

}  // namespace
