/*
 * Tests the loaders and savers that move option sections between the XML file at OPTIONS_PATH and
 * global variables. A typical test writes a file, scrambles the globals so that stale values
 * cannot pass, loads, and compares with the expected values; save tests then read the file again.
 * The globals outlive a single test, so a test has to load or set what it relies on, and a load
 * must come before a save that is meant to preserve the file's values. The kWriters table lets the
 * same checks run over the five savers, including those for damaged, unreadable and unwritable
 * files.
 */
#include <sys/stat.h>
#include <tinyxml2.h>

#include <cstring>
#include <filesystem>

#include "ShellTestSupport.h"
#include "core/AtomicFile.h"
#include "core/SoundOptions.h"
#include "settings/Options.h"

namespace {

// Fills every option record with values that no loader sets by itself.
void Scramble() {
    // The checks below expect no 7 in these fields, so a 7 that remains shows that a loader
    // skipped a field.
    g_nSendPrompt = g_nDelPrompt = g_nErrorPrompt = g_nCancelError = 7;
    for (int i = 0; i < SOUND_EVENT_COUNT; ++i) {
        std::strcpy(g_SoundFiles[i], "x");
        g_SoundMuteFlags[i] = 7;
    }
    // memset fills bytes, not fields: a four-byte integer becomes 0x07070707, or 117901063. This
    // works only while the record is plain data.
    std::memset(&g_OrderPaneCfg, 7, sizeof g_OrderPaneCfg);
    g_nPositionOrderClick = g_nPositionPriceType = 7;
    std::memset(&g_MarketCfg, 7, sizeof g_MarketCfg);
}

// Ignores the results, since several callers load files that make the loaders fail. The prompt
// loader runs first and creates an empty file if there is none, so the later loaders find one.
void LoadAll() {
    LoadPromptOptions();
    LoadSoundOptions();
    LoadOrderPaneCfg();
    LoadPositionCfg();
    LoadMarketCfg();
}

// Sound names are kept with the folder in front and in GBK, so an expected value needs both.
std::string Sound(const char* utf8Name) { return "sounds/" + Gbk(utf8Name); }

// The names of the root's children in document order.
std::vector<std::string> Sections(const std::string& path = OPTIONS_PATH) {
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS);
    std::vector<std::string> names;
    // FirstChildElement skips the declaration and comments, so this finds the root whatever it is
    // called.
    if (const tinyxml2::XMLElement* root = doc.FirstChildElement())
        for (auto* e = root->FirstChildElement(); e; e = e->NextSiblingElement())
            names.push_back(e->Name());
    return names;
}

// The values stored in the Options.xml data file. They are checked after a plain load and again
// after the five savers have rewritten the file, so a saver that loses or alters one of them fails
// here.
void ExpectGoldenValues() {
    EXPECT_EQ(g_nSendPrompt, 0);
    EXPECT_EQ(g_nDelPrompt, 1);
    EXPECT_EQ(g_nErrorPrompt, 0);
    EXPECT_EQ(g_nCancelError, 0);

    EXPECT_EQ(std::string(g_SoundFiles[SOUND_INSERT_SUCCESS]), Sound("下单成功.wav"));
    // The ampersand has to be written as an entity in XML, so this name also checks that text is
    // decoded on reading and encoded on saving.
    EXPECT_EQ(std::string(g_SoundFiles[SOUND_INSERT_FAILED]), Sound("失败 & 警告.wav"));
    EXPECT_EQ(std::string(g_SoundFiles[SOUND_ORDER_FILLED]), Sound("成交.wav"));
    EXPECT_EQ(std::string(g_SoundFiles[SOUND_ACTION_SUCCESS]), Sound("系统默认"));
    EXPECT_EQ(std::string(g_SoundFiles[SOUND_ACTION_FAILED]), "sounds/ding.wav");
    const int mute[SOUND_EVENT_COUNT] = {0, 0, 1, 1, 0};
    for (int i = 0; i < SOUND_EVENT_COUNT; ++i) EXPECT_EQ(g_SoundMuteFlags[i], mute[i]) << i;
    // Loading must also hand the options to the core, which keeps its own set; both are compared
    // event by event.
    const TSoundOptions core = GetSoundOptions();  // what the event sounds play from
    for (int i = 0; i < SOUND_EVENT_COUNT; ++i) {
        EXPECT_EQ(core.Files[i], g_SoundFiles[i]) << i;
        EXPECT_EQ(core.Flags[i], mute[i]) << i;
    }

    EXPECT_EQ(g_OrderPaneCfg.mouseWheel, MOUSE_WHEEL_PRICE | MOUSE_WHEEL_VOLUME);
    EXPECT_EQ(g_OrderPaneCfg.hideOrderType, 1);
    EXPECT_EQ(g_OrderPaneCfg.autoCancelType, 2);
    EXPECT_EQ(g_OrderPaneCfg.secDur1, 5);
    EXPECT_EQ(g_OrderPaneCfg.secDur2, 12);
    EXPECT_EQ(g_OrderPaneCfg.orderPriceType, 1);
    EXPECT_EQ(g_OrderPaneCfg.orderVaryTick, 3);

    EXPECT_EQ(g_nPositionOrderClick, 1);
    EXPECT_EQ(g_nPositionPriceType, 2);

    // In hex the colours are f0f0f0, cccccc, 008000, 000080, ff0000 and 800000.
    EXPECT_EQ(g_MarketCfg.sellBackColor, 15790320u);
    EXPECT_EQ(g_MarketCfg.buyBackColor, 13421772u);
    EXPECT_EQ(g_MarketCfg.sellColor, 32768u);
    EXPECT_EQ(g_MarketCfg.buyColor, 128u);
    EXPECT_EQ(g_MarketCfg.buyVolColor, 16711680u);
    EXPECT_EQ(g_MarketCfg.sellVolColor, 8388608u);
    EXPECT_EQ(g_MarketCfg.floatNum, 4);
}

