/*
 * Checks that column layouts, instrument lists and colour fonts survive the trip through SaveToXml
 * and LoadFromXml, and that bad input or a failing disk changes neither the caller's map nor the
 * file on disk. Maps are built from plain rows, saved under "customize/", loaded into another map
 * and flattened back to rows for comparison. Damaged files are made by editing the text of a good
 * one, one alteration per case. The save-fault suite repeats one scenario for each SaveFault,
 * using CSaveFault to break the folder or the write.
 */
#include <sys/stat.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "ShellTestSupport.h"
#include "settings/ColorFont.h"
#include "settings/GridColumns.h"
#include "settings/InstrumentIDMap.h"
#include "settings/XmlStore.h"

namespace {

using LayoutRows = std::vector<std::tuple<unsigned, unsigned, unsigned>>;

// The map holds shared pointers, which compare by address, so the tests compare these flattened
// values instead. A row is (position, uIndex, uWidth).
LayoutRows Rows(const TGridColumnInfoMap& layout) {
    LayoutRows rows;
    for (const auto& entry : layout.left)
        rows.emplace_back(entry.first, entry.second->uIndex, entry.second->uWidth);
    return rows;
}

// The inverse of Rows: with distinct positions in ascending order, Rows(Layout(rows)) gives `rows`
// back. Every row gets a record of its own.
TGridColumnInfoMap Layout(const LayoutRows& rows) {
    TGridColumnInfoMap layout;
    for (const auto& [position, index, width] : rows) {
        boost::shared_ptr<TGridColumnInfo> info(new TGridColumnInfo);
        info->uIndex = index;
        info->uWidth = width;
        layout.insert(TGridColumnInfoMap::value_type(position, info));
    }
    return layout;
}

std::vector<std::pair<unsigned, std::string>> Rows(const TInstrumentIDMap& list) {
    std::vector<std::pair<unsigned, std::string>> rows;
    for (const auto& entry : list.left) rows.emplace_back(entry.first, entry.second);
    return rows;
}

bool SameLook(const TColorFont& a, const TColorFont& b) {
    // The face name travels as the key, not inside the record.
    TColorFont x = a;
    TColorFont y = b;
    // The whole array is cleared, not just its first character, because memcmp also sees the bytes
    // after the terminator. This works on the copies, so the arguments stay as they were.
    std::memset(x.logFont.lfFaceName, 0, FACE_NAME_SIZE);
    std::memset(y.logFont.lfFaceName, 0, FACE_NAME_SIZE);
    return std::memcmp(&x.logFont, &y.logFont, sizeof x.logFont) == 0 &&
           x.backColor1 == y.backColor1 && x.backColor2 == y.backColor2 && x.upColor == y.upColor &&
           x.downColor == y.downColor && x.texColor == y.texColor && x.blankColor == y.blankColor &&
           x.rowHigth == y.rowHigth;
}

// The content of layout-v11.xml, also used as a general sample. The width 4294967295 is the 32-bit
// pattern of -1.
const LayoutRows kGoldenRows = {{0, 3, 90}, {1, 0, 4294967295u}, {2, 24, 120}};

}  // namespace

using XmlStoreTest = ShellFolderTest;

TEST_F(XmlStoreTest, ReadsVersion11LayoutArchive) {
    TGridColumnInfoMap layout;
    ASSERT_EQ(LoadFromXml(layout, DataFile("layout-v11.xml")), 0);
    EXPECT_EQ(Rows(layout), kGoldenRows);
    // The large width has to come back bit for bit: seen as signed it is -1, not a clamped or
    // zeroed value.
    EXPECT_LT(static_cast<std::int32_t>(layout.left.at(1)->uWidth), 0);
}

