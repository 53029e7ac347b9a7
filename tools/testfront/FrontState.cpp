/*
 * Turns the front's state into records and back. Load replays a file's records in order through
 * Apply, so the last record for a thing wins. Open writes the whole state anew and keeps the file
 * open, and from then on Save appends what Collect finds changed, by comparing payloads with kept
 * copies or by the flows' numbers. Load has to come before Open, which replaces the file with what
 * is in memory, and Save does nothing until Open has worked. Each record's layout is given twice,
 * in Collect and in Apply, and the two must change together.
 */
#include "FrontState.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <type_traits>

#include "FrontTexts.h"
#include "kernel/FTCPTids.h"

namespace {

const char kMagic[] = "qxTestFront saved book 1\n";
constexpr int kMarketReserve = 100000;  // market numbers reserved ahead of the last one saved
constexpr int64_t kSlowEveryMs = 1000;
// Save compacts above twice the last full write plus this: a book of 10 MiB is written anew once
// the file passes 36 MiB. The fixed part keeps a small book from being rewritten again and again.
constexpr size_t kCompactAbove = 16u << 20;

// Record payloads: plain records as their bytes (the same program reads them back).
class CWriter {
  public:
    explicit CWriter(std::string& out) : m_Out(out) {}
    template <class T>
    CWriter& Pod(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        m_Out.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    // The length goes first in four bytes, so "abc" takes seven, and a text may hold zero bytes.
    CWriter& Str(std::string_view s) {
        Pod(static_cast<uint32_t>(s.size()));
        m_Out.append(s);
        return *this;
    }

  private:
    std::string& m_Out;
};

// Reads a payload in the order CWriter wrote it. The first read that would run past the end clears
// m_bOk, and later reads then leave their targets as they were, so a chain of reads needs one
// check of Whole at its end. The payload is held by reference and must outlive the reader.
class CReader {
  public:
    explicit CReader(const std::string& in) : m_In(in) {}
    template <class T>
    CReader& Pod(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (m_bOk && m_nAt + sizeof v <= m_In.size()) {
            std::memcpy(static_cast<void*>(&v), m_In.data() + m_nAt, sizeof v);
            m_nAt += sizeof v;
        } else {
            m_bOk = false;
        }
        return *this;
    }
    CReader& Str(std::string& s) {
        uint32_t n = 0;
        Pod(n);
        if (m_bOk && m_nAt + n <= m_In.size()) {
            s.assign(m_In, m_nAt, n);
            m_nAt += n;
        } else {
            m_bOk = false;
        }
        return *this;
    }
    // Everything read and nothing left over.
    bool Whole() const noexcept { return m_bOk && m_nAt == m_In.size(); }

  private:
    const std::string& m_In;
    size_t m_nAt = 0;
    bool m_bOk = true;
};

// A record is its type, a four-byte payload length and the payload, so 10 payload bytes make 15 in
// the file; Load steps by the same 5 + n.
void Record(std::string& out, char type, const std::string& payload) {
    out += type;
    const uint32_t n = static_cast<uint32_t>(payload.size());
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out += payload;
}

// Appends the record when it differs from what the file holds at that index.
void Changed(std::string& out, char type, std::vector<std::string>& saved, size_t index,
             std::string payload) {
    // A new slot starts as an empty string, which no payload equals since each begins with its
    // index, so a new entry is always recorded.
    if (saved.size() <= index) saved.resize(index + 1);
    if (saved[index] == payload) return;
    Record(out, type, payload);
    saved[index] = std::move(payload);
}

// The list's entry at index, the list made longer when it is shorter.
template <class TList>
auto& At(TList& list, uint32_t index) {
    if (list.size() <= index) list.resize(index + 1);
    return list[index];
}

}  // namespace

CFrontState::CFrontState(CBook& book, CMatchBook& matches, CAccountBook& accounts,
                         CFrontSessions& sessions, COrderDesk& orders, CQuoteDesk& quotes,
                         CDayDesk& day)
    : m_Book(book),
      m_Matches(matches),
      m_Accounts(accounts),
      m_Sessions(sessions),
      m_Orders(orders),
      m_Quotes(quotes),
      m_Day(day) {}

CFrontState::~CFrontState() {
    if (m_nFd >= 0) ::close(m_nFd);
}

bool CFrontState::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t magic = sizeof kMagic - 1;
    if (bytes.compare(0, magic, kMagic) != 0) {
        error = path + " is not a saved book of this front";
        return false;
    }
    size_t at = magic;
    std::string payload;
    // The first record starts at byte 25, after the magic; with 10 payload bytes the next one
    // starts at 40. Fewer than 5 bytes at the end are a torn record too. Open later writes the
    // file anew, so nothing is appended behind a torn tail.
    while (at + 5 <= bytes.size()) {
        const char type = bytes[at];
        uint32_t n;
        std::memcpy(&n, bytes.data() + at + 1, sizeof n);
        if (at + 5 + n > bytes.size()) break;  // torn by a kill: never told to anyone
        payload.assign(bytes, at + 5, n);
        if (!Apply(type, payload)) {
            error = path + ": a bad record at byte " + std::to_string(at);
            return false;
        }
        at += 5 + n;
    }
    return true;
}