// What the globals must hold when the file gives no values. The loaders set these even when they
// return an error, so callers get usable options in either case.
void ExpectDefaults() {
    EXPECT_EQ(g_nSendPrompt, 1);
    EXPECT_EQ(g_nDelPrompt, 1);
    EXPECT_EQ(g_nErrorPrompt, 1);
    EXPECT_EQ(g_nCancelError, 1);
    for (int i = 0; i < SOUND_EVENT_COUNT; ++i) {
        EXPECT_EQ(std::string(g_SoundFiles[i]), Sound("系统默认")) << i;
        // A flag of 1 is the muted state, so a sound plays only after the user has turned it on.
        EXPECT_EQ(g_SoundMuteFlags[i], 1) << i;
    }
    EXPECT_EQ(g_OrderPaneCfg.mouseWheel, 0);
    EXPECT_EQ(g_OrderPaneCfg.hideOrderType, 0);
    EXPECT_EQ(g_OrderPaneCfg.autoCancelType, 0);
    EXPECT_EQ(g_OrderPaneCfg.secDur1, 0);
    EXPECT_EQ(g_OrderPaneCfg.secDur2, 0);
    EXPECT_EQ(g_OrderPaneCfg.orderPriceType, 0);
    EXPECT_EQ(g_OrderPaneCfg.orderVaryTick, 0);
    EXPECT_EQ(g_nPositionOrderClick, 0);
    EXPECT_EQ(g_nPositionPriceType, 0);
    // 65280 is 0x00ff00 and 255 is 0x0000ff.
    EXPECT_EQ(g_MarketCfg.sellColor, 65280u);
    EXPECT_EQ(g_MarketCfg.buyColor, 255u);
    EXPECT_EQ(g_MarketCfg.sellVolColor, 0xff0000u);
    EXPECT_EQ(g_MarketCfg.buyVolColor, 0xff0000u);
    EXPECT_EQ(g_MarketCfg.sellBackColor, MENU_COLOR);
    EXPECT_EQ(g_MarketCfg.buyBackColor, MENU_COLOR);
    EXPECT_EQ(g_MarketCfg.floatNum, 4);
}

// The name is the element the saver writes below the root. Tests look it up in the file, so
// spelling and case must match exactly.
struct Writer {
    const char* name;
    int (*save)();
};
// Tests pick entries by index, so the order matters. Entries 0 and 1 replace their section at the
// end of the root and write an XML declaration into a new file; entries 2 to 4 update in place and
// write none.
const Writer kWriters[] = {
    {"prompt", SavePromptOptions},   {"TSoundOption", SaveSoundOptions},
    {"orderPane", SaveOrderPaneCfg}, {"Position", SavePositionCfg},
    {"market_cfg", SaveMarketCfg},
};

}  // namespace