TEST_F(XmlStoreTest, LayoutRoundTrips) {
    // No rows, the sample, and widths at the edges (0, 1, 65535, 4294967295). The last case has
    // indexes falling while positions rise, so mixing up the two would show.
    const std::vector<LayoutRows> cases = {
        {},
        kGoldenRows,
        {{0, 7, 0}, {1, 6, 1}, {2, 5, 65535}, {3, 4, 4294967295u}},
    };
    for (const auto& rows : cases) {
        ASSERT_EQ(SaveToXml(Layout(rows), "customize/layout.xml"), 0);
        // Starts with an unrelated entry so that a load which adds to the map instead of replacing
        // its content fails. The empty case relies on this: position 9 has to disappear.
        TGridColumnInfoMap loaded = Layout({{9, 9, 9}});
        ASSERT_EQ(LoadFromXml(loaded, "customize/layout.xml"), 0);
        EXPECT_EQ(Rows(loaded), rows);
    }
}

TEST_F(XmlStoreTest, EmptyLayoutIsWrittenWithCountZeroAndOnePosition) {
    ASSERT_EQ(SaveToXml(TGridColumnInfoMap(), "customize/empty.xml"), 0);
    const std::string text = ReadFile("customize/empty.xml");
    EXPECT_NE(text.find("<count>0</count>"), std::string::npos);
    EXPECT_EQ(text.find("<item"), std::string::npos);
    size_t positions = 0;
    // Counts opening tags only, as a closing tag starts with "</". Searching on from at + 1 steps
    // past the hit just counted.
    for (size_t at = text.find("<position"); at != std::string::npos;
         at = text.find("<position", at + 1))
        ++positions;
    EXPECT_EQ(positions, 1u);
}

TEST_F(XmlStoreTest, InstrumentListRoundTripsIncludingMarkupCharacters) {
    // The id "&amp;" is literal text and must return as those five characters, not as "&".
    // Position 7 after 2 checks that gaps are kept rather than renumbered.
    const std::vector<std::vector<std::pair<unsigned, std::string>>> cases = {
        {},
        {{1, "IF2101"}, {2, "cu2103"}, {3, "SR105C5400"}},
        {{1, "a&b<c>d\"e'f"}, {2, Gbk("黄金T+D")}, {7, "&amp;"}},
    };
    for (const auto& rows : cases) {
        TInstrumentIDMap list;
        for (const auto& [position, id] : rows)
            list.insert(TInstrumentIDMap::value_type(position, id));
        ASSERT_EQ(SaveToXml(list, "customize/Instrument.xml"), 0);
        TInstrumentIDMap loaded;
        ASSERT_EQ(LoadFromXml(loaded, "customize/Instrument.xml"), 0);
        EXPECT_EQ(Rows(loaded), rows);
    }
    // A round trip alone would also pass if writer and reader both left out the escaping, so the
    // raw file is checked for the entities.
    TInstrumentIDMap markup;
    markup.insert(TInstrumentIDMap::value_type(1, "a&b<c"));
    ASSERT_EQ(SaveToXml(markup, "customize/Instrument.xml"), 0);
    EXPECT_NE(ReadFile("customize/Instrument.xml").find("a&amp;b&lt;c"), std::string::npos);
}

