/*
 * Stores a user's stop-profit orders as one XML archive per trading day and brings them back into
 * the store. Saving copies the store's orders into file records, whose save and load go through
 * the same tags in the same order, with texts as lists of character codes. A faulty text,
 * character code or price marks its record while the read goes on, and Fault then settles whether
 * that record enters the store. Saving also removes the user's other day files, but not before the
 * new one is written. Loading raises the shared order number counter past the numbers it files.
 */
#include "strategy/StopProfitOrderFile.h"

#include <glog/logging.h>

#include <algorithm>
#include <charconv>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "core/SystemData.h"
#include "settings/XmlStore.h"

namespace {

namespace fs = std::filesystem;
using boost::serialization::make_nvp;

// Used both to build the path and to find old files for the clean-up; with another prefix, files
// already on disk are neither loaded nor deleted.
constexpr const char* kFilePrefix = "止盈止损策略单_";

// A text as "count" and that many "item"s (the character codes), at the file's width whatever
// the record's: the record's text, then zeros.
struct TextWriter {
    const char* Text;
    std::size_t Size;
    // Number of items in the file. The text has to be shorter than this so that at least one zero
    // follows it: TextReader takes a list without a zero as damaged.
    int Width;
    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        int count = Width;
        ar << make_nvp("count", count);
        // strnlen stops at Size, so an array filled to its last character is not read past its
        // end.
        const std::size_t used = strnlen(Text, Size);
        for (int i = 0; i < Width; ++i) {
            // The cast keeps a byte above 127 as 128 to 255; a negative code would be refused by
            // TextReader. At width 9, "DCE" gives 68, 67, 69 and six zeros.
            int item = static_cast<std::size_t>(i) < used ? static_cast<unsigned char>(Text[i]) : 0;
            ar << make_nvp("item", item);
        }
    }
};
// Reads such a list back into a record's array of Size characters. Text is left as it was when the
// list has no zero or does not fit; the caller learns of a fault through Damaged.
struct TextReader {
    char* Text;
    std::size_t Size;
    int Width;
    bool Damaged;
    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        int count = 0;
        ar >> make_nvp("count", count);
        // The items as written, so that the records after a faulty count still read.
        if (count < 0 || count > 4096) throw std::runtime_error("text count");
        if (count != Width) Damaged = true;
        // The check above bounds this allocation to 4096 items whatever the file says. Its
        // exception leaves the whole load, not just this record.
        std::vector<int> items(static_cast<std::size_t>(count));
        for (int& item : items) ar >> make_nvp("item", item);
        const auto end = std::find(items.begin(), items.end(), 0);
        // A length equal to Size is refused too, because the terminating zero needs a place: an
        // array of 21 takes at most 20 characters.
        const std::size_t length = static_cast<std::size_t>(end - items.begin());
        if (end == items.end() || length >= Size) {
            Damaged = true;  // unterminated, or longer than the record holds
            return;
        }
        for (std::size_t i = 0; i < length; ++i) {
            if (items[i] < 1 || items[i] > 255) Damaged = true;
            Text[i] = static_cast<char>(items[i]);
        }
        Text[length] = '\0';
    }
};

}  // namespace

// These macros specialise Boost templates, so they stand at global scope, outside the unnamed
// namespace, and before the types are first archived. This level keeps class id and version out of
// the file: the element holds just the count and the items.
BOOST_CLASS_IMPLEMENTATION(TextWriter, boost::serialization::object_serializable)
BOOST_CLASS_IMPLEMENTATION(TextReader, boost::serialization::object_serializable)

namespace {

// One order as the file holds it. The texts are written at the file's widths whatever the
// record holds; a record read with a faulty text or count is marked damaged, not refused by
// the whole archive.
struct TStopProfitFileRecord {
    QX_ARCHIVED_RECORD(TStopProfitFileRecord)

    TStopProfitOrder Order{};
    // Raised while loading and tested by Fault; not part of the file.
    bool Damaged = false;

