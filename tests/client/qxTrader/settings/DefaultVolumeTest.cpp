/*
 * Checks the default order volumes: a global table by product and instrument, plus one number for
 * everything the table does not cover. A lookup goes from the instrument's own entry to the
 * product's volume and then to that number. Load and save move the table to and from one XML file
 * per user, whose name is built from the user ID. The table is global and outlives a test, so the
 * fixture resets it first, and tests reset it again before a load to stand for a restart. A file
 * that does not parse is left alone by a load and kept under another name by a save.
 */
#include <tinyxml2.h>

#include <filesystem>

#include "ShellTestSupport.h"
#include "core/AtomicFile.h"
#include "settings/DefaultVolume.h"

namespace {

void ResetTable() {
    g_DefaultVolumes.clear();
    g_nOtherDefaultVolume = 1;
}

// A product-wide volume is stored twice, as the product's own volume and as the row of
// ALL_INSTRUMENTS_ID, and both must agree. Add("cu", all, 5) sets both to 5; a later Add("cu",
// "cu2103", 2) adds a row and leaves the product's 5.
void Add(const std::string& product, const std::string& instrument, int volume) {
    TProductVolume& entry = g_DefaultVolumes[product];
    entry.ProductID = product;
    if (instrument == ALL_INSTRUMENTS_ID) entry.volume = volume;
    entry.instruments[instrument] = TInstrumentVolume{instrument, volume};
}

}  // namespace

class DefaultVolumeTest : public ShellFolderTest {
  protected:
    void SetUp() override {
        // The base class sets up first, then the globals are cleared of what an earlier test left
        // in them.
        ShellFolderTest::SetUp();
        ResetTable();
    }
};

TEST_F(DefaultVolumeTest, LookupPrefersInstrumentThenProductThenOther) {
    const std::string all = Gbk("全部");
    ASSERT_EQ(all, ALL_INSTRUMENTS_ID);
    Add("cu", all, 5);
    Add("cu", "cu2103", 2);
    Add("IF", "IF2101", 3);  // no product-wide entry
    Add("rb", all, 6);
    g_DefaultVolumes["rb"].instruments.erase(all);
    // A volume of 0 means the product has none, so the lookup goes on to the other default; it is
    // never returned as an order volume here.
    g_DefaultVolumes["rb"].volume = 0;  // what deleting the "全部" row leaves
    Add("rb", "rb2105", 8);
    g_nOtherDefaultVolume = 4;

    const struct {
        const char* product;
        const char* instrument;
        int volume;
    } cases[] = {
        {"cu", "cu2103", 2},                       // the instrument's own entry
        {"cu", "cu2105", 5},                       // the product's "全部"
        {"IF", "IF2101", 3}, {"IF", "IF2103", 4},  // product without a volume: the other default
        {"rb", "rb2105", 8}, {"rb", "rb2110", 4}, {"au", "au2106", 4},  // product not in the table
        {"", "", 4},
    };
    // Traced for two of them: cu2105 has no row of its own and takes the 5 of "cu"; rb2110 has
    // none either, finds 0 at "rb" and ends at the other default 4.
    for (const auto& c : cases)
        EXPECT_EQ(GetDefaultOrderVolume(c.product, c.instrument), c.volume)
            << c.product << "/" << c.instrument;
}

TEST_F(DefaultVolumeTest, FreshUserGetsOneForEveryInstrument) {
    // No file is the normal state of a new user: -1, an empty table and the other default still at
    // 1, told apart from DEFAULT_VOLUME_DAMAGED. Loading does not create the file.
    EXPECT_EQ(LoadDefaultOrderVolume("8001"), -1);
    EXPECT_TRUE(g_DefaultVolumes.empty());
    EXPECT_EQ(g_nOtherDefaultVolume, 1);
    EXPECT_EQ(GetDefaultOrderVolume("cu", "cu2103"), 1);
    EXPECT_FALSE(FileExists(GetDefaultVolumePath("8001")));
}