using OptionsTest = ShellFolderTest;

TEST_F(OptionsTest, ReadsEverySectionOfAHandWrittenFile) {
    const std::string golden = ReadFile(DataFile("Options.xml"));
    WriteFile(OPTIONS_PATH, golden);
    Scramble();
    EXPECT_EQ(LoadPromptOptions(), 0);
    EXPECT_EQ(LoadSoundOptions(), 0);
    EXPECT_EQ(LoadOrderPaneCfg(), 0);
    EXPECT_EQ(LoadPositionCfg(), 0);
    EXPECT_EQ(LoadMarketCfg(), 0);
    ExpectGoldenValues();
    // Loading must not rewrite the file, not even with the same values in another format.
    EXPECT_EQ(ReadFile(OPTIONS_PATH), golden);
}

TEST_F(OptionsTest, TheEventSoundsFollowTheSoundOptionsWhenTheyAreSaved) {
    Scramble();
    // There is no file yet, so this sets the defaults, with the events muted.
    EXPECT_EQ(LoadSoundOptions(), 0);
    g_SoundMuteFlags[SOUND_ORDER_FILLED] = 0;
    std::strcpy(g_SoundFiles[SOUND_ORDER_FILLED], "sounds/fill.wav");
    EXPECT_EQ(SaveSoundOptions(), 0);
    // Changing the globals is not enough by itself; the save is what the core's copy is checked
    // after. The event that was not touched still has its default flag of 1.
    const TSoundOptions core = GetSoundOptions();
    EXPECT_EQ(core.Flags[SOUND_ORDER_FILLED], 0);
    EXPECT_EQ(core.Files[SOUND_ORDER_FILLED], "sounds/fill.wav");
    EXPECT_EQ(core.Flags[SOUND_INSERT_SUCCESS], 1);
}

TEST_F(OptionsTest, FreshInstallGivesTheDefaultsAndAnEmptyFile) {
    Scramble();
    // Order matters in this test: the first load creates the empty file, and the loads after it
    // meet a file that exists but has no content. Sound accepts that with 0, while the other three
    // return -1 and still set their defaults.
    EXPECT_EQ(LoadPromptOptions(), 0);
    ASSERT_TRUE(FileExists(OPTIONS_PATH));
    EXPECT_EQ(ReadFile(OPTIONS_PATH), "");
    EXPECT_EQ(LoadSoundOptions(), 0);
    EXPECT_EQ(LoadOrderPaneCfg(), -1);
    EXPECT_EQ(LoadPositionCfg(), -1);
    EXPECT_EQ(LoadMarketCfg(), -1);
    ExpectDefaults();
}

TEST_F(OptionsTest, DamagedFileIsLeftAsItIsAndTheDefaultsApply) {
    // The first 300 bytes end before the closing tags, so the text no longer parses.
    const std::string damaged = ReadFile(DataFile("Options.xml")).substr(0, 300);
    WriteFile(OPTIONS_PATH, damaged);
    Scramble();
    LoadAll();
    ExpectDefaults();
    EXPECT_EQ(ReadFile(OPTIONS_PATH), damaged);
    // Moving the damaged file aside is left to the savers, as
    // MalformedFileIsKeptBeforeAWriterReplacesIt shows.
    EXPECT_FALSE(FileExists(DamagedFilePath(OPTIONS_PATH))) << "loading moves nothing";
}