// The watch list's own reader gives what the archive library's gives, for the files SaveToXml
// writes and for files altered from them. Faults caught: an entity or a byte of an id read
// otherwise, a position lost, a file the library refuses taken (or a good one refused), a
// failed read that changes the list.
TEST_F(XmlStoreTest, TheWatchListsReaderReadsWhatTheArchiveLibraryReads) {
    TInstrumentIDMap big;
    // 3001 is prime, so multiplying by 7919 modulo 3001 gives 3000 different ids from x1 to x3000
    // in scrambled order: position 1 gets x1917, position 2 gets x833. Different ids matter
    // because the cases below edit x7 and turn it into a second x14.
    for (unsigned k = 1; k <= 3000; ++k) big.insert(TInstrumentIDMap::value_type(k, "x" + std::to_string(k * 7919 % 3001)));
    const std::vector<std::vector<std::pair<unsigned, std::string>>> lists = {
        {},
        {{1, "IF2101"}},
        {{1, "IF2101"}, {2, "cu2103"}, {3, "SR105C5400"}},
        {{1, "a&b<c>d\"e'f"}, {2, Gbk("黄金T+D")}, {7, "&amp;"}, {4294967295u, " spaced "}},
        {{3, "zz"}, {1, "aa"}, {2, "mm"}},
    };
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    for (size_t i = 0; i < lists.size(); ++i) {
        TInstrumentIDMap list;
        for (const auto& [position, id] : lists[i]) list.insert(TInstrumentIDMap::value_type(position, id));
        ASSERT_EQ(SaveToXml(list, "customize/Instrument.xml"), 0);
        files.emplace_back("list " + std::to_string(i), ReadFile("customize/Instrument.xml"));
    }
    ASSERT_EQ(SaveToXml(big, "customize/Instrument.xml"), 0);
    const std::string golden = ReadFile("customize/Instrument.xml");
    files.emplace_back("3,000 entries", golden);
    // Edits the first match. A missing `from` is reported by EXPECT and the text returned
    // unchanged, since ASSERT cannot be used in a lambda that returns a value. The "18" searched
    // for below is the version the linked archive library writes; a library writing another number
    // makes these searches fail.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = golden;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    std::string crlf;
    for (char ch : golden) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    // No expected result is listed, because the library's own answer is the reference for each
    // case. 4294967296 is one more than the largest 32-bit position, which the unaltered lists
    // already cover, and &#55; is another spelling of the character 7.
    const std::pair<std::string, std::string> altered[] = {
        {"line ends of another system", crlf},
        {"newer archive version", replaced("version=\"18\"", "version=\"99\"")},
        {"older archive version", replaced("version=\"18\"", "version=\"17\"")},
        {"a repeated id", replaced("<right>x7</right>", "<right>x14</right>")},
        {"a repeated position", replaced("<left>2</left>", "<left>1</left>")},
        {"a count too large", replaced("<count>3000</count>", "<count>3001</count>")},
        {"a count too small", replaced("<count>3000</count>", "<count>2999</count>")},
        {"an entity the writer does not make", replaced("<right>x7</right>", "<right>x&#55;</right>")},
        {"a position that does not parse", replaced("<left>2</left>", "<left>two</left>")},
        {"a position beyond 32 bits", replaced("<left>2</left>", "<left>4294967296</left>")},
        {"another class version", replaced("tracking_level=\"0\" version=\"2\"", "tracking_level=\"0\" version=\"1\"")},
        {"an element more", replaced("<position></position>", "<position></position><extra></extra>")},
        {"cut short", golden.substr(0, golden.size() / 2)},
        {"text after the end", golden + "<more/>"},
        {"empty file", ""},
    };
    files.insert(files.end(), std::begin(altered), std::end(altered));
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        WriteFile("customize/Instrument.xml", bytes);
        // Both maps start with the same entry and read the same bytes. Comparing the return code
        // and the rows afterwards covers failed reads too: the reader must leave the map just as
        // the library's load does.
        TInstrumentIDMap byLibrary;
        byLibrary.insert(TInstrumentIDMap::value_type(5, "before"));
        TInstrumentIDMap byReader = byLibrary;
        const int library = LoadFromXml(byLibrary, "customize/Instrument.xml");
        EXPECT_EQ(LoadInstrumentIDMap(byReader, "customize/Instrument.xml"), library);
        EXPECT_EQ(Rows(byReader), Rows(byLibrary));
    }
    // Checked apart from the loop, where the file is written before each load.
    TInstrumentIDMap none;
    EXPECT_EQ(LoadInstrumentIDMap(none, "customize/none.xml"), XML_STORE_MISSING);
}

