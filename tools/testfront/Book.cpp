/*
 * Turns the lines of a text file into the book's lists and settings, and hands out lookups and
 * time stamps from them. LoadFile reads the whole file and passes it to LoadText, which cuts it
 * into lines; ParseLine splits a line into words and lets the first choose what the rest mean.
 * Record members are written through SetMember, which finds their place and type in a descriptor.
 * Loading stops at the first bad line, and what earlier lines added stays in the book.
 */
#include "Book.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "GbkText.h"
#include "records/FieldCatalogue.h"
#include "records/FieldDesc.h"

namespace {

// Splits a line into words; a word in double quotes may hold blanks, and
// key="a b" keeps the quotes off the value.
bool SplitWords(std::string_view line, std::vector<std::string>& words, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // A # starts a comment only where a word would begin, so a#b stays one word.
        if (i >= line.size() || line[i] == '#') break;
        std::string word;
        bool quoted = false;
        while (i < line.size()) {
            char c = line[i];
            if (c == '"') {
                // Quotes switch the mode inside a word and are dropped: Name="a b" c gives the
                // words Name=a b and c, and "" alone gives an empty word.
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (c == ' ' || c == '\t')) break;
            word += c;
            ++i;
        }
        if (quoted) {
            error = "unterminated quote";
            return false;
        }
        words.push_back(std::move(word));
    }
    return true;
}

// Takes the text only when it parses to its end as a decimal number within lo..hi; out keeps its
// value on failure. errno is cleared first because strtol sets it on overflow but does not reset
// it on success.
bool ParseInt(std::string_view text, long lo, long hi, long& out) {
    std::string s(text);
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool ParseDouble(std::string_view text, double& out) {
    std::string s(text);
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    // strtod also reads inf and nan, which isfinite turns away.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool IsTime(std::string_view t) { return t.size() == 8 && t[2] == ':' && t[5] == ':'; }

}  // namespace

// Looks the member up by exact name, converts the value by the member's type and writes it at the
// member's position. The record must be of the type the descriptor describes, since the bytes go
// through a raw pointer. Nothing is written when it returns false.
bool CBook::SetMember(const TFieldDesc* desc, void* record, std::string_view name,
                      std::string_view value, std::string& error) {
    const TFieldMember* member = nullptr;
    for (int i = 0; i < desc->m_nMemberCount; ++i) {
        if (name == desc->m_pMembers[i].m_szName) {
            member = &desc->m_pMembers[i];
            break;
        }
    }
    if (!member) {
        error = "no member " + std::string(name) + " in " + desc->m_szName;
        return false;
    }
    char* at = static_cast<char*>(record) + member->m_nPosition;
    switch (member->m_nType) {
        case FT_TEXT: {
            auto gbk = Utf8ToGbk(value);
            if (!gbk) {
                error = "text of " + std::string(name) + " is not valid UTF-8 or has no GBK form";
                return false;
            }
            // The width counts GBK bytes, not UTF-8 ones: a common Chinese character takes 3 bytes
            // in UTF-8 but 2 in GBK, so four of them fit a width of 8.
            if (gbk->size() > static_cast<size_t>(member->m_nSize)) {
                error = std::string(name) + " is longer than " + std::to_string(member->m_nSize);
                return false;
            }
            if (member->m_nSize == 1) {
                *at = gbk->empty() ? '\0' : (*gbk)[0];
            } else {
                // Longer texts have a terminator byte beyond their width, hence m_nSize + 1;
                // clearing it all also removes the tail of an earlier, longer value.
                std::memset(at, 0, member->m_nSize + 1);
                std::memcpy(at, gbk->data(), gbk->size());
            }
            return true;
        }
        case FT_INT16: {
            long v = 0;
            // The range spans signed and unsigned 16-bit spellings: 65535 is stored with the same
            // bits as -1.
            if (!ParseInt(value, -32768, 65535, v)) break;
            short s = static_cast<short>(v);
            std::memcpy(at, &s, sizeof s);
            return true;
        }
        case FT_INT32: {
            long v = 0;
            if (!ParseInt(value, -2147483648L, 2147483647L, v)) break;
            int n = static_cast<int>(v);
            std::memcpy(at, &n, sizeof n);
            return true;
        }
        case FT_DOUBLE: {
            double d = 0;
            if (!ParseDouble(value, d)) break;
            std::memcpy(at, &d, sizeof d);
            return true;
        }
        default:
            error = "member " + std::string(name) + " has a type the book cannot set";
            return false;
    }
    // Reached by the break of a number case whose text was refused.
    error = "bad number for " + std::string(name) + ": " + std::string(value);
    return false;
}

bool CBook::LoadFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return LoadText(ss.str(), error);
}

