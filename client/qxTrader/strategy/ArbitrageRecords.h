#pragma once
// The arbitrage instruments (two-leg spreads), the groups that trade them, and the computed
// quote of an instrument; the instrument file's archive form.

#include <boost/bimap.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>
#include <boost/shared_ptr.hpp>
#include <map>
#include <string>
#include <vector>

class CCustomArbitrageThread;

// One leg of an arbitrage instrument. Legs compare by InstrumentID alone.
struct CTqxArbitrageInstrumentField {
    std::string InstrumentID;
    char Direction{};  // '+' traded in the group's direction, '-' against it
    double VolumeRatio{};
    int OrderPriority{};  // 1 or 2, its key in InstrumentGroup
    int PriceDepth{};

    bool operator<(const CTqxArbitrageInstrumentField& other) const { return InstrumentID < other.InstrumentID; }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        ar& boost::serialization::make_nvp("qxArbitrageInstrument.InstrumentID", InstrumentID);
        ar& boost::serialization::make_nvp("qxArbitrageInstrument.Direction", Direction);
        ar& boost::serialization::make_nvp("qxArbitrageInstrument.VolumeRatio", VolumeRatio);
        ar& boost::serialization::make_nvp("qxArbitrageInstrument.OrderPriority", OrderPriority);
        ar& boost::serialization::make_nvp("qxArbitrageInstrument.PriceDepth", PriceDepth);
    }
};

using TArbitrageLegMap = boost::bimap<int, CTqxArbitrageInstrumentField>;

// One arbitrage instrument: its unique name, two legs by order number, and its formula.
struct CTqxArbitrageInstrumentGroupField {
    std::string InstrumentName;
    TArbitrageLegMap InstrumentGroup;
    std::string PriceFormula;

    // The leg of that order number, or null.
    const CTqxArbitrageInstrumentField* Leg(int order) const {
        auto it = InstrumentGroup.left.find(order);
        return it == InstrumentGroup.left.end() ? nullptr : &it->second;
    }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        ar& boost::serialization::make_nvp("qxArbitrageInstrumentGroup.InstrumentName", InstrumentName);
        ar& boost::serialization::make_nvp("qxArbitrageInstrumentGroup.InstrumentGroup", InstrumentGroup);
        ar& boost::serialization::make_nvp("qxArbitrageInstrumentGroup.PriceFormula", PriceFormula);
    }
};

BOOST_CLASS_VERSION(CTqxArbitrageInstrumentField, 0)
BOOST_CLASS_TRACKING(CTqxArbitrageInstrumentField, boost::serialization::track_never)
BOOST_CLASS_VERSION(CTqxArbitrageInstrumentGroupField, 0)
BOOST_CLASS_TRACKING(CTqxArbitrageInstrumentGroupField, boost::serialization::track_never)

// The content of "customize/ArbitrageInstrument.xml", by InstrumentName.
using TArbitrageInstrumentMap = std::map<std::string, CTqxArbitrageInstrumentGroupField>;

// One leg of a group.
struct CTqxArbitrageGroupLegField {
    std::string InstrumentID;
    std::string InvestorID;
    char HedgeFlag{};
    char Direction{};
    char OffsetFlag{};  // '0' open, '1' close, 0 automatic
    int Volume{};       // planned volume in leg-1 units
    int RemainVolume{};
};

// The four pause slots and the four start slots of a group: pause slot i (Stop_Time<i>) and
// start slot i (auto_time<i+1>) make one daily window, by time of day.
constexpr int kArbitrageTimeSlots = 4;

// One arbitrage group. Shared by the engine's table and the windows; the engine's lock guards
// its fields once the engine has it (the group's thread works on its own copy).
struct CTqxArbitrageGroupInstanceField {
    int GroupID{};
    int Execute_Cir_Flag{};
    int BuyVolume{};
    int Strategy_Phase{};
    std::string InstrumentName;
    char Direction{};  // '0' buys the combination, '1' sells it
    double BuyPrice{};
    char CycleMode{'0'};
    char ProfitFlag{'0'};
    double ProfitPrice{};
    char LossFlag{'0'};
    double LossPrice{};
    std::map<std::string, CTqxArbitrageGroupLegField> InstrumentSet;
    CCustomArbitrageThread* Thread{};  // not owned
    std::vector<boost::posix_time::ptime> StopTimes;
    std::vector<boost::posix_time::ptime> AutoTimes;
    std::string Stop_Time[kArbitrageTimeSlots];  // "Stop_Time0" .. "Stop_Time3", "%H:%M:%S" or empty
    std::string auto_time[kArbitrageTimeSlots];  // "auto_time1" .. "auto_time4"
    bool ShowStoredPhase{true};
};

using TArbitrageGroupPtr = boost::shared_ptr<CTqxArbitrageGroupInstanceField>;

// The computed quote of one arbitrage instrument, in leg-1 units.
struct TArbitrageMarketDataField {
    std::string InstrumentName;
    double BidPrice{};
    int BidVolume{};
    double AskPrice{};
    int AskVolume{};
};

struct TByGroupID {};
struct TByInstrumentName {};
using TArbitrageGroupSet = boost::multi_index_container<
    TArbitrageGroupPtr,
    boost::multi_index::indexed_by<
        boost::multi_index::ordered_unique<
            boost::multi_index::tag<TByGroupID>,
            boost::multi_index::member<CTqxArbitrageGroupInstanceField, int, &CTqxArbitrageGroupInstanceField::GroupID>>,
        boost::multi_index::ordered_non_unique<
            boost::multi_index::tag<TByInstrumentName>,
            boost::multi_index::member<CTqxArbitrageGroupInstanceField, std::string,
                                       &CTqxArbitrageGroupInstanceField::InstrumentName>>>>;
