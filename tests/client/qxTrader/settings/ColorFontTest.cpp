/*
 * Checks how the colour and font settings are loaded, replaced and saved as an XML archive that
 * must hold exactly one entry, keyed by the face name. LoadColorFont reads the file and sets the
 * look that GetColorFont then returns; SaveColorFont puts a new look into effect and writes it.
 * When the file cannot be used, the default look takes over, and the file is replaced only if it
 * could first be kept under its damaged name. Several tests therefore load twice or read the
 * archive directly, to tell the state in memory from the one on disk.
 */
#include <cstring>
#include <filesystem>

#include "ShellTestSupport.h"
#include "settings/ColorFont.h"
#include "settings/XmlStore.h"

namespace {

TColorFontMap StoreOf(const std::vector<std::string>& faces) {
    TColorFontMap store;
    for (const std::string& face : faces) {
        // The face goes into the key only; the record keeps the default font's name. The row
        // height of 99 differs from the default 30 and so tells a record made here from the
        // default look.
        boost::shared_ptr<TColorFont> look(new TColorFont(MakeDefaultColorFont()));
        look->rowHigth = 99;
        store.insert(TColorFontMap::value_type(face, look));
    }
    return store;
}

void ExpectDefaultLook(const TColorFont* look) {
    ASSERT_NE(look, nullptr);
    EXPECT_STREQ(look->logFont.lfFaceName, Gbk("宋体").c_str());
    EXPECT_EQ(look->logFont.lfHeight, -15);
    EXPECT_EQ(look->upColor, 255u);
    EXPECT_EQ(look->downColor, 65280u);
    EXPECT_EQ(look->texColor, 0xffffffu);
    EXPECT_EQ(look->backColor1, 0u);
    EXPECT_EQ(look->backColor2, 0u);
    EXPECT_EQ(look->blankColor, 0u);
    EXPECT_EQ(look->rowHigth, 30);
}

// Reads the archive itself and not GetColorFont, so it proves what is on disk. One entry is
// required, as the next load would take any other number for damage.
void ExpectFileHoldsTheDefault() {
    TColorFontMap store;
    ASSERT_EQ(LoadFromXml(store, COLOR_FONT_PATH), 0);
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store.left.begin()->first, Gbk("宋体"));
    EXPECT_EQ(store.left.begin()->second->rowHigth, 30);
}

}  // namespace

using ColorFontTest = ShellFolderTest;

TEST_F(ColorFontTest, ReadsVersion11File) {
    const std::string golden = ReadFile(DataFile("Color_Font.xml"));
    WriteFile(COLOR_FONT_PATH, golden);
    ASSERT_EQ(LoadColorFont(), 0);
    const TColorFont* look = GetColorFont();
    ASSERT_NE(look, nullptr);
    EXPECT_STREQ(look->logFont.lfFaceName, Gbk("微软雅黑").c_str());
    EXPECT_EQ(look->backColor1, 1118481u);
    EXPECT_EQ(look->backColor2, 2236962u);
    EXPECT_EQ(look->downColor, 65280u);
    EXPECT_EQ(look->upColor, 255u);
    EXPECT_EQ(look->rowHigth, 24);
    EXPECT_EQ(look->texColor, 16777215u);
    EXPECT_EQ(look->blankColor, 3355443u);
    EXPECT_EQ(look->logFont.lfHeight, -16);
    EXPECT_EQ(look->logFont.lfWidth, 0);
    EXPECT_EQ(look->logFont.lfEscapement, 0);
    EXPECT_EQ(look->logFont.lfOrientation, 0);
    EXPECT_EQ(look->logFont.lfWeight, 700);
    EXPECT_EQ(look->logFont.lfItalic, 0);
    EXPECT_EQ(look->logFont.lfUnderline, 0);
    EXPECT_EQ(look->logFont.lfStrikeOut, 0);
    EXPECT_EQ(look->logFont.lfCharSet, 134);
    EXPECT_EQ(look->logFont.lfOutPrecision, 3);
    EXPECT_EQ(look->logFont.lfClipPrecision, 2);
    EXPECT_EQ(look->logFont.lfQuality, 1);
    EXPECT_EQ(look->logFont.lfPitchAndFamily, 2);
    // Loading must leave the bytes alone, not merely the values.
    EXPECT_EQ(ReadFile(COLOR_FONT_PATH), golden) << "a valid file is not rewritten";
}

TEST_F(ColorFontTest, FirstStartWritesTheDefaultLook) {
    ASSERT_EQ(LoadColorFont(), 0);
    ExpectDefaultLook(GetColorFont());
    ExpectFileHoldsTheDefault();
}