    // The tags and their order are the file format. The archive is read front to back, so a field
    // added, moved or renamed here needs the same change in load, and files already written no
    // longer match. A tag can differ from its member: SPType holds StopProfitType.
    template <class Archive>
    void save(Archive& ar, unsigned) const {
        const TStopProfitParam& p = Order.Param;
        ar << make_nvp("StopProfitOrder.Param.TrigerPriceType", p.TrigerPriceType)
           << make_nvp("StopProfitOrder.Param.OrderPriceType", p.OrderPriceType)
           << make_nvp("StopProfitOrder.Param.SPType", p.StopProfitType)
           << make_nvp("StopProfitOrder.Param.SPPriceType", p.StopProfitPriceType)
           << make_nvp("StopProfitOrder.Param.FixedTicks", p.FixedTick)
           << make_nvp("StopProfitOrder.Param.MoveTicks", p.MoveTick)
           << make_nvp("StopProfitOrder.Param.StopTicks", p.StopTick)
           << make_nvp("StopProfitOrder.Param.SendTicks", p.SendTick);
        // The last argument is the width in the file, not the size of the array. It must equal the
        // one in load, or the reader finds an unexpected count and marks the record damaged.
        SaveText(ar, "StopProfitOrder.CloseOrderRef", Order.CloseOrderRef, 21);
        SaveText(ar, "StopProfitOrder.UserID", Order.UserID, 21);
        SaveText(ar, "StopProfitOrder.OpenOrderSysID", Order.OpenOrderSysID, 21);
        SaveText(ar, "StopProfitOrder.CloseOrderSysID", Order.CloseOrderSysID, 21);
        ar << make_nvp("StopProfitOrder.OrderStatus", Order.OrderStatus);
        SaveChar(ar, "StopProfitOrder.OrderSysStatus", Order.OrderSysStatus);
        ar << make_nvp("StopProfitOrder.OrderType", Order.OrderType);
        SaveText(ar, "StopProfitOrder.AccountID", Order.AccountID, 13);
        SaveText(ar, "StopProfitOrder.InstrumentID", Order.InstrumentID, 81);
        SaveChar(ar, "StopProfitOrder.Direction", Order.Direction);
        SaveChar(ar, "StopProfitOrder.OffsetFlag", Order.OffsetFlag);
        SavePrice(ar, "StopProfitOrder.Price", Order.Price);
        ar << make_nvp("StopProfitOrder.Volume", Order.Volume);
        SaveChar(ar, "StopProfitOrder.HedgeFlag", Order.HedgeFlag);
        SaveText(ar, "StopProfitOrder.ExchangeID", Order.ExchangeID, 9);
        SaveText(ar, "StopProfitOrder.TrigTime", Order.TrigTime, 13);
        ar << make_nvp("StopProfitOrder.OrderID", Order.OrderID);
    }

    // Mirrors save field by field and does not judge the order itself; whether the values make
    // sense is left to Fault.
    template <class Archive>
    void load(Archive& ar, unsigned) {
        TStopProfitParam& p = Order.Param;
        ar >> make_nvp("StopProfitOrder.Param.TrigerPriceType", p.TrigerPriceType) >>
            make_nvp("StopProfitOrder.Param.OrderPriceType", p.OrderPriceType) >>
            make_nvp("StopProfitOrder.Param.SPType", p.StopProfitType) >>
            make_nvp("StopProfitOrder.Param.SPPriceType", p.StopProfitPriceType) >>
            make_nvp("StopProfitOrder.Param.FixedTicks", p.FixedTick) >>
            make_nvp("StopProfitOrder.Param.MoveTicks", p.MoveTick) >>
            make_nvp("StopProfitOrder.Param.StopTicks", p.StopTick) >>
            make_nvp("StopProfitOrder.Param.SendTicks", p.SendTick);
        LoadText(ar, "StopProfitOrder.CloseOrderRef", Order.CloseOrderRef, 21);
        LoadText(ar, "StopProfitOrder.UserID", Order.UserID, 21);
        LoadText(ar, "StopProfitOrder.OpenOrderSysID", Order.OpenOrderSysID, 21);
        LoadText(ar, "StopProfitOrder.CloseOrderSysID", Order.CloseOrderSysID, 21);
        ar >> make_nvp("StopProfitOrder.OrderStatus", Order.OrderStatus);
        LoadChar(ar, "StopProfitOrder.OrderSysStatus", Order.OrderSysStatus);
        ar >> make_nvp("StopProfitOrder.OrderType", Order.OrderType);
        LoadText(ar, "StopProfitOrder.AccountID", Order.AccountID, 13);
        LoadText(ar, "StopProfitOrder.InstrumentID", Order.InstrumentID, 81);
        LoadChar(ar, "StopProfitOrder.Direction", Order.Direction);
        LoadChar(ar, "StopProfitOrder.OffsetFlag", Order.OffsetFlag);
        LoadPrice(ar, "StopProfitOrder.Price", Order.Price);
        ar >> make_nvp("StopProfitOrder.Volume", Order.Volume);
        LoadChar(ar, "StopProfitOrder.HedgeFlag", Order.HedgeFlag);
        LoadText(ar, "StopProfitOrder.ExchangeID", Order.ExchangeID, 9);
        LoadText(ar, "StopProfitOrder.TrigTime", Order.TrigTime, 13);
        ar >> make_nvp("StopProfitOrder.OrderID", Order.OrderID);
    }
    // Supplies the serialize method Boost calls, which passes on to save or load by the direction
    // of the archive.
    BOOST_SERIALIZATION_SPLIT_MEMBER()

