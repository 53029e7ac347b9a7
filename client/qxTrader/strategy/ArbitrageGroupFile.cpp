/*
 * Loads arbitrage groups from the user's XML file, writes them back, and parses the set times they
 * carry. Reading checks the root, then builds each Instance separately, so a faulty one is logged
 * and dropped while those after it still load; its legs are read last, once the instrument name
 * they are checked against is known. Writing walks the caller's entries and produces the element
 * names the reader looks up. The two sides must stay in step: a required node the writer leaves
 * out makes the reader drop that Instance or cut its legs short.
 */
#include "strategy/ArbitrageGroupFile.h"

#include <glog/logging.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/Clock.h"
#include "core/XmlDocumentFile.h"

namespace {

using tinyxml2::XMLElement;

// Reader and writer share these arrays by slot index, so slot 2 is Stop_Time2 together with
// auto_time3. A missing time node counts as not set, so renaming an entry here would silently lose
// the times in existing files.
const char* const kStopNames[kArbitrageTimeSlots] = {"Stop_Time0", "Stop_Time1", "Stop_Time2", "Stop_Time3"};
const char* const kAutoNames[kArbitrageTimeSlots] = {"auto_time1", "auto_time2", "auto_time3", "auto_time4"};

// Never returns null: an absent element and an empty one both give "", so callers may index the
// first character or build a std::string without a test.
const char* TextOf(const XMLElement* e) {
    const char* text = e != nullptr ? e->GetText() : nullptr;
    return text != nullptr ? text : "";
}

// Gives '\0' for an absent or empty element, which callers can tell apart from the character '0'.
char FirstChar(const XMLElement* e) { return TextOf(e)[0]; }

bool IsZeroOne(char c) { return c == '0' || c == '1'; }

// Holds the path by reference and the node by pointer, so it must not outlive either; ReadInstance
// keeps it on its stack for one Instance.
class CInstanceReader {
  public:
    CInstanceReader(const std::string& path, const XMLElement* node) : m_Path(path), m_Node(node) {}

    // The required child, or null after logging its absence under `logName`.
    const XMLElement* Need(const XMLElement* parent, const char* name, const char* logName = nullptr) const {
        const XMLElement* e = parent->FirstChildElement(name);
        if (e == nullptr) {
            LOG(ERROR) << "用户套利组合设置存档文件(" << m_Path << ")中，节点(" << (logName ? logName : name)
                       << ")不存在";
        }
        return e;
    }
    void Bad(const char* name) const {
        LOG(ERROR) << "用户套利组合设置存档文件(" << m_Path << ")中，节点(" << name << ")的值不正确";
    }