bool CBook::LoadText(std::string_view text, std::string& error) {
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        // A final newline does no harm: "a\n" gives the line a, then an empty line that ParseLine
        // accepts, and pos = size + 1 ends the loop.
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // LoadFile reads in binary mode, so the \r of a CRLF line end may still be there and would
        // otherwise join the last word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++lineNo;
        std::string lineError;
        if (!ParseLine(line, lineError)) {
            error = "line " + std::to_string(lineNo) + ": " + lineError;
            return false;
        }
        pos = end + 1;
    }
    return true;
}

bool CBook::ParseLine(std::string_view line, std::string& error) {
    std::vector<std::string> words;
    if (!SplitWords(line, words, error)) return false;
    if (words.empty()) return true;
    const std::string& kind = words[0];

    if (kind == "tradingday") {
        // The length matters later: TimeStampText cuts the date at fixed places.
        if (words.size() != 2 || words[1].size() != 8) {
            error = "tradingday takes one date of 8 characters";
            return false;
        }
        m_TradingDay = words[1];
        return true;
    }
    if (kind == "echoexchange") {
        if (words.size() != 1) {
            error = "echoexchange takes nothing";
            return false;
        }
        m_bAnswerExchange = false;
        return true;
    }
    if (kind == "clock") {
        if (words.size() != 2 || !IsTime(words[1])) {
            error = "clock takes one time HH:MM:SS";
            return false;
        }
        m_Clock = words[1];
        return true;
    }

    // The other kinds are key=value lists.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 1; i < words.size(); ++i) {
        // The first = splits the word, so a value may hold more of them: A=b=c gives A and b=c.
        // The value may be empty, the key may not.
        size_t eq = words[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            error = "expected Member=value, got " + words[i];
            return false;
        }
        pairs.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
    }

    if (kind == "trader") {
        TBookTrader t;
        for (auto& [k, v] : pairs) {
            if (k == "TraderNo") {
                t.m_TraderNo = v;
            } else if (k == "Pwd") {
                t.m_Pwd = v;
            } else if (k == "MemberID") {
                t.m_MemberID = v;
            } else if (k == "RefuseCode") {
                long n = 0;
                if (!ParseInt(v, -2147483648L, 2147483647L, n)) {
                    error = "bad RefuseCode " + v;
                    return false;
                }
                t.m_nRefuseCode = static_cast<int>(n);
            } else if (k == "RefuseText") {
                auto gbk = Utf8ToGbk(v);
                if (!gbk) {
                    error = "RefuseText is not valid UTF-8";
                    return false;
                }
                t.m_RefuseText = *gbk;
            } else {
                error = "trader has no key " + k;
                return false;
            }
        }
        if (t.m_TraderNo.empty() || t.m_TraderNo.size() > 16 || t.m_Pwd.size() > 10 ||
            t.m_MemberID.size() > 8) {
            error = "trader needs a TraderNo of at most 16, Pwd at most 10, MemberID at most 8";
            return false;
        }
        m_Traders.push_back(std::move(t));
        return true;
    }

    // Writes the pairs into a record, asking special first: below 0 means it failed and set error,
    // above 0 that it took the key, 0 that the key is left to SetMember. Pairs go in line order,
    // so the last of a repeated key wins.
    auto fill = [&](const TFieldDesc* desc, void* record, auto&& special) -> bool {
        for (auto& [k, v] : pairs) {
            int r = special(k, v);
            if (r < 0) return false;
            if (r > 0) continue;
            if (!SetMember(desc, record, k, v, error)) return false;
        }
        return true;
    };
    auto none = [](const std::string&, const std::string&) { return 0; };

    if (kind == "contract") {
        TBookContract c;
        bool ok = fill(&CFldFtrContract::m_Desc, &c.m_Record,
                       [&](const std::string& k, const std::string& v) {
                           // Price and CommissionRate belong to TBookContract, not to the record
                           // inside it, so they are taken here before SetMember looks in the
                           // descriptor.
                           double* to = k == "Price"            ? &c.m_dPrice
                                        : k == "CommissionRate" ? &c.m_dCommissionRate
                                                                : nullptr;
                           if (!to) return 0;
                           if (!ParseDouble(v, *to) || *to < 0) {
                               error = "bad " + k + " " + v;
                               return -1;
                           }
                           return 1;
                       });
        if (!ok) return false;
        if (c.m_Record.ContractID[0] == '\0') {
            error = "contract needs a ContractID";
            return false;
        }
        m_Contracts.push_back(c);
        return true;
    }
    if (kind == "tradingcode") {
        CKTCltAccountID r;
        if (!fill(&CFldCltAccountID::m_Desc, &r, none)) return false;
        m_TradingCodes.push_back(r);
        return true;
    }
    if (kind == "client") {
        CKTClient r;
        if (!fill(&CFldClient::m_Desc, &r, none)) return false;
        m_Clients.push_back(r);
        return true;
    }
    if (kind == "position") {
        CKTCltPosi r;
        if (!fill(&CFldCltPosi::m_Desc, &r, none)) return false;
        m_Positions.push_back(r);
        return true;
    }
    if (kind == "funds") {
        CKTAccountCap r;
        if (!fill(&CFldAccountCap::m_Desc, &r, none)) return false;
        m_Funds.push_back(r);
        return true;
    }
    if (kind == "mktstatus") {
        CKTMktStatus r;
        if (!fill(&CFldMktStatus::m_Desc, &r, none)) return false;
        m_MktStatus.push_back(r);
        return true;
    }
    if (kind == "combposition") {
        CKTCombPositionLegDetail r;
        if (!fill(&CFldCombPositionLegDetail::m_Desc, &r, none)) return false;
        m_CombPositions.push_back(r);
        return true;
    }
    if (kind == "spdapply") {
        CKTQryRspSpdApply r;
        if (!fill(&CFldQryRspSpdApply::m_Desc, &r, none)) return false;
        m_SpdApplies.push_back(r);
        return true;
    }
    error = "unknown kind " + kind;
    return false;
}