TEST_F(OptionsTest, LoaderResults) {
    // Well-formed as far as it goes, but without a root element.
    const char* noElement = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<!-- nothing -->\n";
    const char* bareRoot = "<options/>";
    // Pins the result codes apart from the values. With a root but no section four loaders return
    // 0 and the position loader returns -1. An empty file counts as success for prompt and sound
    // but gives -1 for the order pane.
    const struct {
        const char* name;
        int (*load)();
        const char* file;
        int expected;
    } cases[] = {
        {"prompt, no element", LoadPromptOptions, noElement, -1},
        {"sound, no element", LoadSoundOptions, noElement, -1},
        {"order pane, no element", LoadOrderPaneCfg, noElement, -1},
        {"position, no element", LoadPositionCfg, noElement, -1},
        {"market, no element", LoadMarketCfg, noElement, -1},
        {"prompt, no section", LoadPromptOptions, bareRoot, 0},
        {"sound, no section", LoadSoundOptions, bareRoot, 0},
        {"order pane, no section", LoadOrderPaneCfg, bareRoot, 0},
        {"position, no section", LoadPositionCfg, bareRoot, -1},
        {"market, no section", LoadMarketCfg, bareRoot, 0},
        // a file that does not parse is reported by every loader
        {"prompt, malformed", LoadPromptOptions, "<options>", OPTIONS_FILE_DAMAGED},
        {"sound, malformed", LoadSoundOptions, "<options>", OPTIONS_FILE_DAMAGED},
        {"order pane, malformed", LoadOrderPaneCfg, "<options>", OPTIONS_FILE_DAMAGED},
        {"position, malformed", LoadPositionCfg, "<options>", OPTIONS_FILE_DAMAGED},
        {"market, malformed", LoadMarketCfg, "<options>", OPTIONS_FILE_DAMAGED},
        // an empty file is what a fresh install makes, not a damaged one
        {"prompt, empty", LoadPromptOptions, "", 0},
        {"sound, empty", LoadSoundOptions, "", 0},
        {"order pane, empty", LoadOrderPaneCfg, "", -1},
    };
    for (const auto& c : cases) {
        WriteFile(OPTIONS_PATH, c.file);
        Scramble();
        EXPECT_EQ(c.load(), c.expected) << c.name;
    }
    // The last case left an empty file behind, so the full set of loaders must end up with the
    // defaults.
    Scramble();
    LoadAll();
    ExpectDefaults();
}

TEST_F(OptionsTest, ValuesAreConvertedAsTheLoadersRead) {
    // Numbers are read from the front of the text: "12x" gives 12, "yes" gives 0, and a leading
    // space is skipped. A value too large for an int ends at 2147483647. An empty or absent
    // element is different from a bad number: it leaves the default, so an empty sendPrompt gives
    // 1.
    const struct {
        const char* file;
        int (*load)();
        // Points at the global itself, so the value is read after the load and not when the table
        // is built.
        int* value;
        int expected;
    } cases[] = {
        {"<o><prompt><sendPrompt>0</sendPrompt></prompt></o>", LoadPromptOptions, &g_nSendPrompt,
         0},
        {"<o><prompt><sendPrompt>yes</sendPrompt></prompt></o>", LoadPromptOptions, &g_nSendPrompt,
         0},
        {"<o><prompt><sendPrompt>12x</sendPrompt></prompt></o>", LoadPromptOptions, &g_nSendPrompt,
         12},
        {"<o><prompt><sendPrompt></sendPrompt></prompt></o>", LoadPromptOptions, &g_nSendPrompt, 1},
        {"<o><prompt><delPrompt>0</delPrompt></prompt></o>", LoadPromptOptions, &g_nSendPrompt, 1},
        {"<o><prompt><cancelError> 0</cancelError></prompt></o>", LoadPromptOptions,
         &g_nCancelError, 0},
        {"<o><Position><order_click>1</order_click></Position></o>", LoadPositionCfg,
         &g_nPositionOrderClick, 1},
        {"<o><Position><Price_Type>99999999999</Price_Type></Position></o>", LoadPositionCfg,
         &g_nPositionPriceType, 2147483647},
        {"<o><TSoundOption><OrderFilledFlag>0</OrderFilledFlag></TSoundOption></o>",
         LoadSoundOptions, &g_SoundMuteFlags[SOUND_ORDER_FILLED], 0},
        {"<o><TSoundOption><OrderFilledFlag>0</OrderFilledFlag></TSoundOption></o>",
         LoadSoundOptions, &g_SoundMuteFlags[SOUND_ACTION_FAILED], 1},
    };
    for (const auto& c : cases) {
        WriteFile(OPTIONS_PATH, c.file);
        Scramble();
        EXPECT_EQ(c.load(), 0) << c.file;
        EXPECT_EQ(*c.value, c.expected) << c.file;
    }

    const struct {
        const char* text;
        int wheel;
    } wheels[] = {{"3", 3}, {"2", MOUSE_WHEEL_PRICE}, {"1", MOUSE_WHEEL_VOLUME}, {"0", 0}};
    for (const auto& w : wheels) {
        WriteFile(OPTIONS_PATH, std::string("<options><orderPane><mouseWheel>") + w.text +
                                    "</mouseWheel></orderPane></options>");
        ASSERT_EQ(LoadOrderPaneCfg(), 0);
        EXPECT_EQ(g_OrderPaneCfg.mouseWheel, w.wheel) << w.text;
    }
    // The number is not what counts here: "07" gives 0 although it is 7, and "x" gives 1 although
    // it is no number. The four results fit a check of whether the text starts with 0.
    const struct {
        const char* text;
        int hide;
    } orderTypes[] = {{"0", 0}, {"1", 1}, {"07", 0}, {"x", 1}};
    for (const auto& o : orderTypes) {
        WriteFile(OPTIONS_PATH, std::string("<options><orderPane><orderType>") + o.text +
                                    "</orderType></orderPane></options>");
        ASSERT_EQ(LoadOrderPaneCfg(), 0);
        EXPECT_EQ(g_OrderPaneCfg.hideOrderType, o.hide) << o.text;
    }

    // One file serves two loaders. AutoCancelSet is a sibling of orderPane and is read even though
    // orderPane is absent. Empty, non-numeric and missing attributes all give 0, and a negative
    // tick count is kept.
    WriteFile(
        OPTIONS_PATH,
        "<options><AutoCancelSet type=\"1\" Sec_Dur1=\"\" Sec_Dur2=\"abc\" Order_VaryTick=\"-2\"/>"
        "<market_cfg><sell_color>green</sell_color><buy_color>99</buy_color></market_cfg></"
        "options>");
    ASSERT_EQ(LoadOrderPaneCfg(), 0);
    EXPECT_EQ(g_OrderPaneCfg.autoCancelType, 1);
    EXPECT_EQ(g_OrderPaneCfg.secDur1, 0);
    EXPECT_EQ(g_OrderPaneCfg.secDur2, 0);
    EXPECT_EQ(g_OrderPaneCfg.orderPriceType, 0);
    EXPECT_EQ(g_OrderPaneCfg.orderVaryTick, -2);
    ASSERT_EQ(LoadMarketCfg(), 0);
    EXPECT_EQ(g_MarketCfg.sellColor, 0u) << "a colour that is not a number reads as black";
    EXPECT_EQ(g_MarketCfg.buyColor, 99u);
    // sell_vol's colour is missing from the file and keeps its default, unlike sell_color, whose
    // text is present but not a number and becomes 0.
    EXPECT_EQ(g_MarketCfg.sellVolColor, 0xff0000u);
}