TEST_F(ColorFontTest, InvalidFilesAreKeptAndReplacedByTheDefault) {
    std::string newer = ReadFile(DataFile("Color_Font.xml"));
    const size_t version = newer.find("version=\"11\"");
    ASSERT_NE(version, std::string::npos);
    // version="11" is 12 characters long and so is its replacement; only the number changes, and
    // the rest of the archive stays well formed.
    newer.replace(version, 12, "version=\"99\"");
    const struct {
        const char* name;
        std::vector<std::string> faces;
        std::string bytes;  // written as they are unless empty
    } cases[] = {
        {"two entries", {"Arial", "Courier"}, ""},
        {"no entry", {}, ""},
        {"not an archive", {}, "<boost_serialization>"},
        {"archive of a newer version", {}, newer},
    };
    const std::string damaged = DamagedFilePath(COLOR_FONT_PATH);
    for (const auto& c : cases) {
        // An older kept file is in the way in each round, and the new damaged one has to take its
        // place.
        WriteFile(damaged, "older");
        if (!c.bytes.empty())
            WriteFile(COLOR_FONT_PATH, c.bytes);
        else
            ASSERT_EQ(SaveToXml(StoreOf(c.faces), COLOR_FONT_PATH), 0);
        // Read back from the file, because in the first two cases SaveToXml produced the bytes.
        // Those are readable archives, refused only for their number of entries.
        const std::string before = ReadFile(COLOR_FONT_PATH);
        EXPECT_EQ(LoadColorFont(), COLOR_FONT_DAMAGED) << c.name;
        ExpectDefaultLook(GetColorFont());
        ExpectFileHoldsTheDefault();
        EXPECT_EQ(ReadFile(damaged), before) << c.name << ": the newest damaged file is kept";
    }
}

TEST_F(ColorFontTest, InvalidFileThatCannotBeKeptIsNotOverwritten) {
    WriteFile(COLOR_FONT_PATH, "<broken");
    // A folder with a file in it takes the place where the damaged file would be kept, so it can
    // be neither renamed over nor simply removed.
    std::filesystem::create_directory(DamagedFilePath(COLOR_FONT_PATH));
    WriteFile(DamagedFilePath(COLOR_FONT_PATH) + "/inside", "x");
    EXPECT_EQ(LoadColorFont(), COLOR_FONT_DAMAGED);
    ExpectDefaultLook(GetColorFont());
    EXPECT_EQ(ReadFile(COLOR_FONT_PATH), "<broken");
}

// lfFaceName has room for 32 characters with the closing zero, so 31 of the 40 remain. The name
// comes from the entry's key, since the record itself still carries the default one.
TEST_F(ColorFontTest, LongFaceNameIsCutTo31Characters) {
    const std::string face(40, 'W');
    ASSERT_EQ(SaveToXml(StoreOf({face}), COLOR_FONT_PATH), 0);
    ASSERT_EQ(LoadColorFont(), 0);
    ASSERT_NE(GetColorFont(), nullptr);
    EXPECT_EQ(std::string(GetColorFont()->logFont.lfFaceName), face.substr(0, 31));
    // The row height shows that the entry was really used: a name that is too long is cut and not
    // treated as damage.
    EXPECT_EQ(GetColorFont()->rowHigth, 99);
}

TEST_F(ColorFontTest, SaveMakesTheRecordTheOnlyEntry) {
    // Puts the default entry on file first. If the save below added its record beside it, the
    // second load would find two entries and report damage.
    ASSERT_EQ(LoadColorFont(), 0);
    boost::shared_ptr<TColorFont> look(new TColorFont(MakeDefaultColorFont()));
    // The & has to be escaped in the XML and come back as it was.
    std::strcpy(look->logFont.lfFaceName, "Noto Sans & Mono");
    look->upColor = 0x0000ff00;
    ASSERT_EQ(SaveColorFont(look), 0);
    // The same object is now in effect, not a copy, so later changes made through `look` would
    // show there.
    EXPECT_EQ(GetColorFont(), look.get());

    ASSERT_EQ(LoadColorFont(), 0);
    ASSERT_NE(GetColorFont(), nullptr);
    EXPECT_STREQ(GetColorFont()->logFont.lfFaceName, "Noto Sans & Mono");
    EXPECT_EQ(GetColorFont()->upColor, 0x0000ff00u);
}

TEST_F(ColorFontTest, FailedSavesAreReported) {
    ASSERT_EQ(LoadColorFont(), 0);
    const TColorFont* before = GetColorFont();
    EXPECT_EQ(SaveColorFont(boost::shared_ptr<TColorFont>()), -1);
    EXPECT_EQ(GetColorFont(), before) << "an empty pointer changes nothing";

    // Without its folder the file cannot be written, so the save fails after the new look was
    // taken over.
    std::filesystem::remove_all("customize");
    boost::shared_ptr<TColorFont> look(new TColorFont(MakeDefaultColorFont()));
    look->rowHigth = 44;
    EXPECT_EQ(SaveColorFont(look), -1);
    ASSERT_NE(GetColorFont(), nullptr);
    EXPECT_EQ(GetColorFont()->rowHigth, 44) << "the new look stays in effect";
}
