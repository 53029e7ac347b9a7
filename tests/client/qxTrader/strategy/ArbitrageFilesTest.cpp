#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/WorkFolder.h"
#include "settings/XmlStore.h"
#include "strategy/ArbitrageGroupFile.h"
#include "strategy/ArbitrageRecords.h"

namespace {

std::string Golden(const char* name) { return std::string(QX_STRATEGY_TEST_DATA) + "/" + name; }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

CTqxArbitrageInstrumentGroupField Spread(const std::string& leg1, char d1, const std::string& leg2, char d2) {
    CTqxArbitrageInstrumentGroupField def;
    def.InstrumentName = leg1 + "-" + leg2;
    def.InstrumentGroup.insert({1, {leg1, d1, 1, 1, 2}});
    def.InstrumentGroup.insert({2, {leg2, d2, 2, 2, 0}});
    def.PriceFormula = "T1-T2";
    return def;
}

bool AnyLeg(const std::string&, const std::string&) { return true; }

class ArbitrageFilesTest : public ::testing::Test {
  protected:
    qxtest::CWorkFolder m_Folder{"arb_files"};
};

}  // namespace

// The instrument file: the archive the store writes, with each side sign as its character
// code (43 '+', 45 '-'); it reads back to the same legs.
TEST_F(ArbitrageFilesTest, InstrumentFileMatchesGoldenAndReadsBack) {
    TArbitrageInstrumentMap map;
    map["rb2705-rb2710"] = Spread("rb2705", '+', "rb2710", '-');
    ASSERT_EQ(SaveToXml(map, "ArbitrageInstrument.xml"), 0);
    EXPECT_EQ(ReadAll("ArbitrageInstrument.xml"), ReadAll(Golden("ArbitrageInstrument.xml")));

    TArbitrageInstrumentMap back;
    ASSERT_EQ(LoadFromXml(back, Golden("ArbitrageInstrument.xml")), 0);
    ASSERT_EQ(back.size(), 1u);
    const CTqxArbitrageInstrumentGroupField& def = back.at("rb2705-rb2710");
    ASSERT_NE(def.Leg(1), nullptr);
    ASSERT_NE(def.Leg(2), nullptr);
    EXPECT_EQ(def.Leg(1)->Direction, '+');
    EXPECT_EQ(def.Leg(2)->Direction, '-');
    EXPECT_EQ(def.Leg(2)->InstrumentID, "rb2710");
    EXPECT_DOUBLE_EQ(def.Leg(2)->VolumeRatio, 2);
    EXPECT_EQ(def.Leg(1)->PriceDepth, 2);
    EXPECT_EQ(def.PriceFormula, "T1-T2");
}

// The group file as written: fields in their order and forms, a cycle count saved as "1",
// an unset char as an empty element, the volume and phase given by the engine.
TEST_F(ArbitrageFilesTest, GroupFileMatchesGolden) {
    CTqxArbitrageGroupInstanceField g;
    g.InstrumentName = "rb2705-rb2710";
    g.Direction = '0';
    g.BuyPrice = 98;
    g.Execute_Cir_Flag = 3;
    g.ProfitFlag = '1';
    g.ProfitPrice = 110.5;
    g.LossPrice = 80;
    g.Stop_Time[0] = "10:14:55";
    g.auto_time[0] = "10:30:05";
    g.InstrumentSet["rb2705"] = {"rb2705", "A001", '1', 0, '0', 2, 0};
    g.InstrumentSet["rb2710"] = {"rb2710", "A001", '1', 0, 0, 2, 0};
    ASSERT_EQ(WriteArbitrageGroupFile("ArbitrageInstance_demo.xml", {{&g, 2, 1}}), 0);
    EXPECT_EQ(ReadAll("ArbitrageInstance_demo.xml"), ReadAll(Golden("ArbitrageInstance_demo.xml")));
}