TEST_F(XmlStoreTest, ColorFontMapRoundTrips) {
    TColorFont look = MakeDefaultColorFont();
    look.logFont.lfWeight = 700;
    look.logFont.lfItalic = 1;
    look.logFont.lfCharSet = 134;
    // Like the charset 134, this is above 127, so a single-byte field that went through a signed
    // type would come back changed. The colour below has four different bytes, which exposes
    // swapped ones, and the row height is negative.
    look.logFont.lfPitchAndFamily = 255;
    look.backColor1 = 0x00112233;
    look.rowHigth = -4;
    // Non-ASCII bytes, markup with spaces, and a 40-character name: the key is a string of its
    // own, so its length is not tied to the array inside the record.
    const std::string faces[] = {Gbk("宋体"), "Fixed & <Sans>", std::string(40, 'F')};
    for (const std::string& face : faces) {
        TColorFontMap store;
        store.insert(
            TColorFontMap::value_type(face, boost::shared_ptr<TColorFont>(new TColorFont(look))));
        ASSERT_EQ(SaveToXml(store, "customize/Color_Font.xml"), 0);
        TColorFontMap loaded;
        ASSERT_EQ(LoadFromXml(loaded, "customize/Color_Font.xml"), 0);
        ASSERT_EQ(loaded.size(), 1u);
        // SameLook ignores the face name, so this is the check that it survived.
        EXPECT_EQ(loaded.left.begin()->first, face);
        EXPECT_TRUE(SameLook(*loaded.left.begin()->second, look));
    }
}

TEST_F(XmlStoreTest, RefusesWhatIsNotAFileOfThisRecord) {
    const std::string golden = ReadFile(DataFile("layout-v11.xml"));
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = golden;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // With `from` absent, `at` is npos and replace throws out_of_range, which ends the test
        // after EXPECT has named the text.
        return text.replace(at, from.size(), to);
    };
    // The search text includes the line break and five tabs between the elements, so reindenting
    // layout-v11.xml breaks this case.
    const std::string swapped = replaced(
        "<GridColumnInfo.uIndex>3</GridColumnInfo.uIndex>\n\t\t\t\t\t<GridColumnInfo.uWidth>90</"
        "GridColumnInfo.uWidth>",
        "<GridColumnInfo.uWidth>90</GridColumnInfo.uWidth>\n\t\t\t\t\t<GridColumnInfo.uIndex>3</"
        "GridColumnInfo.uIndex>");
    // Version 99 is far out of range, while BOOST_ARCHIVE_VERSION() + 1 is the smallest that must
    // be refused and pins the boundary. "not an archive" is well-formed XML, so it has to be
    // refused for its content, not its syntax.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"newer archive version", replaced("version=\"11\"", "version=\"99\"")},
        {"archive version just above this library's",
         replaced(
             "version=\"11\"",
             "version=\"" + std::to_string(boost::archive::BOOST_ARCHIVE_VERSION() + 1) + "\"")},
        {"other signature", replaced("serialization::archive", "serialization::other")},
        {"elements in another order", swapped},
        {"misspelled element", replaced("<GridColumnInfo.uWidth>90</GridColumnInfo.uWidth>",
                                        "<GridColumnInfo.width>90</GridColumnInfo.width>")},
        {"unclosed element", replaced("</GridColumnInfo.uWidth>", "")},
        {"value that does not parse", replaced(">90<", ">wide<")},
        {"duplicate position", replaced("<left>2</left>", "<left>1</left>")},
        {"cut short", golden.substr(0, golden.size() / 2)},
        {"not an archive", "<options><prompt/></options>"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        WriteFile("customize/bad.xml", c.bytes);
        // Some damage shows up late: the duplicate position follows two good entries, at 0 and 1.
        // A loader that filled the caller's map as it went would already have lost {0, 1, 2} by
        // then.
        TGridColumnInfoMap layout = Layout({{0, 1, 2}});
        EXPECT_EQ(LoadFromXml(layout, "customize/bad.xml"), XML_STORE_DAMAGED) << c.name;
        EXPECT_EQ(Rows(layout), (LayoutRows{{0, 1, 2}})) << c.name << ": changed by a failed load";
    }
}