  private:
    // The shortest text that reads back to the same number; a price that is no number is
    // written as such and refused when read, not failing the whole file.
    template <class Archive>
    static void SavePrice(Archive& ar, const char* name, double price) {
        char buffer[64];
        // to_chars ignores the locale, and 64 characters hold the shortest form of any double, so
        // its error code is not needed. It writes no terminating zero, hence the string is built
        // from the end pointer.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, price).ptr;
        const std::string text(buffer, end);
        ar << make_nvp(name, text);
    }
    template <class Archive>
    void LoadPrice(Archive& ar, const char* name, double& price) {
        std::string text;
        ar >> make_nvp(name, text);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), price);
        // Both tests are needed: from_chars stops at the first character it cannot use, so "12.5x"
        // yields 12.5 without an error but with an early end. "nan" and "inf" do parse; the
        // isfinite test in Fault refuses them.
        if (error != std::errc() || end != text.data() + text.size()) Damaged = true;
    }
    template <class Archive>
    static void SaveChar(Archive& ar, const char* name, char c) {
        // Written as a number because a zero character cannot stand in XML: '1' becomes 49, an
        // unset character 0.
        const int code = static_cast<unsigned char>(c);
        ar << make_nvp(name, code);
    }
    template <class Archive>
    void LoadChar(Archive& ar, const char* name, char& c) {
        int code = 0;
        ar >> make_nvp(name, code);
        // Tested before the cast, which would fold 304 into 48, the valid character '0'.
        if (code < 0 || code > 255) Damaged = true;
        c = static_cast<char>(code);
    }
    // `width` items: the record's text, then zeros.
    template <class Archive, std::size_t N>
    static void SaveText(Archive& ar, const char* name, const char (&text)[N], int width) {
        const TextWriter writer{text, N, width};
        ar << boost::serialization::make_nvp(name, writer);
    }
    template <class Archive, std::size_t N>
    void LoadText(Archive& ar, const char* name, char (&text)[N], int width) {
        TextReader reader{text, N, width, false};
        ar >> boost::serialization::make_nvp(name, reader);
        // Only ever raised here: a sound text must not clear the mark an earlier field left.
        if (reader.Damaged) Damaged = true;
    }

};

}  // namespace

BOOST_CLASS_IMPLEMENTATION(TStopProfitFileRecord, boost::serialization::object_class_info)

namespace {

using TStopProfitOrderSet = std::vector<TStopProfitFileRecord*>;

// Owns what a load handed over.
struct TOwnedSet {
    // Boost creates a record with new for each non-null pointer it reads, and SaveStopProfitOrders
    // uses new as well. Freeing them here covers every return path, a failed read included.
    TStopProfitOrderSet Set;
    ~TOwnedSet() {
        for (TStopProfitFileRecord* r : Set) delete r;
    }
};

// Why the record is refused, or null.
const char* Fault(CSystemData& store, const TStopProfitFileRecord& r) {
    // The first check that hits is reported. Damaged comes first because the other fields of such
    // a record may be incomplete. The phrase returned lands in the middle of the caller's log
    // line.
    const TStopProfitOrder& o = r.Order;
    if (r.Damaged) return "文本或计数不正确";
    if (o.OrderType != CONDITION_STOP_PROFIT) return "类型不正确";
    if (o.OrderStatus != CONDITION_STATUS_WAITING && o.OrderStatus != CONDITION_STATUS_SENT)
        return "状态不正确";
    if (o.Direction != '0' && o.Direction != '1') return "买卖方向不正确";
    if (o.OffsetFlag != '1' && o.OffsetFlag != '3') return "开平标志不正确";
    if (o.Volume < 1) return "数量不正确";
    // NaN compares false with 0 and infinity lies above it, so the comparison alone would let both
    // through.
    if (!std::isfinite(o.Price) || o.Price <= 0) return "价格不正确";
    if (store.GetInstrument(o.InstrumentID) == nullptr) return "合约不存在";
    return nullptr;
}

// "<prefix><yyyymmdd>.xml": another user whose id starts like this one's has more before the day.
bool IsDayFileOf(const std::string& name, const std::string& prefix) {
    // 12 is eight digits plus ".xml". For user 12, "12_20250103.xml" after the common prefix fits,
    // while "12_7_20250103.xml" of user 12_7 is two characters too long. A file set aside with
    // ".damaged" appended does not fit either, so the clean-up leaves it.
    if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".xml") != 0)
        return false;
    return std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end() - 4,
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Other threads may draw numbers meanwhile: a failed exchange reloads next, and the loop ends once
// the counter is past id. With id 9, a counter at 5 becomes 10 and one at 12 stays.
void RaiseCounterAbove(std::uint32_t id) {
    std::uint32_t next = g_nNextStopProfitOrderID.load();
    while (next <= id && !g_nNextStopProfitOrderID.compare_exchange_weak(next, id + 1)) {
    }
}

}  // namespace