// Reading: the golden file gives the record back; the edge cases of hand-edited files.
TEST_F(ArbitrageFilesTest, GroupFileReadsBackWithItsEdgeCases) {
    std::vector<TArbitrageGroupPtr> groups;
    ASSERT_EQ(ReadArbitrageGroupFile(Golden("ArbitrageInstance_demo.xml"), AnyLeg, groups), 0);
    ASSERT_EQ(groups.size(), 1u);
    const CTqxArbitrageGroupInstanceField& g = *groups[0];
    EXPECT_EQ(g.Execute_Cir_Flag, 1);
    EXPECT_EQ(g.BuyVolume, 2);
    EXPECT_EQ(g.Strategy_Phase, 1);
    EXPECT_EQ(g.LossFlag, '0');
    EXPECT_EQ(g.Stop_Time[0], "10:14:55");
    ASSERT_EQ(g.StopTimes.size(), 1u);
    EXPECT_EQ(g.StopTimes[0].time_of_day(), boost::posix_time::time_duration(10, 14, 55));
    ASSERT_EQ(g.InstrumentSet.size(), 2u);
    EXPECT_EQ(g.InstrumentSet.at("rb2710").OffsetFlag, 0);
    EXPECT_EQ(g.InstrumentSet.at("rb2705").Volume, 2);

    // Each case edits one Instance of the golden file.
    const std::string golden = ReadAll(Golden("ArbitrageInstance_demo.xml"));
    auto edited = [&](const std::string& from, const std::string& to) {
        std::string text = golden;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        Write("edited.xml", text);
        groups.clear();
        EXPECT_EQ(ReadArbitrageGroupFile("edited.xml", AnyLeg, groups), 0);
        return groups.empty() ? nullptr : groups[0];
    };
    // A pause time with a one-digit hour is dropped, not an error.
    TArbitrageGroupPtr p = edited("<Stop_Time1/>", "<Stop_Time1>9:14:55</Stop_Time1>");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Stop_Time[1], "");
    EXPECT_EQ(p->StopTimes.size(), 1u);
    // No ProfitFlag: off.
    p = edited("<ProfitFlag>1</ProfitFlag>", "");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ProfitFlag, '0');
    // A second leg without Volume: the group comes with one leg (and the engine refuses it).
    const size_t second = golden.find("<Volume>", golden.find("rb2710</InstrumentID>"));
    ASSERT_NE(second, std::string::npos);
    std::string text = golden;
    text.erase(second, text.find("</Volume>", second) + 9 - second);
    Write("edited.xml", text);
    ASSERT_EQ(ReadArbitrageGroupFile("edited.xml", AnyLeg, groups), 0);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->InstrumentSet.size(), 1u);
    // Values no program writes skip the Instance.
    EXPECT_EQ(edited("<Direction>0</Direction>\n        <BuyPrice>", "<Direction>2</Direction>\n        <BuyPrice>"), nullptr);
    EXPECT_EQ(edited("<LossFlag>0</LossFlag>", "<LossFlag>x</LossFlag>"), nullptr);
    EXPECT_EQ(edited("<BuyPrice>98.000000</BuyPrice>", "<BuyPrice>nan</BuyPrice>"), nullptr);
    EXPECT_EQ(edited("<auto_time1>10:30:05</auto_time1>", "<auto_time1>25:30:05</auto_time1>"), nullptr);
    // A leg that is not one of the instrument's ends the legs.
    groups.clear();
    ASSERT_EQ(ReadArbitrageGroupFile(Golden("ArbitrageInstance_demo.xml"),
                                     [](const std::string&, const std::string& id) { return id != "rb2705"; },
                                     groups), 0);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_TRUE(groups[0]->InstrumentSet.empty());
}

TEST_F(ArbitrageFilesTest, GroupFileRootAndMissingFileFail) {
    std::vector<TArbitrageGroupPtr> groups;
    EXPECT_EQ(ReadArbitrageGroupFile("none.xml", AnyLeg, groups), -1);
    Write("wrong.xml", "<?xml version=\"1.0\"?><Other/>");
    EXPECT_EQ(ReadArbitrageGroupFile("wrong.xml", AnyLeg, groups), -1);
    // A folder that does not exist: nothing written, -1.
    EXPECT_EQ(WriteArbitrageGroupFile("nofolder/x.xml", {}), -1);
}