TEST_F(OptionsTest, LongSoundNameIsCutTo61CharactersBehindTheFolder) {
    const std::string name =
        std::string(35, 'a') + Gbk("报警声音") + std::string(27, 'b');  // 70 bytes
    // 35 + 8 + 27 bytes; this also confirms that each of the four Chinese characters takes two
    // bytes.
    ASSERT_EQ(name.size(), 70u);
    WriteFile(OPTIONS_PATH, "<options><TSoundOption><InsertFailed>" + name +
                                "</InsertFailed></TSoundOption></options>");
    ASSERT_EQ(LoadSoundOptions(), 0);
    // The 61 bytes kept are the 35 letters a, the 8 bytes of Chinese text and 18 of the letters b.
    // The folder's 7 characters come on top, which makes 68 in total.
    EXPECT_EQ(std::string(g_SoundFiles[SOUND_INSERT_FAILED]), "sounds/" + name.substr(0, 61));
}

TEST_F(OptionsTest, WritersKeepTheOtherSections) {
    WriteFile(OPTIONS_PATH, ReadFile(DataFile("Options.xml")));
    // The savers write whatever the globals hold, so the file's values have to be loaded before
    // the first save.
    LoadAll();
    // Six sections for five savers, because the order pane saver looks after both orderPane and
    // AutoCancelSet.
    const std::vector<std::string> golden = {"prompt",        "TSoundOption", "orderPane",
                                             "AutoCancelSet", "Position",     "market_cfg"};
    ASSERT_EQ(Sections(), golden);

    // In-place sections stay where they are; prompt and sound move to the end.
    for (const Writer& w : {kWriters[2], kWriters[3], kWriters[4]}) {
        ASSERT_EQ(w.save(), 0) << w.name;
        EXPECT_EQ(Sections(), golden) << w.name;
    }
    // Each of these two saves removes its section and appends it, so sound, saved first, ends up
    // before prompt.
    ASSERT_EQ(SaveSoundOptions(), 0);
    ASSERT_EQ(SavePromptOptions(), 0);
    EXPECT_EQ(Sections(), (std::vector<std::string>{"orderPane", "AutoCancelSet", "Position",
                                                    "market_cfg", "TSoundOption", "prompt"}));
    // The order of the sections says nothing about their content, so the values are loaded again
    // after all five saves.
    Scramble();
    LoadAll();
    ExpectGoldenValues();
}