// Applies one record. List entries are read into a local value and stored only when the payload
// was used up exactly, so a record of the wrong length does not touch the list. Contracts, traders
// and their flows must exist already: their records find them by position or name and do not
// create them.
bool CFrontState::Apply(char type, const std::string& payload) {
    CReader r(payload);
    uint32_t index = 0;
    std::string text;
    switch (type) {
        case 'D': {
            // Only the event number is taken from this copy; the clock in m_RestoredDay comes from
            // the 'C' records.
            CDayDesk::TSaved day = m_RestoredDay;
            r.Str(text).Pod(m_Orders.Counters()).Pod(day.m_nNextEvent);
            m_Book.m_TradingDay = text;
            m_RestoredDay.m_nNextEvent = day.m_nNextEvent;
            break;
        }
        case 'C':
            r.Pod(m_RestoredDay.m_nDayMs);
            break;
        case 'W':
            r.Pod(index).Str(text);
            // An index past the traders is passed over without failing the load, unlike an unknown
            // contract in 'X'.
            if (r.Whole() && index < m_Book.m_Traders.size()) m_Book.m_Traders[index].m_Pwd = text;
            break;
        case 'O': {
            CMatchBook::TOrder o;
            r.Pod(index).Str(o.m_Trader).Pod(o.m_Status).Pod(o.m_nFrozenToday).Pod(o.m_nFrozenYd);
            if (r.Whole()) At(m_Matches.AllOrders(), index) = std::move(o);
            break;
        }
        case 'M': {
            CMatchBook::TTrade t;
            r.Pod(index).Str(t.m_Trader).Pod(t.m_Match).Pod(t.m_bHidden);
            if (r.Whole()) At(m_Matches.AllTrades(), index) = std::move(t);
            break;
        }
        case 'P': {
            CKTCltPosi p;
            r.Pod(index).Pod(p);
            if (r.Whole()) At(m_Book.m_Positions, index) = p;
            break;
        }
        case 'A': {
            CAccountBook::TOpenAmounts a;
            r.Pod(index).Pod(a);
            if (r.Whole()) At(m_Accounts.Amounts(), index) = a;
            break;
        }
        case 'F': {
            CKTAccountCap f;
            r.Pod(index).Pod(f);
            if (r.Whole()) At(m_Book.m_Funds, index) = f;
            break;
        }
        case 'X': {
            double price = 0;
            uint8_t walks = 0;
            CQuoteDesk::TWalk w;
            r.Pod(index).Pod(price).Pod(walks).Pod(w);
            if (!r.Whole() || index >= m_Book.m_Contracts.size()) return false;
            TBookContract& k = m_Book.m_Contracts[index];
            k.m_dPrice = price;
            if (walks) m_Quotes.Walks()[std::string(RecordText(k.m_Record.ContractID))] = w;
            break;
        }
        case 'K':
        case 'L': {
            uint16_t series = 0;
            r.Str(text).Pod(series);
            auto flows = m_Sessions.Flows().find(text);
            if (flows == m_Sessions.Flows().end()) return false;
            CFlow& flow =
                series == SERIES_Market ? flows->second.m_Market : flows->second.m_Private;
            // The number can lie ahead of the flow's last package: on a market flow it is the
            // reserved one.
            if (type == 'L') {
                int32_t last = 0;
                r.Pod(last);
                if (r.Whole()) flow.SetLastSeqNo(last);
                break;
            }
            TFTCPHeader header;
            std::string body;
            COutPackage pkg;
            r.Pod(header).Str(body).Str(pkg.m_Contract);
            if (!r.Whole()) return false;
            pkg.SetBody(body, header.FieldCount);
            // Set after SetBody, so the saved header stands whole, its sequence number included.
            pkg.Header() = header;
            flow.Restore(header.SequenceNo, std::move(pkg));
            return true;
        }
        default:
            return false;
    }
    return r.Whole();
}