    const std::string& m_Path;
    const XMLElement* m_Node;
};

// Text that does not start with a number reads as 0 and passes. The finite test turns away "nan",
// "inf" and values such as 1e999, which atof makes infinite.
bool ReadPrice(const CInstanceReader& r, const char* name, double& out) {
    const XMLElement* e = r.Need(r.m_Node, name);
    if (e == nullptr) return false;
    out = std::atof(TextOf(e));
    if (std::isfinite(out)) return true;
    r.Bad(name);
    return false;
}

// The legs of one Instance into the record, up to the first faulty one.
void ReadLegs(const CInstanceReader& r, const XMLElement* set, const TIsArbitrageLeg& isLeg,
              CTqxArbitrageGroupInstanceField& group) {
    // A leg joins the group only after its last field is read, so each return drops the current
    // leg and keeps the earlier ones. With legs A, B and C where B lacks Volume, the group keeps
    // A, and C is not looked at.
    for (const XMLElement* leg = set->FirstChildElement("Instrument"); leg != nullptr;
         leg = leg->NextSiblingElement("Instrument")) {
        CTqxArbitrageGroupLegField field;
        const XMLElement* e = r.Need(leg, "InstrumentID");
        if (e == nullptr) return;
        field.InstrumentID = TextOf(e);
        // Relies on InstrumentName being filled in already, which is why ReadInstance calls this
        // after the group's own fields.
        if (!isLeg(group.InstrumentName, field.InstrumentID)) {
            LOG(ERROR) << "合约(" << field.InstrumentID << ")在套利合约(" << group.InstrumentName << ")中不存在";
            return;
        }
        if ((e = r.Need(leg, "InvestorID")) == nullptr) return;
        field.InvestorID = TextOf(e);
        if ((e = r.Need(leg, "HedgeFlag")) == nullptr) return;
        field.HedgeFlag = FirstChar(e);
        if ((e = r.Need(leg, "Direction")) == nullptr) return;
        field.Direction = FirstChar(e);
        if ((e = r.Need(leg, "OffsetFlag")) == nullptr) return;
        field.OffsetFlag = FirstChar(e);
        if ((e = r.Need(leg, "Volume")) == nullptr) return;
        field.Volume = std::atoi(TextOf(e));
        if ((e = r.Need(leg, "RemainVolume")) == nullptr) return;
        field.RemainVolume = std::atoi(TextOf(e));
        group.InstrumentSet.emplace(field.InstrumentID, field);  // a repeated id keeps the first
    }
}

// One Instance, or null when it is skipped (logged).
TArbitrageGroupPtr ReadInstance(const std::string& path, const XMLElement* node, const TIsArbitrageLeg& isLeg,
                                const boost::gregorian::date& today) {
    CInstanceReader r(path, node);
    // An Instance without this node is refused, but an empty InstrumentSet passes here and yields
    // a group with no legs.
    const XMLElement* set = r.Need(node, "InstrumentSet");
    if (set == nullptr) return nullptr;
    const XMLElement* e = r.Need(node, "InstrumentName");
    if (e == nullptr) return nullptr;
    // GroupID stays 0 because the file holds none. TArbitrageGroupSet is unique by GroupID, so a
    // group needs its own number before it goes in there.
    TArbitrageGroupPtr group(new CTqxArbitrageGroupInstanceField);
    group->InstrumentName = TextOf(e);
    if ((e = r.Need(node, "Direction")) == nullptr) return nullptr;
    group->Direction = FirstChar(e);
    if (!IsZeroOne(group->Direction)) {
        r.Bad("Direction");
        return nullptr;
    }
    if (!ReadPrice(r, "BuyPrice", group->BuyPrice)) return nullptr;
    if ((e = r.Need(node, "Strategy_Phase")) == nullptr) return nullptr;
    // Turns a digit into its number, '2' into 2. The test for an empty node matters: '\0' - '0'
    // would give -48 instead of 0.
    group->Strategy_Phase = FirstChar(e) != 0 ? FirstChar(e) - '0' : 0;
    if ((e = r.Need(node, "BuyVolume")) == nullptr) return nullptr;
    group->BuyVolume = std::atoi(TextOf(e));
    if ((e = r.Need(node, "Execute_Cir_Flag", "ExecuteFlag")) == nullptr) return nullptr;
    group->Execute_Cir_Flag = FirstChar(e) != 0 ? FirstChar(e) - '0' : 0;
    // ProfitFlag and LossFlag are optional, unlike the nodes read through Need: absent or empty
    // means '0', while a value such as '2' drops the Instance.
    const char profit = FirstChar(node->FirstChildElement("ProfitFlag"));
    group->ProfitFlag = profit != 0 ? profit : '0';
    if (!IsZeroOne(group->ProfitFlag)) {
        r.Bad("ProfitFlag");
        return nullptr;
    }
    if (!ReadPrice(r, "ProfitPrice", group->ProfitPrice)) return nullptr;
    const char loss = FirstChar(node->FirstChildElement("LossFlag"));
    group->LossFlag = loss != 0 ? loss : '0';
    if (!IsZeroOne(group->LossFlag)) {
        r.Bad("LossFlag");
        return nullptr;
    }
    if (!ReadPrice(r, "LossPrice", group->LossPrice)) return nullptr;
    // The text arrays keep the slot position, but StopTimes and AutoTimes receive only the times
    // that are set. With slots 0 and 2 filled, StopTimes has two entries and its index 1 is slot
    // 2.
    for (int slot = 0; slot < kArbitrageTimeSlots; ++slot) {
        for (int kind = 0; kind < 2; ++kind) {
            const char* name = kind == 0 ? kStopNames[slot] : kAutoNames[slot];
            std::string text = TextOf(node->FirstChildElement(name));
            if (text.empty()) continue;
            if (text.size() != 8) continue;  // an hour of one digit and the like: not set
            boost::posix_time::time_duration tod;
            // Eight characters that are no time of day, such as "25:00:00", drop the whole
            // Instance, whereas "9:00:00" has seven and was passed over above.
            if (!ParseArbitrageTime(text, tod)) {
                r.Bad(name);
                return nullptr;
            }
            (kind == 0 ? group->Stop_Time : group->auto_time)[slot] = text;
            (kind == 0 ? group->StopTimes : group->AutoTimes).emplace_back(today, tod);
        }
    }
    ReadLegs(r, set, isLeg, *group);
    return group;
}

// Empty text still creates the element, so Need finds the node when the file is read again.
XMLElement* Add(XMLElement* parent, const char* name, const char* text) {
    XMLElement* e = parent->InsertNewChildElement(name);
    if (text != nullptr && text[0] != '\0') e->SetText(text);
    return e;
}

// A zero character becomes an empty element, which FirstChar reads back as zero. This is how a
// leg's automatic OffsetFlag survives a save and a load.
XMLElement* AddChar(XMLElement* parent, const char* name, char c) {
    const char text[2] = {c, '\0'};
    return Add(parent, name, text);
}

// With "%.6lf" a price of 12.5 is stored as 12.500000, and digits beyond the sixth decimal are
// rounded away.
XMLElement* AddFormat(XMLElement* parent, const char* name, const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return Add(parent, name, text);
}

XMLElement* AddInt(XMLElement* parent, const char* name, int value) {
    return Add(parent, name, std::to_string(value).c_str());
}

}  // namespace