TEST_F(OptionsTest, WrittenValuesReadBack) {
    LoadAll();
    g_nSendPrompt = 0;
    g_nCancelError = 0;
    // The angle brackets would break the document if they were written without escaping.
    std::strcpy(g_SoundFiles[SOUND_ORDER_FILLED], ("sounds/" + Gbk("成交 <叮>.wav")).c_str());
    g_SoundMuteFlags[SOUND_ORDER_FILLED] = 0;
    // Filled by position: wheel, cancel type, the two durations, price type, tick count and hide
    // flag. Reordering the fields of the record would silently assign these numbers to others.
    g_OrderPaneCfg = {MOUSE_WHEEL_PRICE, 2, 3, 15, 2, 4, 1};
    g_nPositionOrderClick = 1;
    g_nPositionPriceType = 1;
    g_MarketCfg.sellColor = 0x123456;
    g_MarketCfg.buyBackColor = 0x00ffffff;
    for (const Writer& w : kWriters) ASSERT_EQ(w.save(), 0) << w.name;

    // Without this the checks below could pass on values left in memory instead of those in the
    // file.
    Scramble();
    LoadAll();
    EXPECT_EQ(g_nSendPrompt, 0);
    EXPECT_EQ(g_nDelPrompt, 1);
    EXPECT_EQ(g_nCancelError, 0);
    EXPECT_EQ(std::string(g_SoundFiles[SOUND_ORDER_FILLED]), "sounds/" + Gbk("成交 <叮>.wav"));
    EXPECT_EQ(g_SoundMuteFlags[SOUND_ORDER_FILLED], 0);
    EXPECT_EQ(std::string(g_SoundFiles[SOUND_INSERT_SUCCESS]), Sound("系统默认"));
    EXPECT_EQ(g_OrderPaneCfg.mouseWheel, MOUSE_WHEEL_PRICE);
    EXPECT_EQ(g_OrderPaneCfg.autoCancelType, 2);
    EXPECT_EQ(g_OrderPaneCfg.secDur1, 3);
    EXPECT_EQ(g_OrderPaneCfg.secDur2, 15);
    EXPECT_EQ(g_OrderPaneCfg.orderPriceType, 2);
    EXPECT_EQ(g_OrderPaneCfg.orderVaryTick, 4);
    EXPECT_EQ(g_OrderPaneCfg.hideOrderType, 1);
    EXPECT_EQ(g_nPositionOrderClick, 1);
    EXPECT_EQ(g_nPositionPriceType, 1);
    EXPECT_EQ(g_MarketCfg.sellColor, 0x123456u);
    EXPECT_EQ(g_MarketCfg.buyBackColor, 0x00ffffffu);
    EXPECT_EQ(g_MarketCfg.sellBackColor, MENU_COLOR);

    const std::string text = ReadFile(OPTIONS_PATH);
    // rfind with position 0 can match only at the very start, so this checks the prefix: the
    // declaration must come first.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"GB2312\"?>", 0), 0u) << text;
    // This test sets no font value, yet the saver must write the element with -12.
    EXPECT_NE(text.find("<sell_font_v>-12</sell_font_v>"), std::string::npos);
}

// Any of the savers may be the first to run, so each must be able to build a document with an
// options root and its own section. The declaration appears only when prompt or sound is the one
// that creates the file.
TEST_F(OptionsTest, FirstWriterCreatesTheDocument) {
    const struct {
        const Writer& writer;
        bool declared;
    } cases[] = {{kWriters[0], true},
                 {kWriters[1], true},
                 {kWriters[2], false},
                 {kWriters[3], false},
                 {kWriters[4], false}};
    LoadAll();
    for (const auto& c : cases) {
        // The previous saver has just created the file, so it must go before the next one can
        // count as the first.
        std::remove(OPTIONS_PATH);
        ASSERT_EQ(c.writer.save(), 0) << c.writer.name;
        const std::string text = ReadFile(OPTIONS_PATH);
        EXPECT_EQ(text.rfind("<?xml", 0) == 0, c.declared) << c.writer.name;
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
        EXPECT_STREQ(doc.FirstChildElement()->Name(), "options");
        EXPECT_NE(doc.FirstChildElement()->FirstChildElement(c.writer.name), nullptr)
            << c.writer.name;
    }
}