TEST_F(DefaultVolumeTest, ReadsAHandWrittenFile) {
    EXPECT_EQ(GetDefaultVolumePath("8001"), "customize/DefaultOrderVolume_8001.xml");
    WriteFile(GetDefaultVolumePath("8001"), ReadFile(DataFile("DefaultOrderVolume_8001.xml")));
    ASSERT_EQ(LoadDefaultOrderVolume("8001"), 0);

    ASSERT_EQ(g_DefaultVolumes.size(), 2u) << "elements other than Product are ignored";
    const TProductVolume& cu = g_DefaultVolumes.at("cu");
    EXPECT_EQ(cu.ProductID, "cu");
    EXPECT_EQ(cu.volume, 5) << "a repeated product keeps its first value";
    ASSERT_EQ(cu.instruments.size(), 3u);
    EXPECT_EQ(cu.instruments.at("cu2103").volume, 2);
    EXPECT_EQ(cu.instruments.at(Gbk("全部")).volume, 5);
    EXPECT_EQ(cu.instruments.at("cu2104").volume, 9)
        << "new instruments of a repeated product count";
    EXPECT_EQ(cu.instruments.at("cu2104").InstrumentID, "cu2104");
    EXPECT_EQ(g_DefaultVolumes.at("IF").volume, 0);
    EXPECT_EQ(g_nOtherDefaultVolume, 4);
}

TEST_F(DefaultVolumeTest, ValuesAndDocumentsThatDoNotParse) {
    // A value that is no number or is absent counts as 0, and "7lots" gives its leading 7. A
    // Product with a missing or empty id sets the other default, to 3 in the first case and to 0
    // in the second; without such an element it stays 1. A cut-off document is damaged, while one
    // that parses but has no root gives a plain -1.
    const struct {
        const char* file;
        int load;
        int other;
        int cuVolume;  // -1: no product "cu"
    } cases[] = {
        {"<DefaultVolumeCfg><Product id=\"cu\" value=\"x\"/><Product "
         "value=\"3\"/></DefaultVolumeCfg>",
         0, 3, 0},
        {"<DefaultVolumeCfg><Product id=\"cu\"/><Product id=\"\"/></DefaultVolumeCfg>", 0, 0, 0},
        {"<DefaultVolumeCfg><Product id=\"cu\" value=\"7lots\"/></DefaultVolumeCfg>", 0, 1, 7},
        {"<DefaultVolumeCfg><Product id=\"cu\"", DEFAULT_VOLUME_DAMAGED, 1, -1},
        {"<!-- no root -->", -1, 1, -1},
    };
    for (const auto& c : cases) {
        // Needed in each round, or "cu" from an earlier case would still be found in the cases
        // that must leave no product.
        ResetTable();
        WriteFile(GetDefaultVolumePath("8001"), c.file);
        EXPECT_EQ(LoadDefaultOrderVolume("8001"), c.load) << c.file;
        EXPECT_EQ(g_nOtherDefaultVolume, c.other) << c.file;
        const auto cu = g_DefaultVolumes.find("cu");
        EXPECT_EQ(cu == g_DefaultVolumes.end() ? -1 : cu->second.volume, c.cuVolume) << c.file;
    }
}

TEST_F(DefaultVolumeTest, FileThatDoesNotParseIsKeptBeforeASaveReplacesIt) {
    const std::string path = GetDefaultVolumePath("8001");
    // The first 60 bytes alone, so the document breaks off and cannot parse.
    const std::string damaged = ReadFile(DataFile("DefaultOrderVolume_8001.xml")).substr(0, 60);
    WriteFile(path, damaged);
    WriteFile(DamagedFilePath(path), "older");
    ResetTable();
    EXPECT_EQ(LoadDefaultOrderVolume("8001"), DEFAULT_VOLUME_DAMAGED);
    EXPECT_EQ(ReadFile(path), damaged) << "loading changes nothing";
    Add("cu", "cu2103", 2);
    // This code does not mean that nothing was saved: the new table is on file, as the load below
    // shows, and the return value tells the caller that a damaged file was set aside.
    EXPECT_EQ(SaveDefaultOrderVolume("8001"), DEFAULT_VOLUME_DAMAGED);
    EXPECT_EQ(ReadFile(DamagedFilePath(path)), damaged);
    ResetTable();
    EXPECT_EQ(LoadDefaultOrderVolume("8001"), 0);
    EXPECT_EQ(GetDefaultOrderVolume("cu", "cu2103"), 2);
    // A file that parses is replaced without keeping anything.
    EXPECT_EQ(SaveDefaultOrderVolume("8001"), 0);
    // Still the damaged text from before: the second save replaced a good file and did not put it
    // in the place of the kept one.
    EXPECT_EQ(ReadFile(DamagedFilePath(path)), damaged);

    // One that cannot be kept is not replaced.
    WriteFile(path, damaged);
    std::filesystem::remove(DamagedFilePath(path));
    // A folder with something in it blocks the name for the kept file. The save has to give up
    // then, since going on would destroy the only copy.
    std::filesystem::create_directory(DamagedFilePath(path));
    WriteFile(DamagedFilePath(path) + "/inside", "x");
    EXPECT_EQ(SaveDefaultOrderVolume("8001"), -1);
    EXPECT_EQ(ReadFile(path), damaged);
}