// The two digits of part i start at position i * 3, so "09:05:30" yields 9, 5 and 30. On failure
// `out` is left as it was.
bool ParseArbitrageTime(const std::string& text, boost::posix_time::time_duration& out) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        const char a = text[i * 3];
        const char b = text[i * 3 + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return false;
        parts[i] = (a - '0') * 10 + (b - '0');
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
    out = boost::posix_time::time_duration(parts[0], parts[1], parts[2]);
    return true;
}

std::string ArbitrageDateTimeText(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// "09:05:30" gives 9 * 3600 + 5 * 60 + 30 = 32730. Midnight gives 0, so callers must test for a
// negative result, not for zero.
int ArbitrageTimeSeconds(const std::string& text) {
    boost::posix_time::time_duration tod;
    return ParseArbitrageTime(text, tod) ? static_cast<int>(tod.total_seconds()) : -1;
}

int ReadArbitrageGroupFile(const std::string& path, const TIsArbitrageLeg& isLeg,
                           std::vector<TArbitrageGroupPtr>& groups) {
    // Emptied before loading, so a failed read leaves no groups from an earlier call.
    groups.clear();
    tinyxml2::XMLDocument doc;
    if (LoadXmlDocument(path, doc) != XML_LOADED) {
        LOG(ERROR) << "加载用户套利组合设置存档文件(" << path << ")失败";
        return -1;
    }
    const XMLElement* root = doc.FirstChildElement();
    if (root == nullptr) {
        LOG(ERROR) << "用户套利组合设置存档文件(" << path << ")中根节点不存在";
        return -1;
    }
    if (std::string(root->Name()) != "Arbitrage") {
        LOG(ERROR) << "用户套利组合设置存档文件(" << path << ")中根节点名称(Arbitrage)不正确";
        return -1;
    }
    // The date is taken once for the whole file, so all set times fall on the same day even if
    // midnight passes during the load. tm counts years from 1900 and months from 0.
    const std::tm local = GetClock().LocalTime();
    const boost::gregorian::date today(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    for (const XMLElement* node = root->FirstChildElement("Instance"); node != nullptr;
         node = node->NextSiblingElement("Instance")) {
        if (TArbitrageGroupPtr group = ReadInstance(path, node, isLeg, today)) groups.push_back(group);
    }
    return 0;
}

int WriteArbitrageGroupFile(const std::string& path, const std::vector<TArbitrageGroupFileEntry>& groups) {
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration());
    XMLElement* root = doc.NewElement("Arbitrage");
    doc.InsertEndChild(root);
    for (const TArbitrageGroupFileEntry& entry : groups) {
        // Group is dereferenced untested, so each entry must point to a record that stays alive
        // during the call.
        const CTqxArbitrageGroupInstanceField& g = *entry.Group;
        XMLElement* node = root->InsertNewChildElement("Instance");
        Add(node, "InstrumentName", g.InstrumentName.c_str());
        AddChar(node, "Direction", g.Direction);
        AddFormat(node, "BuyPrice", "%.6lf", g.BuyPrice);
        // Volume and phase come from the entry, not from the record's fields of the same meaning,
        // so the file gets the values the caller reports as current.
        AddInt(node, "BuyVolume", entry.BuyVolume);
        AddInt(node, "Strategy_Phase", entry.StrategyPhase);
        // Any nonzero flag is stored as 1, which keeps it to the single digit the reader takes.
        Add(node, "Execute_Cir_Flag", g.Execute_Cir_Flag != 0 ? "1" : "0");
        AddChar(node, "ProfitFlag", g.ProfitFlag);
        AddFormat(node, "ProfitPrice", "%.6lf", g.ProfitPrice);
        AddChar(node, "LossFlag", g.LossFlag);
        AddFormat(node, "LossPrice", "%.6lf", g.LossPrice);
        // Unset slots are written as empty elements, which the reader skips. It finds nodes by
        // name, so their order in the file does not matter to it.
        for (int slot = 0; slot < kArbitrageTimeSlots; ++slot) Add(node, kStopNames[slot], g.Stop_Time[slot].c_str());
        for (int slot = 0; slot < kArbitrageTimeSlots; ++slot) Add(node, kAutoNames[slot], g.auto_time[slot].c_str());
        XMLElement* set = node->InsertNewChildElement("InstrumentSet");
        // The map is sorted by its key, the InstrumentID on loaded groups, so legs may be saved in
        // another order than they were read.
        for (const auto& [id, leg] : g.InstrumentSet) {
            XMLElement* e = set->InsertNewChildElement("Instrument");
            Add(e, "InstrumentID", leg.InstrumentID.c_str());
            Add(e, "InvestorID", leg.InvestorID.c_str());
            AddChar(e, "HedgeFlag", leg.HedgeFlag);
            AddChar(e, "Direction", leg.Direction);
            AddChar(e, "OffsetFlag", leg.OffsetFlag);
            AddInt(e, "Volume", leg.Volume);
            AddInt(e, "RemainVolume", leg.RemainVolume);
        }
    }
    if (!SaveXmlDocument(doc, path)) {
        LOG(ERROR) << "保存用户套利组合到文件(" << path << ")失败";
        return -1;
    }
    return 0;
}