TEST_F(OptionsTest, MalformedFileIsKeptBeforeAWriterReplacesIt) {
    // Cut short: every section of the user's file would be lost by the first save.
    const std::string damaged = ReadFile(DataFile("Options.xml")).substr(0, 300);
    for (const Writer& w : kWriters) {
        // An older copy is put in place to show that the newest damaged file takes over the name.
        WriteFile(DamagedFilePath(OPTIONS_PATH), "older");
        WriteFile(OPTIONS_PATH, damaged);
        LoadAll();
        // Here the code does not mean that nothing was saved: the old file has been set aside and
        // a new one with this saver's section written. It tells the caller that the other sections
        // are no longer in the file.
        EXPECT_EQ(w.save(), OPTIONS_FILE_DAMAGED) << w.name;
        EXPECT_EQ(ReadFile(DamagedFilePath(OPTIONS_PATH)), damaged) << w.name;
        EXPECT_EQ(Sections().front(), w.name);
        // The fresh file parses: the next writer keeps it and its section.
        const Writer& next = &w == &kWriters[0] ? kWriters[1] : kWriters[0];
        // Returns 0 now, since the new file parses and nothing has to be set aside.
        EXPECT_EQ(next.save(), 0) << w.name;
        // The order pane saver contributes two sections, so with the next saver's there are three;
        // for the others it is one plus one. The next saver is prompt or sound and adds a single
        // section.
        EXPECT_EQ(Sections().size(), w.name == std::string("orderPane") ? 3u : 2u) << w.name;
        // The second save must not move the good file over the copy of the damaged one.
        EXPECT_EQ(ReadFile(DamagedFilePath(OPTIONS_PATH)), damaged) << w.name;
    }
}

TEST_F(OptionsTest, MalformedFileThatCannotBeKeptIsNotReplaced) {
    WriteFile(OPTIONS_PATH, "<options><prompt>");
    // A folder that is not empty occupies the name for the damaged file, so it cannot be set
    // aside. Each saver must then give up with -1, because writing would lose the user's text.
    std::filesystem::create_directory(DamagedFilePath(OPTIONS_PATH));
    WriteFile(DamagedFilePath(OPTIONS_PATH) + "/inside", "x");
    LoadAll();
    for (const Writer& w : kWriters) EXPECT_EQ(w.save(), -1) << w.name;
    EXPECT_EQ(ReadFile(OPTIONS_PATH), "<options><prompt>");
}

// Loaders and savers go by the first element of the document and not by its name, so a file with
// another root keeps working and keeps that root.
TEST_F(OptionsTest, RootOfAnotherNameIsReadAndWritten) {
    WriteFile(OPTIONS_PATH,
              "<settings><Position><order_click>1</order_click></Position></settings>");
    ASSERT_EQ(LoadPositionCfg(), 0);
    EXPECT_EQ(g_nPositionOrderClick, 1);
    g_nPositionPriceType = 2;
    ASSERT_EQ(SavePositionCfg(), 0);
    ASSERT_EQ(SavePromptOptions(), 0);
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(OPTIONS_PATH), tinyxml2::XML_SUCCESS);
    EXPECT_STREQ(doc.FirstChildElement()->Name(), "settings");
    // A saver that looked for a root called options would have added a second one next to
    // settings.
    EXPECT_EQ(doc.FirstChildElement()->NextSiblingElement(), nullptr);
    // The position section is updated where it stands, and prompt is appended behind it.
    EXPECT_EQ(Sections(), (std::vector<std::string>{"Position", "prompt"}));
    ASSERT_EQ(LoadPositionCfg(), 0);
    EXPECT_EQ(g_nPositionPriceType, 2);
}

// The loader has to find the newly saved section. If the save removed just one of the two old
// sections, the other would stand before the appended one and could supply the old 0.
TEST_F(OptionsTest, DuplicateSectionIsNotLeftToShadowTheNewOne) {
    WriteFile(OPTIONS_PATH,
              "<options><prompt><sendPrompt>0</sendPrompt></prompt>"
              "<prompt><sendPrompt>0</sendPrompt></prompt></options>");
    LoadPromptOptions();
    g_nSendPrompt = 1;
    ASSERT_EQ(SavePromptOptions(), 0);
    // Overwrites the global so that the 1 checked below has to come from the load.
    g_nSendPrompt = 7;
    LoadPromptOptions();
    EXPECT_EQ(g_nSendPrompt, 1);
}