bool CFrontState::Open(const std::string& path, std::string& error) {
    // Everything, beside the file and renamed over it.
    m_SavedScalars.clear();
    // With the copies emptied, Collect takes every entry for new and writes it.
    for (auto* v : {&m_SavedPwds, &m_SavedOrders, &m_SavedTrades, &m_SavedPositions,
                    &m_SavedAmounts, &m_SavedFunds, &m_SavedPrices})
        v->clear();
    m_SavedPrivate.clear();
    m_SavedMarket.clear();
    m_nPrivateSeen = -1;
    m_nNextSlowMs = 0;
    std::string all = kMagic;
    Collect(all, true);
    // In the same directory, so the rename stays within one file system and swaps the file in one
    // step: a kill leaves either the old log or the new one whole.
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write counts as a failure, as does an error from close; the rename is then skipped
    // and the file at path stays as it was.
    bool ok = fd >= 0 && ::write(fd, all.data(), all.size()) == static_cast<ssize_t>(all.size());
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
    const int appendFd = ok ? ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    if (appendFd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // The former descriptor belongs to the file the rename replaced; bytes appended there would be
    // lost with it.
    if (m_nFd >= 0) ::close(m_nFd);
    m_nFd = appendFd;
    m_Path = path;
    m_nWritten = m_nCompacted = all.size();
    return true;
}

void CFrontState::Save(int64_t nowMs, bool everything) {
    if (m_nFd < 0) return;
    if (m_nWritten > 2 * m_nCompacted + kCompactAbove) {
        std::string error;
        if (Open(m_Path, error)) return;
    }
    // After a slow pass at 5000, a save at 5400 leaves prices and market packages for later and
    // one at 6000 takes them.
    const bool slow = everything || nowMs >= m_nNextSlowMs;
    if (slow) m_nNextSlowMs = nowMs + kSlowEveryMs;
    m_Buffer.clear();
    Collect(m_Buffer, slow);
    Append(m_Buffer);
}

void CFrontState::Append(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only a part, so the next round goes on from done; a signal before the
        // first byte gives EINTR and is no failure.
        const ssize_t n = ::write(m_nFd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a full disk: the next save tries again with what differs
        done += static_cast<size_t>(n);
    }
    m_nWritten += done;
}

void CFrontState::Collect(std::string& out, bool slow) {
    std::string p;
    {
        CWriter w(p);
        // The clock is left out here: it moves on by itself and would cause a 'D' record at save
        // after save. It has its own 'C' record in the slow part.
        w.Str(m_Book.m_TradingDay).Pod(m_Orders.Counters()).Pod(m_Day.Saved().m_nNextEvent);
        if (p != m_SavedScalars) {
            Record(out, 'D', p);
            m_SavedScalars = p;
        }
    }
    // The sum below says nothing about passwords, so they are compared at every save.
    for (size_t i = 0; i < m_Book.m_Traders.size(); ++i) {
        p.clear();
        CWriter(p).Pod(static_cast<uint32_t>(i)).Str(m_Book.m_Traders[i].m_Pwd);
        Changed(out, 'W', m_SavedPwds, i, p);
    }

    // Orders, trades, positions and funds change only with a package on a private flow.
    int64_t privateSum =
        static_cast<int64_t>(m_Matches.AllOrders().size() + m_Matches.AllTrades().size());
    // 3 orders, 2 trades and private flows at 10 and 7 sum to 22; one more package makes 23, and
    // the lists are compared again. An equal sum skips that work, except in a slow pass.
    for (const auto& [trader, flows] : m_Sessions.Flows())
        privateSum += flows.m_Private.LastSeqNo();
    if (privateSum != m_nPrivateSeen || slow) {
        m_nPrivateSeen = privateSum;
        const auto& orders = m_Matches.AllOrders();
        for (size_t i = 0; i < orders.size(); ++i) {
            p.clear();
            const CMatchBook::TOrder& o = orders[i];
            CWriter(p)
                .Pod(static_cast<uint32_t>(i))
                .Str(o.m_Trader)
                .Pod(o.m_Status)
                .Pod(o.m_nFrozenToday)
                .Pod(o.m_nFrozenYd);
            Changed(out, 'O', m_SavedOrders, i, p);
        }
        const auto& trades = m_Matches.AllTrades();
        for (size_t i = m_SavedTrades.size(); i < trades.size(); ++i) {  // a trade never changes
            p.clear();
            CWriter(p)
                .Pod(static_cast<uint32_t>(i))
                .Str(trades[i].m_Trader)
                .Pod(trades[i].m_Match)
                .Pod(trades[i].m_bHidden);
            Changed(out, 'M', m_SavedTrades, i, p);
        }
        for (size_t i = 0; i < m_Book.m_Positions.size(); ++i) {
            p.clear();
            CWriter(p).Pod(static_cast<uint32_t>(i)).Pod(m_Book.m_Positions[i]);
            Changed(out, 'P', m_SavedPositions, i, p);
        }
        const auto& amounts = m_Accounts.Amounts();
        for (size_t i = 0; i < amounts.size(); ++i) {
            p.clear();
            CWriter(p).Pod(static_cast<uint32_t>(i)).Pod(amounts[i]);
            Changed(out, 'A', m_SavedAmounts, i, p);
        }
        for (size_t i = 0; i < m_Book.m_Funds.size(); ++i) {
            p.clear();
            CWriter(p).Pod(static_cast<uint32_t>(i)).Pod(m_Book.m_Funds[i]);
            Changed(out, 'F', m_SavedFunds, i, p);
        }
    }

    auto flow = [&](const std::string& trader, unsigned short series, const CFlow& f,
                    TSavedFlow& saved, bool packages, int reserve) {
        if (packages) {
            // Each step starts from the number of the package just written, so the numbers need
            // not be consecutive.
            for (const COutPackage* k = f.After(saved.m_nKeptTo); k;
                 k = f.After(k->Header().SequenceNo)) {
                p.clear();
                CWriter(p)
                    .Str(trader)
                    .Pod(series)
                    .Pod(k->Header())
                    .Str(k->Body())
                    .Str(k->m_Contract);
                Record(out, 'K', p);
                saved.m_nKeptTo = k->Header().SequenceNo;
            }
        }
        // A market flow at 5 records 100005 and then nothing until it reaches 100006, which
        // records 200006; a private flow, with no reserve, records its last number whenever it has
        // grown. This runs in fast passes too, because a client may see a market number before its
        // package is in the file.
        if (f.LastSeqNo() > saved.m_nLastSeen) {
            saved.m_nLastSeen = f.LastSeqNo() + reserve;
            p.clear();
            CWriter(p).Str(trader).Pod(series).Pod(static_cast<int32_t>(saved.m_nLastSeen));
            Record(out, 'L', p);
        }
    };
    for (const auto& [trader, flows] : m_Sessions.Flows()) {
        flow(trader, SERIES_Private, flows.m_Private, m_SavedPrivate[trader], true, 0);
        flow(trader, SERIES_Market, flows.m_Market, m_SavedMarket[trader], slow, kMarketReserve);
    }

    if (!slow) return;
    p.clear();
    CWriter(p).Pod(m_Day.Saved().m_nDayMs);
    Record(out, 'C', p);
    auto& walks = m_Quotes.Walks();
    for (size_t i = 0; i < m_Book.m_Contracts.size(); ++i) {
        const TBookContract& k = m_Book.m_Contracts[i];
        auto w = walks.find(RecordText(k.m_Record.ContractID));
        p.clear();
        // A contract without a walk gets flag 0 and an empty walk, so each 'X' payload has the
        // same fields and length.
        CWriter(p)
            .Pod(static_cast<uint32_t>(i))
            .Pod(k.m_dPrice)
            .Pod(static_cast<uint8_t>(w != walks.end()))
            .Pod(w != walks.end() ? w->second : CQuoteDesk::TWalk{});
        Changed(out, 'X', m_SavedPrices, i, p);
    }
}
