/*
 * Keeps a run's record as tab-separated files in one folder, in two ways. Events, orders and
 * resumes are appended and flushed line by line, so they grow across restarts. Trades, positions
 * and funds are built in memory from the book and replace their files whole on each WriteBook.
 * Open comes first: without it the writing calls return and leave nothing behind.
 */
#include "FrontRecord.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <string_view>

#include "FrontTexts.h"

namespace {

// Opens for appending and writes the header when the file is empty, so a restart adds no second
// header. On failure it fills error and returns null.
FILE* OpenAppended(const std::string& path, const char* header, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "a");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (std::ftell(f) == 0) {
        std::fputs(header, f);
        std::fflush(f);
    }
    return f;
}

// Written beside and renamed over, so a reader never sees half a file.
bool WriteWhole(const std::string& path, const std::string& text) {
    // Kept in the same folder, so the rename stays within one file system and replaces the target
    // in one step.
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose writes out what is still buffered, so a full disk may show first here. It is called
    // before the written check so the file is closed either way, and the earlier target stays in
    // place on failure.
    if (std::fclose(f) != 0 || !written) return false;
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// Seventeen significant digits let a reader get back the exact double; 0.1 is written as
// 0.10000000000000001. The longest results take about 24 characters, so 40 is enough.
std::string Number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

CFrontRecord::~CFrontRecord() {
    if (m_pEvents) std::fclose(m_pEvents);
    if (m_pOrders) std::fclose(m_pOrders);
    if (m_pResumes) std::fclose(m_pResumes);
}

// Wall-clock time, unlike the loop's steady clock, so lines from different runs can be set side by
// side.
int64_t CFrontRecord::RealtimeMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool CFrontRecord::Open(const std::string& dir, std::string& error) {
    // An existing folder is accepted, as a restart needs. One level is made; the parent must be
    // there already.
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        error = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    m_Dir = dir;
    m_pEvents = OpenAppended(dir + "/events.tsv", "ms\tkind\tdetail\n", error);
    if (m_pEvents)
        m_pOrders = OpenAppended(
            dir + "/orders.tsv",
            "ms\ttrader\tcontract\tlocal_id\tprice\tvolume\tdirection\toffset\tsession_open\n",
            error);
    if (m_pOrders)
        m_pResumes =
            OpenAppended(dir + "/resumes.tsv", "ms\ttrader\tclient\tseries\tasked\tlast\n", error);
    // Each file is opened only if the one before it was, so a non-null m_pResumes means all three
    // are open. Otherwise those already opened are closed and nulled, which makes IsOpen false and
    // the appending calls do nothing.
    if (!m_pResumes) {
        for (FILE** f : {&m_pEvents, &m_pOrders})
            if (*f) {
                std::fclose(*f);
                *f = nullptr;
            }
    }
    return m_pResumes != nullptr;
}

void CFrontRecord::Event(const char* kind, const std::string& detail) {
    if (!m_pEvents) return;
    std::fprintf(m_pEvents, "%lld\t%s\t%s\n", static_cast<long long>(RealtimeMs()), kind,
                 detail.c_str());
    // Flushed per line so the line is in the file at once and is kept if the process dies. The
    // detail is written as it stands, so a tab or newline in it would break the columns.
    std::fflush(m_pEvents);
}

void CFrontRecord::Order(const std::string& trader, const CKTOrder& o, bool sessionOpen) {
    if (!m_pOrders) return;
    // Copied into strings because %s needs a terminating zero.
    const std::string contract(RecordText(o.ContractID));
    const std::string local(RecordText(o.LocalOrderNo));
    // An unset flag is written as '0', since %c with a zero value would put a zero byte into the
    // text. The price goes through Number so it can be compared exactly.
    std::fprintf(m_pOrders, "%lld\t%s\t%s\t%s\t%s\t%d\t%c\t%c\t%d\n",
                 static_cast<long long>(RealtimeMs()), trader.c_str(), contract.c_str(),
                 local.c_str(), Number(o.Price).c_str(), o.Qty, o.BsFlag ? o.BsFlag : '0',
                 o.EoFlag ? o.EoFlag : '0', sessionOpen ? 1 : 0);
    std::fflush(m_pOrders);
}

void CFrontRecord::Resume(const std::string& trader, const std::string& client,
                          unsigned short series, int asked, int last) {
    if (!m_pResumes) return;
    std::fprintf(m_pResumes, "%lld\t%s\t%s\t%u\t%d\t%d\n", static_cast<long long>(RealtimeMs()),
                 trader.c_str(), client.c_str(), static_cast<unsigned>(series), asked, last);
    std::fflush(m_pResumes);
}

void CFrontRecord::WriteBook(const CBook& book, const CMatchBook& matches) {
    if (m_Dir.empty()) return;
    // Positions and funds belong to an account; its trader is the one whose orders used it
    // (else the book's first).
    std::map<std::string, std::string, std::less<>> traderOf;
    // try_emplace keeps the first entry: if T1 and then T2 ordered on one account, its positions
    // and funds are listed under T1.
    for (const CMatchBook::TOrder& o : matches.AllOrders())
        traderOf.try_emplace(std::string(RecordText(o.m_Status.AccountID)), o.m_Trader);
    const std::string firstTrader =
        book.m_Traders.empty() ? std::string() : book.m_Traders.front().m_TraderNo;
    // Returns a reference either to firstTrader or into the map; both outlive the uses below, and
    // the map is not changed after this point. With no order and no trader in the book the name is
    // empty.
    auto trader = [&](const char(&account)[14]) -> const std::string& {
        auto it = traderOf.find(RecordText(account));
        return it == traderOf.end() ? firstTrader : it->second;
    };

    std::string trades =
        "trader\ttrade_id\torder_sys_id\tcontract\tdirection\toffset\tprice\tvolume\n";
    for (const CMatchBook::TTrade& t : matches.AllTrades()) {
        const CKTMatch& m = t.m_Match;
        trades += t.m_Trader + '\t' + std::string(RecordText(m.MatchNo)) + '\t' +
                  std::string(RecordText(m.OrderBatchNo)) + '\t' +
                  std::string(RecordText(m.ContractID)) + '\t' + (m.BsFlag ? m.BsFlag : '0') +
                  '\t' + (m.EoFlag ? m.EoFlag : '0') + '\t' + Number(m.Price) + '\t' +
                  std::to_string(m.Qty) + '\n';
    }

    // One line per leg held: direction '2' long, '3' short; hedge '1' speculation, '3' hedge.
    std::string positions = "trader\tclient_id\tcontract\tdirection\thedge\tvolume\ttoday_volume\n";
    for (const CKTCltPosi& p : book.m_Positions) {
        // Today's volume is what was opened today less what was offset. Holding 5 long speculative
        // lots with 3 opened and 1 offset gives a line with volume 5 and today 2.
        const struct {
            char m_Direction, m_Hedge;
            int m_nQty, m_nToday;
        } legs[] = {
            {'2', '1', p.BuySpecQty, p.BuyOpenSpecQty - p.BuyOffsetSpecQty},
            {'2', '3', p.BuyHedgeQty, p.BuyOpenHedgeQty - p.BuyOffsetHedgeQty},
            {'3', '1', p.SellSpecQty, p.SellOpenSpecQty - p.SellOffsetSpecQty},
            {'3', '3', p.SellHedgeQty, p.SellOpenHedgeQty - p.SellOffsetHedgeQty},
        };
        for (const auto& leg : legs) {
            // Both must be zero to skip the leg: one with nothing held, none opened and 4 offset
            // still gets a line, with 0 and -4.
            if (leg.m_nQty == 0 && leg.m_nToday == 0) continue;
            positions += trader(p.AccountID) + '\t' + std::string(RecordText(p.ClientID)) + '\t' +
                         std::string(RecordText(p.ContractID)) + '\t' + leg.m_Direction + '\t' +
                         leg.m_Hedge + '\t' + std::to_string(leg.m_nQty) + '\t' +
                         std::to_string(leg.m_nToday) + '\n';
        }
    }

    std::string funds =
        "trader\taccount_id\tbalance\tavailable\tmargin\tfrozen\tclose_"
        "profit\tcommission\tfloating_profit\n";
    // Margin and frozen are each the sum of the four buy, sell, speculation and hedge parts.
    // OffsetProfit goes under close_profit and Premium under commission.
    for (const CKTAccountCap& f : book.m_Funds) {
        const double margin =
            f.BuySpecMargin + f.SellSpecMargin + f.BuyHedgeMargin + f.SellHedgeMargin;
        const double frozen = f.BuySpecFrozenMargin + f.SellSpecFrozenMargin +
                              f.BuyHedgeFrozenMargin + f.SellHedgeFrozenMargin;
        funds += trader(f.AccountID) + '\t' + std::string(RecordText(f.AccountID)) + '\t' +
                 Number(f.Balance) + '\t' + Number(f.Avail) + '\t' + Number(margin) + '\t' +
                 Number(frozen) + '\t' + Number(f.OffsetProfit) + '\t' + Number(f.Premium) + '\t' +
                 Number(f.FloatingProfit) + '\n';
    }
    // The tables are replaced one after another, so a reader may briefly see new trades beside
    // older positions or funds.
    WriteWhole(m_Dir + "/trades.tsv", trades);
    WriteWhole(m_Dir + "/positions.tsv", positions);
    WriteWhole(m_Dir + "/funds.tsv", funds);
}