TEST_F(XmlStoreTest, LoadingAMissingFileFailsAndCreatesNothing) {
    TGridColumnInfoMap layout;
    // A missing file has its own code, distinct from XML_STORE_DAMAGED, so callers can tell the
    // two apart.
    EXPECT_EQ(LoadFromXml(layout, "customize/none.xml"), XML_STORE_MISSING);
    EXPECT_FALSE(FileExists("customize/none.xml"));
}

TEST_F(XmlStoreTest, SaveReplacesTheFileAndKeepsItsPermissions) {
    WriteFile("customize/layout.xml", "old");
    ::chmod("customize/layout.xml", 0640);
    // Mode 0640 was set because a new file under the common umask 022 would get 0644, so a
    // replacement that forgets the old mode is noticed.
    ASSERT_EQ(SaveToXml(Layout(kGoldenRows), "customize/layout.xml"), 0);
    struct stat st {};
    ASSERT_EQ(::stat("customize/layout.xml", &st), 0);
    // The mask drops the file type bits that st_mode also carries and keeps the permission and
    // set-id bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The exact listing also proves that no temporary or backup file stays behind.
    EXPECT_EQ(ListFolder("customize"), std::vector<std::string>{"layout.xml"});
}

// Joins the temporary folder with the parameter, so each fault runs in a folder of its own.
class XmlStoreSaveFault : public ShellFolderTest,
                          public ::testing::WithParamInterface<SaveFault> {};

TEST_P(XmlStoreSaveFault, FailedSaveReturnsMinusOneAndKeepsTheOldFile) {
    if (GetParam() == SaveFault::ReadOnlyFolder && RunningAsRoot())
        GTEST_SKIP() << "root writes into read-only folders; FolderIsFile and WriteFails cover it";
    TGridColumnInfoMap old = Layout(kGoldenRows);
    ASSERT_EQ(SaveToXml(old, "customize/layout.xml"), 0);
    const std::string oldBytes = ReadFile("customize/layout.xml");

    const std::string path = "customize/layout.xml";
    {
        // The block limits the fault's life: its destructor makes the folder and the size limit
        // usable again before the reload below.
        CSaveFault fault(GetParam(), path, oldBytes);
        // Taken once the fault is in place, because setting it up can itself change the tree:
        // FolderIsFile deletes the folder's content.
        const std::vector<std::string> before = ListTree();
        // Four rows against the three saved earlier, so a file that was replaced or partly
        // overwritten cannot match oldBytes.
        EXPECT_EQ(SaveToXml(Layout({{0, 1, 100}, {1, 2, 100}, {2, 3, 100}, {3, 4, 100}}), path),
                  -1);
        EXPECT_EQ(ReadFile(fault.KeptFile()), oldBytes);
        EXPECT_EQ(ListTree(), before) << "a temporary file was left behind";
    }
    TGridColumnInfoMap loaded;
    // After FolderIsFile the folder is recreated empty, so there is no layout.xml to load; the
    // byte comparison above has covered that case.
    if (GetParam() != SaveFault::FolderIsFile) {
        ASSERT_EQ(LoadFromXml(loaded, "customize/layout.xml"), 0);
        EXPECT_EQ(Rows(loaded), kGoldenRows);
    }
}

// The last argument names each case after its fault, so a failure reads ".../WriteFails" instead
// of ".../2".
INSTANTIATE_TEST_SUITE_P(Faults, XmlStoreSaveFault,
                         ::testing::Values(SaveFault::ReadOnlyFolder, SaveFault::FolderIsFile,
                                           SaveFault::WriteFails),
                         [](const auto& info) { return SaveFaultName(info.param); });