TEST_F(DefaultVolumeTest, SavedTableLoadsBackAfterARestart) {
    Add("cu", Gbk("全部"), 5);
    Add("cu", "cu2103", 2);
    Add("IF", "IF2101", 3);
    g_nOtherDefaultVolume = 6;
    ASSERT_EQ(SaveDefaultOrderVolume("8001"), 0);
    // A copy, because ResetTable empties the table before the comparison.
    const auto saved = g_DefaultVolumes;

    const std::string text = ReadFile(GetDefaultVolumePath("8001"));
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* root = doc.FirstChildElement();
    ASSERT_STREQ(root->Name(), "DefaultVolumeCfg");
    std::vector<std::string> ids;
    for (auto* p = root->FirstChildElement(); p; p = p->NextSiblingElement())
        ids.push_back(std::string(p->Name()) + ":" + p->Attribute("id") + "=" +
                      p->Attribute("value"));
    // Upper case sorts before lower case, so "IF" comes before "cu". "IF" is written with 0 as it
    // has no product-wide volume, and the other default comes last as a Product with an empty id.
    EXPECT_EQ(ids, (std::vector<std::string>{"Product:IF=0", "Product:cu=5", "Product:=6"}));

    ResetTable();
    ASSERT_EQ(LoadDefaultOrderVolume("8001"), 0);
    EXPECT_EQ(g_nOtherDefaultVolume, 6);
    ASSERT_EQ(g_DefaultVolumes.size(), saved.size());
    // Goes through the saved side; with the sizes checked as equal, a missing or an extra entry
    // would be noticed too.
    for (const auto& [id, product] : saved) {
        const TProductVolume& loaded = g_DefaultVolumes.at(id);
        EXPECT_EQ(loaded.volume, product.volume) << id;
        ASSERT_EQ(loaded.instruments.size(), product.instruments.size()) << id;
        for (const auto& [instrument, volume] : product.instruments)
            EXPECT_EQ(loaded.instruments.at(instrument).volume, volume.volume) << instrument;
    }
}

TEST_F(DefaultVolumeTest, UserIdCannotLeadOutOfTheFileName) {
    // An ID that would lead to another folder gives an empty path, and both save and load answer
    // it with -1.
    EXPECT_EQ(GetDefaultVolumePath("../x"), "");
    EXPECT_EQ(SaveDefaultOrderVolume("../../etc/x"), -1);
    EXPECT_EQ(LoadDefaultOrderVolume("a/b"), -1);
    // The listing shows the folder alone, so the refused save left no file behind.
    EXPECT_EQ(ListTree(), std::vector<std::string>{"customize"});
}

class DefaultVolumeSaveFault : public DefaultVolumeTest,
                               public ::testing::WithParamInterface<SaveFault> {};

TEST_P(DefaultVolumeSaveFault, FailedSaveIsReportedAndKeepsTheFile) {
    // Root is not bound by the permission bits, so the save would succeed and the case would prove
    // nothing.
    if (GetParam() == SaveFault::ReadOnlyFolder && RunningAsRoot())
        GTEST_SKIP() << "root writes into read-only folders; FolderIsFile and WriteFails cover it";
    Add("cu", "cu2103", 2);
    const std::string old = ReadFile(DataFile("DefaultOrderVolume_8001.xml"));
    CSaveFault fault(GetParam(), GetDefaultVolumePath("8001"), old);
    // Taken after the fault is in place, so that the comparison at the end sees only what the save
    // did, such as a temporary file left over.
    const std::vector<std::string> before = ListTree();
    EXPECT_EQ(SaveDefaultOrderVolume("8001"), -1);
    // The fault object tells where the old content lies, as that depends on the kind of fault.
    EXPECT_EQ(ReadFile(fault.KeptFile()), old);
    EXPECT_EQ(ListTree(), before);
}

// Each kind of fault runs as a test of its own, named after the fault, so a failure shows at once
// which one it was.
INSTANTIATE_TEST_SUITE_P(Faults, DefaultVolumeSaveFault,
                         ::testing::Values(SaveFault::ReadOnlyFolder, SaveFault::FolderIsFile,
                                           SaveFault::WriteFails),
                         [](const auto& info) { return SaveFaultName(info.param); });
