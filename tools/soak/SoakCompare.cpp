/*
 * Judges one soak run by setting what the terminal recorded against what the front recorded, both
 * read from tab-separated files. LoadSoakRecords has to fill the tables first; CompareSoak then
 * derives the open sessions, the day's clock and the samples, and passes them to one function per
 * check. A check returns a row with its goal, whether it held and a value that names the first
 * fault; FirstFailure and FormatSoakTable read those rows. Cells stay text until a check reads
 * them, and a missing column reads as empty text instead of stopping the run. Event rows must be
 * in time order, because sessions and silences are paired up in one pass.
 */
#include "SoakCompare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace {

// TSoakTable::Cell returns a reference, so a missing cell needs an object that outlives the call;
// a temporary would leave the caller with a dangling reference.
const std::string kEmpty;

// Empty cells are kept, so a cell's index matches its column: "a\t\tb" gives three cells, and a
// trailing tab gives an empty last one. The result has at least one cell, even for an empty line.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        cells.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return cells;
        from = tab + 1;
    }
}

std::string Trim(const std::string& text) {
    // Blank text has no first character to keep and must leave here: with npos the length below
    // would be meaningless.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A number as either side prints it: thousands marks allowed; NaN when it is not one.
double Number(const std::string& text) {
    // Dropping the commas makes "1,234.50" read as 1234.5. Where a comma stands is not checked.
    std::string digits;
    for (char c : Trim(text))
        if (c != ',') digits += c;
    // strtod on empty text returns 0 with `end` at the terminator, which the last test would
    // accept as a real zero.
    if (digits.empty()) return std::numeric_limits<double>::quiet_NaN();
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    // Anything left after the number, as in "12 lots", makes the whole cell NaN instead of 12.
    // Callers rely on NaN failing every ordered comparison.
    return *end == '\0' ? value : std::numeric_limits<double>::quiet_NaN();
}

// Text that does not start with a number gives 0, and so does an empty cell. The checks use that:
// a released or entered time of 0 means it did not happen.
std::int64_t Ms(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// The two sides name a side and a hedge differently: the front by code, the lists by name.
std::string Side(const std::string& text) {
    // Both sides are brought to one word so that they can serve as a map key. Text that is not in
    // the lists comes back trimmed, so an unknown code still equals itself on the other side.
    const std::string t = Trim(text);
    if (t == "0" || t == "2" || t == "买" || t == "buy" || t == "long") return "long";
    if (t == "1" || t == "3" || t == "卖" || t == "sell" || t == "short") return "short";
    return t;
}
std::string Hedge(const std::string& text) {
    const std::string t = Trim(text);
    // An empty cell counts as speculation, so a table without a hedge column still matches one
    // that spells it out.
    if (t.empty() || t == "1" || t == "投机" || t == "speculation") return "speculation";
    if (t == "2" || t == "套利" || t == "arbitrage") return "arbitrage";
    if (t == "3" || t == "套保" || t == "hedge") return "hedge";
    return t;
}

std::string Fixed(double value, int digits) {
    char text[64];
    // snprintf cuts a text longer than the buffer instead of writing past it. Rounding is that of
    // printf: 1.26 with one digit gives "1.3".
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// Times in the table: seconds from the record's first event, as a reader follows the day.
struct TClockText {
    // Stays 0 when there are no events; the times then print as the raw milliseconds divided by
    // 1000.
    std::int64_t m_nZero = 0;
    // Dividing by 1000.0 and not by 1000 keeps the fraction: with zero at 10000, the time 11500
    // prints as "+1.5 s".
    std::string operator()(std::int64_t ms) const { return "+" + Fixed((ms - m_nZero) / 1000.0, 1) + " s"; }
};

TClockText DayClock(const TSoakRecords& r) {
    TClockText clock;
    const int ms = r.m_Events.Column("ms");
    // The zero comes from the first row as filed, not from the smallest time. The emptiness test
    // has to come before front().
    if (ms >= 0 && !r.m_Events.m_Rows.empty()) clock.m_nZero = Ms(r.m_Events.Cell(r.m_Events.m_Rows.front(), ms));
    return clock;
}

// The rows of a front table that belong to the terminal's trader (all when it has no such column).
std::vector<const std::vector<std::string>*> OwnRows(const TSoakTable& table, const std::string& trader) {
    // The pointers lead into the table's own rows, so the table must outlive the result and must
    // not be changed while it is in use.
    std::vector<const std::vector<std::string>*> rows;
    const int column = table.Column("trader");
    for (const auto& row : table.m_Rows)
        if (column < 0 || Trim(table.Cell(row, column)) == trader) rows.push_back(&row);
    return rows;
}

// Sets only the two texts. A check that returns early for lack of data therefore leaves m_bHeld as
// TSoakRow initialises it, and just explains itself in m_Value.
TSoakRow Row(const char* name, const char* goal) {
    TSoakRow row;
    row.m_Name = name;
    row.m_Goal = goal;
    return row;
}

// What went wrong in a check: how often, and the first, which the table names.
struct TFaults {
    int m_nCount = 0;
    std::string m_First;
    void Add(const std::string& fault) {
        // Callers may pass the fault text of every item without testing it: empty text means that
        // the item was in order and is not counted.
        if (fault.empty()) return;
        // The increment happens inside the test, so only the first fault's text is kept while all
        // are counted.
        if (m_nCount++ == 0) m_First = fault;
    }
    // The row holds when nothing went wrong in `counted`; else it says how often and the first.
    void Settle(TSoakRow& row, int counted, const std::string& held) const {
        // `counted` should be the number of things that could each add one fault, or the "n of m
        // wrong" text makes no sense.
        row.m_bHeld = m_nCount == 0;
        row.m_Value = row.m_bHeld ? held
                                  : std::to_string(m_nCount) + " of " + std::to_string(counted) + " wrong (" + m_First + ")";
    }
};

// Counts how often the list shows each id, then compares both ways. With A, B and C at the front
// and the list holding A, B, B and D, the result is missing 1, doubled 1 and not at the front 1.
// The fault named is "trade B shown 2 times", because the set is walked in id order and B comes
// before the missing C.
TSoakRow TradesShownOnce(const TSoakRecords& r) {
    TSoakRow row = Row("trades in the trade list", "every front trade shown once");
    std::map<std::string, int> shown;
    const int shownId = r.m_Trades.Column("trade_id");
    for (const auto& line : r.m_Trades.m_Rows) ++shown[Trim(r.m_Trades.Cell(line, shownId))];
    // A set, so a trade id that the front's file repeats is expected once.
    std::set<std::string> front;
    const int frontId = r.m_FrontTrades.Column("trade_id");
    for (const auto* line : OwnRows(r.m_FrontTrades, r.m_Trader)) front.insert(Trim(r.m_FrontTrades.Cell(*line, frontId)));
    int missing = 0, doubled = 0, foreign = 0;
    std::string first;
    for (const std::string& id : front) {
        const auto seen = shown.find(id);
        if (seen == shown.end()) {
            ++missing;
            if (first.empty()) first = "trade " + id + " not shown";
        } else if (seen->second > 1) {
            ++doubled;
            if (first.empty()) first = "trade " + id + " shown " + std::to_string(seen->second) + " times";
        }
    }
    // The reverse direction: the loop above starts from the front's ids and cannot notice a trade
    // that only the list has.
    for (const auto& [id, count] : shown)
        if (!front.count(id)) {
            ++foreign;
            if (first.empty()) first = "trade " + id + " not at the front";
        }
    // With nothing at the front there is nothing to prove, so the row returns before m_bHeld is
    // set.
    if (front.empty()) {
        row.m_Value = "no trade at the front";
        return row;
    }
    row.m_bHeld = missing == 0 && doubled == 0 && foreign == 0;
    row.m_Value = row.m_bHeld ? std::to_string(front.size()) + " of " + std::to_string(front.size()) + " shown once"
                              : "missing " + std::to_string(missing) + ", doubled " + std::to_string(doubled) +
                                    ", not at the front " + std::to_string(foreign) + " (" + first + ")";
    return row;
}

TSoakRow PositionsEqual(const TSoakRecords& r) {
    TSoakRow row = Row("positions", "equal to the front's");
    using TKey = std::tuple<std::string, std::string, std::string>;
    using TBook = std::map<TKey, std::pair<double, double>>;
    // Turns either side's rows into a book of held and today's volume, keyed by contract,
    // direction and hedge. Side and Hedge make the keys comparable. Using one reader for both
    // tables keeps the two books under the same rules.
    const auto read = [](const TSoakTable& t, const std::vector<const std::vector<std::string>*>& rows) {
        TBook book;
        const int c = t.Column("contract"), d = t.Column("direction"), h = t.Column("hedge");
        const int v = t.Column("volume"), today = t.Column("today_volume");
        for (const auto* line : rows) {
            const double volume = Number(t.Cell(*line, v));
            // Written as a negation so that NaN is skipped too; `volume <= 0` would let an
            // unreadable volume into the sum.
            if (!(volume > 0)) continue;  // the list shows only what is held
            const double todayVolume = today < 0 ? 0 : Number(t.Cell(*line, today));
            auto& entry = book[{Trim(t.Cell(*line, c)), Side(t.Cell(*line, d)), Hedge(t.Cell(*line, h))}];
            // Rows with the same key are added up, so a position the front splits into 3 and 2
            // equals one the list shows as 5.
            entry.first += volume;
            // Today's part appears only in the fault text, so an unreadable one becomes 0 and does
            // not spoil the sum.
            entry.second += std::isnan(todayVolume) ? 0 : todayVolume;
        }
        return book;
    };
    std::vector<const std::vector<std::string>*> shownRows;
    for (const auto& line : r.m_Positions.m_Rows) shownRows.push_back(&line);
    const TBook shown = read(r.m_Positions, shownRows);
    const TBook front = read(r.m_FrontPositions, OwnRows(r.m_FrontPositions, r.m_Trader));
    // The union of both books, so that a position held on one side alone is visited as well.
    std::set<TKey> keys;
    for (const auto& e : shown) keys.insert(e.first);
    for (const auto& e : front) keys.insert(e.first);
    int differ = 0;
    std::string first;
    for (const TKey& key : keys) {
        const auto s = shown.find(key), f = front.find(key);
        // A key missing from one book counts as 0. Since the books hold only volumes above 0, such
        // a key is bound to differ.
        const std::pair<double, double> sv = s == shown.end() ? std::pair{0.0, 0.0} : s->second;
        const std::pair<double, double> fv = f == front.end() ? std::pair{0.0, 0.0} : f->second;
        // Today's part is shown as the exchange splits it (all of it today where it does not):
        // the held volume is what must agree.
        if (sv.first == fv.first) continue;
        ++differ;
        if (first.empty())
            first = std::get<0>(key) + " " + std::get<1>(key) + ": " + Fixed(fv.first, 0) + " (today " +
                    Fixed(fv.second, 0) + ") at the front, " + Fixed(sv.first, 0) + " (today " + Fixed(sv.second, 0) +
                    ") shown";
    }
    // Two empty books agree: the row then holds with "0 equal".
    row.m_bHeld = differ == 0;
    row.m_Value = row.m_bHeld ? std::to_string(keys.size()) + " equal"
                              : std::to_string(differ) + " of " + std::to_string(keys.size()) + " differ (" + first + ")";
    return row;
}

TSoakRow FundsEqual(const TSoakRecords& r) {
    TSoakRow row = Row("funds", "equal to the front's");
    static const char* const kMembers[] = {"balance", "available", "margin", "frozen", "close_profit", "commission"};
    std::map<std::string, const std::vector<std::string>*> shown;
    const int shownAccount = r.m_Funds.Column("account_id");
    // Keeps a pointer into r.m_Funds. When the list has several rows for one account, the last one
    // replaces the earlier ones.
    for (const auto& line : r.m_Funds.m_Rows) shown[Trim(r.m_Funds.Cell(line, shownAccount))] = &line;
    const int frontAccount = r.m_FrontFunds.Column("account_id");
    int accounts = 0, differ = 0;
    std::string first;
    // Driven by the front's accounts; each adds at most one to `differ`, which keeps "n of m
    // differ" within m.
    for (const auto* line : OwnRows(r.m_FrontFunds, r.m_Trader)) {
        ++accounts;
        const std::string account = Trim(r.m_FrontFunds.Cell(*line, frontAccount));
        const auto s = shown.find(account);
        if (s == shown.end()) {
            ++differ;
            if (first.empty()) first = "account " + account + " not shown";
            continue;
        }
        for (const char* member : kMembers) {
            const int fc = r.m_FrontFunds.Column(member), sc = r.m_Funds.Column(member);
            // An amount that one of the two tables has no column for cannot be compared and is
            // passed over.
            if (fc < 0 || sc < 0) continue;
            // If either amount is unreadable the difference is NaN, the tolerance test below is
            // false, and the member counts as differing. For example, 1234.565 at the front
            // against "1,234.57" in the list is half a cent apart and agrees.
            const double f = Number(r.m_FrontFunds.Cell(*line, fc)), v = Number(r.m_Funds.Cell(*s->second, sc));
            // The list shows amounts to the cent: half a cent either way, and the noise of a
            // double on a half cent (commission rates make them), agrees.
            if (std::fabs(f - v) <= 0.005 + 1e-6) continue;
            ++differ;
            if (first.empty())
                first = account + " " + member + ": " + Fixed(f, 2) + " at the front, " + Fixed(v, 2) + " shown";
            // One differing member settles the account, so the count is of accounts and not of
            // amounts.
            break;
        }
    }
    if (accounts == 0) {
        row.m_Value = "no account at the front";
        return row;
    }
    row.m_bHeld = differ == 0;
    row.m_Value = row.m_bHeld ? std::to_string(accounts) + " accounts equal"
                              : std::to_string(differ) + " of " + std::to_string(accounts) + " differ (" + first + ")";
    return row;
}

// When the front spoke to the terminal again after `ms`: the end of a silence it falls in (its
// silent-end, or the restart that ended it), else `ms` itself.
std::int64_t SpeaksAgain(const TSoakTable& events, std::int64_t ms) {
    // Pairs each silence with its end in one pass over the events. With silent-begin at 1000 and
    // silent-end at 5000, both 1000 and 3000 give 5000, while 5000 gives itself, since the end no
    // longer belongs to the silence.
    const int msColumn = events.Column("ms"), kindColumn = events.Column("kind");
    // -1 means that no silence is open at this point of the pass.
    std::int64_t silentFrom = -1;
    for (const auto& line : events.m_Rows) {
        const std::string& kind = events.Cell(line, kindColumn);
        const std::int64_t at = Ms(events.Cell(line, msColumn));
        // A second silent-begin within an open silence does not move its start.
        if (kind == "silent-begin" && silentFrom < 0) silentFrom = at;
        const bool speaks = kind == "silent-end" || kind == "restore" || kind == "stop" || kind == "day-end";
        // A restore, stop or day-end outside a silence ends nothing and is passed over.
        if (speaks && silentFrom >= 0) {
            if (silentFrom <= ms && ms < at) return at;
            silentFrom = -1;
        }
    }
    // Also reached for a silence that has no end in the events: there is then no later time to
    // give.
    return ms;
}

// Judges each order filed while the market was closed against the next open. Filed at 4000 with
// the open at 10000, a release at 10800 took 0.8 s. If the front was silent from 9000 to 15000,
// the clock starts at 15000, so a release at 15700 took 0.7 s.
TSoakRow ParkedAtTheirOpen(const TSoakRecords& r, const std::vector<TSoakSpan>& sessions, const TClockText& at) {
    TSoakRow row = Row("parked and condition orders", "released at their open (< 2 s), only then");
    const TSoakTable& t = r.m_Parked;
    const int filedColumn = t.Column("filed_ms"), releasedColumn = t.Column("released_ms");
    const int contractColumn = t.Column("contract");
    int counted = 0;
    TFaults faults;
    std::int64_t slowest = 0;
    for (const auto& line : t.m_Rows) {
        const std::int64_t filed = Ms(t.Cell(line, filedColumn)), released = Ms(t.Cell(line, releasedColumn));
        // Filed while the market was open (a silent front looks closed to the terminal), or
        // after the day's last open: no open to wait for.
        if (std::any_of(sessions.begin(), sessions.end(),
                        [filed](const TSoakSpan& s) { return s.m_nBegin <= filed && filed < s.m_nEnd; }))
            continue;
        // The first match is the nearest open because OpenSessions returns the spans in time
        // order.
        const auto open = std::find_if(sessions.begin(), sessions.end(),
                                       [filed](const TSoakSpan& s) { return s.m_nBegin > filed; });
        // Nothing was due and nothing happened. If such an order was released all the same, it
        // goes on and is reported, as it had no open to be released at. This line also ensures
        // that `open` is valid wherever `released` is 0 below.
        if (open == sessions.end() && released == 0) continue;
        ++counted;
        const std::string name = Trim(t.Cell(line, contractColumn)) + " filed at " + at(filed);
        std::string fault;
        // The test for end() must come first, since the comparison after it reads through the
        // iterator.
        if (released != 0 && (open == sessions.end() || released < open->m_nBegin)) {
            fault = name + " released at " + at(released) + ", before its open";
        } else if (released == 0) {
            fault = name + " never released (open at " + at(open->m_nBegin) + ")";
        } else {
            // An open the front was silent over is told when it speaks again.
            const std::int64_t told = SpeaksAgain(r.m_Events, open->m_nBegin);
            if (released - told > kParkedReleaseMs)
                fault = name + " released " + Fixed((released - told) / 1000.0, 1) + " s after its open" +
                        (told != open->m_nBegin ? " was told" : "");
            else
                slowest = std::max(slowest, released - told);
        }
        faults.Add(fault);
    }
    if (counted == 0) {
        row.m_Value = std::to_string(t.m_Rows.size()) + " filed, none while the market was closed";
        return row;
    }
    faults.Settle(row, counted, std::to_string(counted) + " released, slowest " + Fixed(slowest / 1000.0, 2) + " s after the open");
    return row;
}

// A price as the front printed it: a number, and finite.
bool FinitePrice(const std::string& cell) {
    // Unlike Number, this does not drop commas, so "1,234" is not accepted as a price.
    const std::string text = Trim(cell);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also reads "nan" and "inf" as numbers, and "1e999" overflows to infinity; isfinite
    // rejects all three. The emptiness test is needed because empty text would otherwise pass as
    // 0.
    return !text.empty() && *end == '\0' && std::isfinite(value);
}

TSoakRow FinitePrices(const TSoakRecords& r) {
    TSoakRow row = Row("orders sent", "none from a price that is not finite");
    const TSoakTable& t = r.m_Orders;
    const int price = t.Column("price"), contract = t.Column("contract");
    int orders = 0, bad = 0;
    std::string first;
    for (const auto* line : OwnRows(t, r.m_Trader)) {
        ++orders;
        // A missing price column makes each cell empty, so every order would count as bad instead
        // of passing unseen.
        if (FinitePrice(t.Cell(*line, price))) continue;
        ++bad;
        if (first.empty()) first = Trim(t.Cell(*line, contract)) + " at \"" + Trim(t.Cell(*line, price)) + "\"";
    }
    if (orders == 0) {
        row.m_Value = "no order reached the front";
        return row;
    }
    row.m_bHeld = bad == 0;
    row.m_Value = row.m_bHeld ? "0 of " + std::to_string(orders)
                              : std::to_string(bad) + " of " + std::to_string(orders) + " (" + first + ")";
    return row;
}

// The terminal's own orders at the front, by the reference they arrived with.
std::map<std::string, std::vector<const std::vector<std::string>*>> FrontOrdersByRef(const TSoakRecords& r) {
    // Rows that share a reference are kept together, so a list longer than one reveals an order
    // that arrived more than once. The pointers lead into r.m_Orders.
    std::map<std::string, std::vector<const std::vector<std::string>*>> byRef;
    const int local = r.m_Orders.Column("local_id");
    for (const auto* line : OwnRows(r.m_Orders, r.m_Trader)) byRef[Trim(r.m_Orders.Cell(*line, local))].push_back(line);
    return byRef;
}

bool IsOpening(const std::string& offset) {
    const std::string t = Trim(offset);
    // Empty counts as opening, as does any text without one of these digits.
    return t.empty() || t.find_first_of("234567") == std::string::npos;
}

// Works in two halves. First it counts, per opening order, the fills that needed a stop-profit
// order and compares them with the rows the terminal made: two fills with one row are a fault.
// Then each closing order that was sent has to be at the front exactly once, with a finite price.
TSoakRow StopProfitOnOpenings(const TSoakRecords& r) {
    TSoakRow row = Row("stop-profit orders", "one per opening fill, sent once from a finite price");
    // The instruments and since when: an opening fill after that must have made one.
    std::map<std::string, std::int64_t> since;
    const int paramMs = r.m_StopParams.Column("ms"), paramContract = r.m_StopParams.Column("contract");
    for (const auto& line : r.m_StopParams.m_Rows) {
        const std::int64_t at = Ms(r.m_StopParams.Cell(line, paramMs));
        auto [it, added] = since.try_emplace(Trim(r.m_StopParams.Cell(line, paramContract)), at);
        // The earliest time wins: with parameters for one contract at 5000 and 9000, a fill seen
        // at 7000 still needs its order.
        if (!added) it->second = std::min(it->second, at);
    }
    // The terminal's trade rows tell when each trade was seen; the front's say what it was.
    std::map<std::string, std::int64_t> seen;
    const int shownId = r.m_Trades.Column("trade_id"), shownMs = r.m_Trades.Column("ms");
    // try_emplace keeps the time of the first row when the list shows a trade twice.
    for (const auto& line : r.m_Trades.m_Rows) seen.try_emplace(Trim(r.m_Trades.Cell(line, shownId)), Ms(r.m_Trades.Cell(line, shownMs)));
    const TSoakTable& ft = r.m_FrontTrades;
    const int id = ft.Column("trade_id"), sys = ft.Column("order_sys_id"), contract = ft.Column("contract");
    const int offset = ft.Column("offset");
    std::map<std::string, int> fills;  // opening order -> its fills that needed one
    std::map<std::string, std::string> fillContract;
    for (const auto* line : OwnRows(ft, r.m_Trader)) {
        const auto param = since.find(Trim(ft.Cell(*line, contract)));
        const auto shown = seen.find(Trim(ft.Cell(*line, id)));
        // The tests against end() stand before the comparison that reads through both iterators. A
        // trade the terminal did not show has no time to compare and is left to TradesShownOnce.
        if (param == since.end() || !IsOpening(ft.Cell(*line, offset)) || shown == seen.end() ||
            shown->second < param->second)
            continue;
        const std::string order = Trim(ft.Cell(*line, sys));
        ++fills[order];
        fillContract[order] = param->first;
    }
    const TSoakTable& st = r.m_StopProfit;
    const int open = st.Column("open_order_sys_id"), ref = st.Column("close_order_ref");
    std::map<std::string, int> made;
    std::vector<std::string> sentRefs;
    for (const auto& line : st.m_Rows) {
        // Each row counts as made, whether or not a closing order has gone out for it.
        ++made[Trim(st.Cell(line, open))];
        // An empty reference means that no closing order has been sent, so there is nothing to
        // look for at the front.
        if (const std::string closing = Trim(st.Cell(line, ref)); !closing.empty()) sentRefs.push_back(closing);
    }
    int total = 0;
    TFaults faults;
    for (const auto& [order, count] : fills) {
        total += count;
        // Reading made[order] adds a 0 for an order without rows, which is the count wanted here.
        if (made[order] < count)
            faults.Add(fillContract[order] + " order " + order + ": " + std::to_string(count) + " opening fills, " +
                  std::to_string(made[order]) + " stop-profit orders");
    }
    const auto atFront = FrontOrdersByRef(r);
    const int price = r.m_Orders.Column("price");
    for (const std::string& closing : sentRefs) {
        const auto found = atFront.find(closing);
        // Absent gives 0 and a repeat gives 2 or more; both are faults, and the text states the
        // number.
        const std::size_t times = found == atFront.end() ? 0 : found->second.size();
        if (times != 1)
            faults.Add("closing order " + closing + " reached the front " + std::to_string(times) + " times");
        else if (!FinitePrice(r.m_Orders.Cell(*found->second.front(), price)))
            faults.Add("closing order " + closing + " at \"" + Trim(r.m_Orders.Cell(*found->second.front(), price)) + "\"");
    }
    if (since.empty() || total == 0) {
        row.m_Value = since.empty() ? "no stop-profit parameter" : "no opening fill after the parameter";
        return row;
    }
    // One possible fault per opening order plus one per closing order, which matches what the two
    // loops above can add.
    faults.Settle(row, static_cast<int>(fills.size() + sentRefs.size()),
                  std::to_string(total) + " opening fills, " + std::to_string(sentRefs.size()) + " closes sent once each");
    return row;
}

// Checks that every group ran to the point of having its leg orders at the front. The legs are
// tied to a group by its id and to the front's orders by their reference.
TSoakRow GroupsRan(const TSoakRecords& r) {
    TSoakRow row = Row("arbitrage groups", "entered, legs at the front, none stopped by a failure");
    const TSoakTable& g = r.m_Groups;
    const int id = g.Column("group"), entered = g.Column("entered_ms"), reason = g.Column("stop_reason");
    std::map<std::string, std::vector<std::string>> legs;
    const int legGroup = r.m_Legs.Column("group"), legRef = r.m_Legs.Column("local_id");
    for (const auto& line : r.m_Legs.m_Rows)
        legs[Trim(r.m_Legs.Cell(line, legGroup))].push_back(Trim(r.m_Legs.Cell(line, legRef)));
    const auto atFront = FrontOrdersByRef(r);
    int legCount = 0;
    TFaults faults;
    for (const auto& line : g.m_Rows) {
        const std::string group = "group " + Trim(g.Cell(line, id));
        std::string fault;
        // A group without legs gets an empty list from operator[]. The reference stays valid
        // because a std::map does not move its elements.
        const std::vector<std::string>& own = legs[Trim(g.Cell(line, id))];
        legCount += static_cast<int>(own.size());
        const auto lost = std::find_if(own.begin(), own.end(), [&atFront](const std::string& ref) { return !atFront.count(ref); });
        // The order of these tests decides which reason is named, as a group adds one fault at
        // most: a recorded stop comes before a missing entry, and that before missing legs.
        if (const std::string text = Trim(g.Cell(line, reason)); !text.empty())
            fault = group + " stopped: " + text;
        else if (Ms(g.Cell(line, entered)) == 0)
            fault = group + " never entered";
        else if (own.empty())
            fault = group + " entered with no order in the order list";
        else if (lost != own.end())
            fault = group + "'s order " + *lost + " never reached the front";
        faults.Add(fault);
    }
    if (g.m_Rows.empty()) {
        row.m_Value = "no group in the run view";
        return row;
    }
    faults.Settle(row, static_cast<int>(g.m_Rows.size()),
                  std::to_string(g.m_Rows.size()) + " entered, " + std::to_string(legCount) + " leg orders at the front");
    return row;
}

// At each reconnect the front recorded, per flow, where the client asked to resume (the last
// number it holds; 0 the whole flow, negative only what is new) and the flow's last number.
// A resume past that number would skip what the flow says next; one from before an earlier
// resume of the same program on the same flow would be told again what it had.
TSoakRow FlowsResumed(const TSoakRecords& r, const TClockText& at) {
    TSoakRow row = Row("flows resumed", "never past what was sent, never from before");
    const TSoakTable& t = r.m_Resumes;
    const int ms = t.Column("ms"), series = t.Column("series"), asked = t.Column("asked"), last = t.Column("last");
    const int client = t.Column("client");
    // The key holds program and series together, because each program keeps its own position in a
    // flow.
    std::map<std::string, std::int64_t> held;  // program and series -> the furthest position asked
    int resumes = 0;
    TFaults faults;
    for (const auto* line : OwnRows(t, r.m_Trader)) {
        ++resumes;
        const std::string flow = Trim(t.Cell(*line, client)) + " series " + Trim(t.Cell(*line, series));
        const std::int64_t from = Ms(t.Cell(*line, asked)), sent = Ms(t.Cell(*line, last));
        std::string fault;
        // Asking from exactly the last number sent is fine: the client holds everything so far.
        if (from > sent) {
            fault = flow + " at " + at(Ms(t.Cell(*line, ms))) + " asked from " + std::to_string(from) + ", past the " +
                    std::to_string(sent) + " sent";
        } else if (from >= 0) {
            // Starts at 0, so the first resume of a flow cannot fail here. Asking from 40, then
            // 70, then 50 makes the third a fault, and 70 stays the mark for the next one.
            std::int64_t& before = held.try_emplace(flow, 0).first->second;
            if (from < before)
                fault = flow + " at " + at(Ms(t.Cell(*line, ms))) + " asked from " + std::to_string(from) + ", after " +
                        std::to_string(before);
            before = std::max(before, from);
        }
        faults.Add(fault);
    }
    if (resumes == 0) {
        row.m_Value = "no resume at the front";
        return row;
    }
    faults.Settle(row, resumes, std::to_string(resumes) + " resumes held");
    return row;
}

// Measures the wait from each break to the first quote at or after it. A break at 60000 with
// quotes at 59900 and 61200 waited 1.2 s.
TSoakRow QuotesBack(const TSoakRecords& r, const std::vector<TSoakSpan>& sessions, const TClockText& at) {
    TSoakRow row = Row("quotes after each break", "flowing again within 2 s");
    std::vector<std::int64_t> quotes;
    const int ms = r.m_Quotes.Column("ms");
    for (const auto& line : r.m_Quotes.m_Rows) quotes.push_back(Ms(r.m_Quotes.Cell(line, ms)));
    // lower_bound below needs the times in ascending order.
    std::sort(quotes.begin(), quotes.end());
    int counted = 0, late = 0;
    std::int64_t slowest = 0;
    std::string first;
    for (const TSoakBreak& b : Breaks(r.m_Events)) {
        // A connection closed while the front is silent comes back only when the front speaks
        // again: that end of the silence is a break of its own, and is counted there.
        if (SpeaksAgain(r.m_Events, b.m_nAt) != b.m_nAt) continue;
        // Only a break with the market open for the whole wait can show quotes coming back.
        const bool open = std::any_of(sessions.begin(), sessions.end(), [&b](const TSoakSpan& s) {
            return s.m_nBegin <= b.m_nAt && s.m_nEnd > b.m_nAt + kQuotesBackMs;
        });
        if (!open) continue;
        ++counted;
        const auto next = std::lower_bound(quotes.begin(), quotes.end(), b.m_nAt);
        // -1 stands for no later quote, and must be kept apart from a wait of 0, which is a quote
        // in the same millisecond as the break.
        const std::int64_t wait = next == quotes.end() ? -1 : *next - b.m_nAt;
        if (wait >= 0 && wait <= kQuotesBackMs) {
            slowest = std::max(slowest, wait);
            continue;
        }
        ++late;
        if (first.empty())
            first = b.m_Kind + " at " + at(b.m_nAt) + ": " +
                    (wait < 0 ? std::string("no quote after it") : "quotes again after " + Fixed(wait / 1000.0, 1) + " s");
    }
    // Set even when no break was counted: `late` is then 0 and the row holds.
    row.m_bHeld = late == 0;
    if (counted == 0)
        row.m_Value = "no break while the market was open";
    else
        row.m_Value = row.m_bHeld ? std::to_string(counted) + " breaks, slowest " + Fixed(slowest / 1000.0, 2) + " s"
                                  : std::to_string(late) + " of " + std::to_string(counted) + " late (" + first + ")";
    return row;
}

// One line of the terminal's samples. A figure that could not be read is NaN, and each check
// decides what to do with it.
struct TSample {
    std::int64_t m_nMs;
    double m_dRssKb, m_dCpu, m_dUiMs;
};

std::vector<TSample> Samples(const TSoakTable& t) {
    std::vector<TSample> samples;
    // The samples keep the order of the file, which RssGrowth relies on when it takes the first
    // and the last.
    const int ms = t.Column("ms"), rss = t.Column("rss_kb"), cpu = t.Column("cpu_pct"), ui = t.Column("ui_ms");
    for (const auto& line : t.m_Rows)
        samples.push_back({Ms(t.Cell(line, ms)), Number(t.Cell(line, rss)), Number(t.Cell(line, cpu)), Number(t.Cell(line, ui))});
    return samples;
}

TSoakRow UiAnswer(const std::vector<TSample>& samples) {
    TSoakRow row = Row("longest UI non-answer", "< 200 ms");
    if (samples.empty()) {
        row.m_Value = "no sample";
        return row;
    }
    double longest = 0;
    for (const TSample& s : samples)
        if (!std::isnan(s.m_dUiMs)) longest = std::max(longest, s.m_dUiMs);
    row.m_bHeld = longest < kUiAnswerGoalMs;
    row.m_Value = Fixed(longest, 0) + " ms";
    return row;
}

TSoakRow RssGrowth(const std::vector<TSample>& samples) {
    TSoakRow row = Row("resident memory", "growth after the first minute < 10 MB");
    // Growth is measured from the first sample at least 60000 ms after the first one, so that
    // start-up is left out. The emptiness test guards the front() inside the search.
    const auto base = samples.empty() ? samples.end()
                                      : std::find_if(samples.begin(), samples.end(), [&samples](const TSample& s) {
                                            return s.m_nMs >= samples.front().m_nMs + 60000;
                                        });
    if (base == samples.end()) {
        row.m_Value = "no sample after the first minute";
        return row;
    }
    const double growth = samples.back().m_dRssKb - base->m_dRssKb;
    // With 204800 KB after a minute and 209920 KB at the end, growth is 5120 KB and prints as
    // "+5.0 MB". If either figure is NaN the comparison is false and the row does not hold.
    row.m_bHeld = growth < kRssGrowthGoalKb;
    row.m_Value = Fixed(base->m_dRssKb / 1024, 1) + " MB after a minute, " + Fixed(samples.back().m_dRssKb / 1024, 1) +
                  " MB at the end (" + (growth >= 0 ? "+" : "") + Fixed(growth / 1024, 1) + " MB)";
    return row;
}

TSoakRow ClosedCpu(const std::vector<TSample>& samples, const std::vector<TSoakSpan>& sessions) {
    TSoakRow row = Row("CPU while the market is closed", "< 1 % of a core");
    // Between two sessions, after the close has settled; a sample covers the second before it.
    constexpr std::int64_t kSettleMs = 2000;
    // Averages the samples that lie wholly within a gap between two sessions. With a close at
    // 100000 and the next open at 200000, samples from 103000 to 200000 count: 2000 ms to settle,
    // plus the second a sample looks back on. Time before the first open and after the last close
    // is left out.
    double sum = 0;
    int count = 0;
    for (const TSample& s : samples) {
        if (std::isnan(s.m_dCpu)) continue;
        // Written as i + 1 < size() because size() - 1 would wrap around for an empty list. It
        // also keeps the last session's end out of the sum: that end may be the largest int64
        // value, and adding kSettleMs to it would overflow.
        for (std::size_t i = 0; i + 1 < sessions.size(); ++i)
            if (s.m_nMs - 1000 >= sessions[i].m_nEnd + kSettleMs && s.m_nMs <= sessions[i + 1].m_nBegin) {
                sum += s.m_dCpu;
                ++count;
                // A sample counts once, whichever gap it falls in.
                break;
            }
    }
    if (count == 0) {
        row.m_Value = "no sample while closed";
        return row;
    }
    row.m_bHeld = sum / count < kClosedCpuGoalPct;
    row.m_Value = Fixed(sum / count, 2) + " % over " + std::to_string(count) + " s";
    return row;
}

}  // namespace

int TSoakTable::Column(const std::string& name) const {
    // The name has to match exactly, as header cells are not trimmed. -1 for a missing column may
    // be passed straight to Cell.
    const auto found = std::find(m_Columns.begin(), m_Columns.end(), name);
    return found == m_Columns.end() ? -1 : static_cast<int>(found - m_Columns.begin());
}

const std::string& TSoakTable::Cell(const std::vector<std::string>& row, int column) const {
    // A row shorter than the header is allowed: its missing cells read as empty. The sign is
    // tested before the cast, which would turn -1 into a huge index. The reference is good only as
    // long as the row is.
    return column >= 0 && static_cast<std::size_t>(column) < row.size() ? row[static_cast<std::size_t>(column)] : kEmpty;
}

bool ReadSoakTable(const std::string& path, TSoakTable& out, std::string& error) {
    // Cleared first, so rows of an earlier read cannot mix with this file's.
    out = {};
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::string line;
    bool header = false;
    while (std::getline(in, line)) {
        // Without this, a file with Windows line ends would carry a '\r' in the last column's
        // name, and Column would not find it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> cells = SplitTabs(line);
        // A file appended across restarts repeats its header.
        if (header && cells == out.m_Columns) continue;
        // The first line that is not blank is the header, whatever it holds. A file with a header
        // and no rows is a valid, empty table.
        if (!header) {
            out.m_Columns = std::move(cells);
            header = true;
        } else {
            out.m_Rows.push_back(std::move(cells));
        }
    }
    if (!header) {
        error = path + ": no header line";
        return false;
    }
    return true;
}

bool LoadSoakRecords(const std::string& terminalDir, const std::string& frontDir, TSoakRecords& out,
                     std::string& error) {
    // Pairs each path with the table it fills. m_Trader is not set here; OwnRows compares the
    // front's trader cells with it, so it has to be set before CompareSoak.
    const std::pair<std::string, TSoakTable*> files[] = {
        {terminalDir + "/trades.tsv", &out.m_Trades},       {terminalDir + "/positions.tsv", &out.m_Positions},
        {terminalDir + "/funds.tsv", &out.m_Funds},         {terminalDir + "/parked.tsv", &out.m_Parked},
        {terminalDir + "/quotes.tsv", &out.m_Quotes},       {terminalDir + "/samples.tsv", &out.m_Samples},
        {frontDir + "/events.tsv", &out.m_Events},          {frontDir + "/orders.tsv", &out.m_Orders},
        {frontDir + "/trades.tsv", &out.m_FrontTrades},     {frontDir + "/positions.tsv", &out.m_FrontPositions},
        {frontDir + "/funds.tsv", &out.m_FrontFunds},       {frontDir + "/resumes.tsv", &out.m_Resumes},
        {terminalDir + "/stop-params.tsv", &out.m_StopParams}, {terminalDir + "/stop-profit.tsv", &out.m_StopProfit},
        {terminalDir + "/arbitrage.tsv", &out.m_Groups},    {terminalDir + "/legs.tsv", &out.m_Legs},
    };
    // Stops at the first file that cannot be read, and `error` names it. The tables before it are
    // filled by then, so `out` should not be used after a failure.
    for (const auto& [path, table] : files)
        if (!ReadSoakTable(path, *table, error)) return false;
    return true;
}

// Pairs opens with closes in one pass. An open at 1000, another at 1500 and a close at 9000 give
// one span from 1000 to 9000. For events in time order the spans are sorted and do not overlap,
// which the checks for parked orders and CPU need.
std::vector<TSoakSpan> OpenSessions(const TSoakTable& events) {
    std::vector<TSoakSpan> spans;
    const int ms = events.Column("ms"), kind = events.Column("kind");
    bool open = false;
    for (const auto& line : events.m_Rows) {
        const std::string& k = events.Cell(line, kind);
        if (k == "session-open" && !open) {
            // A session without a close lasts to the end of the record; the largest value lets the
            // range tests work without a special case.
            spans.push_back({Ms(events.Cell(line, ms)), std::numeric_limits<std::int64_t>::max()});
            open = true;
        } else if ((k == "session-close" || k == "day-end") && open) {
            spans.back().m_nEnd = Ms(events.Cell(line, ms));
            open = false;
        }
    }
    return spans;
}

std::vector<TSoakBreak> Breaks(const TSoakTable& events) {
    std::vector<TSoakBreak> breaks;
    const int ms = events.Column("ms"), kind = events.Column("kind");
    for (const auto& line : events.m_Rows) {
        const std::string& k = events.Cell(line, kind);
        // The end of a silence counts as a break, but its beginning does not, since quotes can
        // only be expected back once the front speaks.
        if (k == "close-break" || k == "silent-end" || k == "restore") breaks.push_back({Ms(events.Cell(line, ms)), k});
    }
    return breaks;
}

std::vector<TSoakRow> CompareSoak(const TSoakRecords& records) {
    // Worked out once and shared, so that all checks use the same sessions and the same clock.
    const std::vector<TSoakSpan> sessions = OpenSessions(records.m_Events);
    const TClockText at = DayClock(records);
    const std::vector<TSample> samples = Samples(records.m_Samples);
    // The order here is the order of the printed table, and it also decides which failure
    // FirstFailure reports.
    return {
        TradesShownOnce(records),
        PositionsEqual(records),
        FundsEqual(records),
        ParkedAtTheirOpen(records, sessions, at),
        FinitePrices(records),
        StopProfitOnOpenings(records),
        GroupsRan(records),
        FlowsResumed(records, at),
        QuotesBack(records, sessions, at),
        UiAnswer(samples),
        RssGrowth(samples),
        ClosedCpu(samples, sessions),
    };
}

const TSoakRow* FirstFailure(const std::vector<TSoakRow>& rows) {
    for (const TSoakRow& row : rows)
        if (!row.m_bHeld) return &row;
    return nullptr;
}

std::string FormatSoakTable(const std::vector<TSoakRow>& rows) {
    // The starting widths are the lengths of the headings "check" and "goal", so a column is at
    // least as wide as its heading.
    std::size_t name = 5, goal = 4;
    for (const TSoakRow& row : rows) {
        name = std::max(name, row.m_Name.size());
        goal = std::max(goal, row.m_Goal.size());
    }
    const auto pad = [](const std::string& text, std::size_t width) {
        // The comparison comes before the subtraction because the sizes are unsigned: a text
        // longer than `width` would otherwise ask for an enormous number of blanks.
        return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
    };
    std::ostringstream out;
    out << pad("check", name) << "  " << pad("goal", goal) << "  result  value\n";
    // "ok" is filled up to the six characters of "FAILED", which is also the length of the heading
    // "result", so the values line up.
    for (const TSoakRow& row : rows)
        out << pad(row.m_Name, name) << "  " << pad(row.m_Goal, goal) << "  " << (row.m_bHeld ? "ok    " : "FAILED") << "  "
            << row.m_Value << '\n';
    return out.str();
}