// Returns the first trader with that number, or nullptr. The pointer goes into m_Traders, so
// adding a trader may leave it dangling.
TBookTrader* CBook::FindTrader(std::string_view traderNo) {
    for (auto& t : m_Traders)
        if (t.m_TraderNo == traderNo) return &t;
    return nullptr;
}

// Works as FindTrader does: the first match in load order, and a pointer good only until
// m_Contracts grows.
TBookContract* CBook::FindContract(std::string_view contractId) {
    for (auto& c : m_Contracts)
        if (contractId == c.m_Record.ContractID) return &c;
    return nullptr;
}

std::string CBook::TimeText() const {
    // The clock need not stand still: CDayDesk, once begun, rewrites m_Clock on every pass with
    // the time of its day, and the stamps follow.
    if (m_Clock) return *m_Clock;
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string CBook::TimeStampText() const {
    char buf[80];
    if (m_Clock) {
        const std::string& d = m_TradingDay;
        // With a clock set the date is the trading day, cut as 4 + 2 + 2 characters: 20260101 and
        // 09:30:00 give 2026-01-01 09:30:00.
        return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + *m_Clock;
    }
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Without a clock the date is the system's local one, not m_TradingDay; tm_year counts from
    // 1900 and tm_mon from 0, hence the offsets.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}