// IsDayFileOf recognises this form, so the two change together; the clean-up finds a file only if
// its day is eight digits.
std::string StopProfitOrderPath(const std::string& folder, const char* userID, const char* tradingDay) {
    return folder + kFilePrefix + userID + "_" + tradingDay + ".xml";
}

int LoadStopProfitOrders(CSystemData& store, const std::string& path) {
    TOwnedSet loaded;
    // The store is not touched until the whole file has been read, so a failure here adds no
    // orders.
    if (LoadFromXml(loaded.Set, path) != 0) {
        LOG(ERROR) << "加载移动止盈止损策略单数据文件(" << path << ")失败";
        return -1;
    }
    int filed = 0;
    for (TStopProfitFileRecord* r : loaded.Set) {
        if (r == nullptr) continue;
        if (const char* fault = Fault(store, *r)) {
            LOG(ERROR) << "移动止盈止损策略单数据文件(" << path << ")中，策略单(" << r->Order.OrderID
                       << ")" << fault << "，不加载";
            continue;
        }
        // The store gets a shared copy of its own; the record is freed with the loaded set on
        // return.
        auto order = std::make_shared<TStopProfitOrder>(r->Order);
        // If the store holds 5, the counter is at 6 and the file has 5 and 6, the first is filed
        // as 6 and the second, finding 6 taken, as 7.
        if (store.FindStopProfitOrder(order->OrderID) != nullptr)
            order->OrderID = g_nNextStopProfitOrderID.fetch_add(1);
        // Raised before the order goes in, so a new order cannot draw the number of one just
        // filed.
        RaiseCounterAbove(order->OrderID);
        if (store.AddStopProfitOrder(std::move(order)) == 0) ++filed;
    }
    return filed;
}

int SaveStopProfitOrders(CSystemData& store, const std::string& folder, const char* userID,
                         const char* tradingDay) {
    const std::string today = StopProfitOrderPath(folder, userID, tradingDay);
    // This one list decides both whether a file is written and whether today's is deleted below,
    // so orders changing meanwhile cannot make the two disagree.
    const auto orders = store.GetStopProfitOrders();
    if (!orders.empty()) {
        TOwnedSet set;
        {
            // Held for the copying only; the slow file write works on the copies, without the
            // lock.
            std::lock_guard<std::recursive_mutex> lock(store.m_StopProfitOrderLock);
            for (const auto& order : orders) {
                set.Set.push_back(new TStopProfitFileRecord);
                set.Set.back()->Order = *order;
            }
        }
        if (SaveToXml(set.Set, today) != 0) {
            LOG(ERROR) << "保存移动止盈止损策略单数据到文件(" << today << ")失败";
            return -1;
        }
    }
    // Only now: a failed write keeps what the folder held.
    const std::string prefix = std::string(kFilePrefix) + userID + "_";
    // With an error code the listing does not throw. A folder that cannot be listed ends the loop,
    // and the result is still 0, since it reports the write and not the clean-up.
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsDayFileOf(name, prefix)) continue;
        // With orders, today's file was just written and must stay. With none, it holds orders the
        // store no longer has, which the next load would bring back, so it is removed.
        if (!orders.empty() && name == fs::path(today).filename().string()) continue;
        // Kept apart from ec, which the loop tests: one file that cannot be deleted must not end
        // the clean-up of the others.
        std::error_code removed;
        fs::remove(it->path(), removed);
    }
    return 0;
}