TEST_F(OptionsTest, UnreadableFileIsNotReplaced) {
    // Permission bits do not stop root from reading, so the situation cannot be produced there.
    if (RunningAsRoot()) GTEST_SKIP() << "root reads every file";
    const std::string golden = ReadFile(DataFile("Options.xml"));
    WriteFile(OPTIONS_PATH, golden);
    ::chmod(OPTIONS_PATH, 0200);
    // With mode 0200 the file can be written but not read. A saver that took the failed read for a
    // missing file would replace it with a single section.
    LoadAll();
    // The mode is restored after this loop because the test itself has to read the file for the
    // comparison.
    for (const Writer& w : kWriters) EXPECT_EQ(w.save(), -1) << w.name;
    ::chmod(OPTIONS_PATH, 0644);
    EXPECT_EQ(ReadFile(OPTIONS_PATH), golden);
}

// Joins the folder fixture with a parameter, so the test body below runs once for each kind of
// save failure listed in the instantiation.
class OptionsSaveFault : public ShellFolderTest, public ::testing::WithParamInterface<SaveFault> {};

TEST_P(OptionsSaveFault, WritersReportTheFailureAndKeepTheFile) {
    if (GetParam() == SaveFault::ReadOnlyFolder && RunningAsRoot())
        GTEST_SKIP() << "root writes into read-only folders; FolderIsFile and WriteFails cover it";
    const std::string golden = ReadFile(DataFile("Options.xml"));
    WriteFile(OPTIONS_PATH, golden);
    // Loaded before a fault is set up, so the savers hold the file's values and fail only at
    // writing.
    LoadAll();
    for (const Writer& w : kWriters) {
        // Built inside the loop, so each saver gets its own fault and the object ends with the
        // pass.
        CSaveFault fault(GetParam(), OPTIONS_PATH, golden);
        // Taken after the fault is in place, because setting it up may itself change the folder.
        const std::vector<std::string> before = ListTree();
        EXPECT_EQ(w.save(), -1) << w.name;
        // The content is looked for where the fault object says it is, which need not be
        // OPTIONS_PATH.
        EXPECT_EQ(ReadFile(fault.KeptFile()), golden) << w.name;
        // An unchanged tree shows that the failed save left no extra file behind.
        EXPECT_EQ(ListTree(), before) << w.name;
    }
}

// The lambda names the cases after the fault. GoogleTest needs these names to be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Faults, OptionsSaveFault,
                         ::testing::Values(SaveFault::ReadOnlyFolder, SaveFault::FolderIsFile,
                                           SaveFault::WriteFails),
                         [](const auto& info) { return SaveFaultName(info.param); });

// Where the account feed listens: loopback on 7770 unless the file says otherwise; a port
// out of range falls back to the default.
TEST_F(OptionsTest, RtdSectionSetsTheFeedsAddressAndPort) {
    // A port of 70000 is above 65535, so 7770 is used and the result is still 0. Only the missing
    // section gives -1, and the defaults are set in that case too.
    const struct {
        const char* file;
        int result;
        const char* address;
        int port;
    } cases[] = {
        {"<Options/>", -1, "127.0.0.1", 7770},
        {"<Options><Rtd><port>7788</port></Rtd></Options>", 0, "127.0.0.1", 7788},
        {"<Options><Rtd><address>0.0.0.0</address><port>7771</port></Rtd></Options>", 0, "0.0.0.0", 7771},
        {"<Options><Rtd><port>70000</port></Rtd></Options>", 0, "127.0.0.1", 7770},
    };
    for (const auto& c : cases) {
        WriteFile(OPTIONS_PATH, c.file);
        // Values that no case expects, so both globals must be set by the load, even when it
        // returns -1.
        g_strRtdAddress = "x";
        g_nRtdPort = 1;
        EXPECT_EQ(LoadRtdCfg(), c.result) << c.file;
        EXPECT_EQ(g_strRtdAddress, c.address) << c.file;
        EXPECT_EQ(g_nRtdPort, c.port) << c.file;
    }
}
