#pragma once
// Shared pieces of the test front's tests: the book they run on, a front
// started on a free port, and request builders.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Book.h"
#include "common/WaitUntil.h"
#include "RawClient.h"
#include "TestFront.h"
#include "records/FieldCatalogue.h"

namespace fronttest {

// GBK of 黄金2612, 张三 and 账户已冻结 (written as bytes: tests compare GBK bytes).
inline const char kGoldName[] =
    "\xBB\xC6\xBD\xF0"
    "2612";
inline const char kFrozenText[] = "\xD5\xCB\xBB\xA7\xD2\xD1\xB6\xB3\xBD\xE1";

inline const char kBookText[] = R"(# the tests' book
tradingday 20261221
clock 09:30:00
trader TraderNo=T1 Pwd=pw1 MemberID=M1
trader TraderNo=T2 Pwd=pw2 MemberID=M1
trader TraderNo=T3 Pwd=pw3 RefuseCode=77 RefuseText="账户已冻结"
contract ExchangID=A ContractID=au2612 ContractName="黄金2612" Unit=1000 Tick=0.02 Price=450
contract ExchangID=A ContractID=ag2612 Unit=15 Tick=1
tradingcode ExchangID=A ClientID=C001 AccountID=A001
client ExchangID=A ClientID=C001 MemberID=M1 ClientName="张三"
funds AccountID=A001 ClientID=C001 Avail=100000 Balance=120000
mktstatus ExchangID=A MktID=M Status=2
)";

inline bool WaitUntil(const std::function<bool()>& condition) {
    return qxtest::WaitUntil(condition, kGuard);
}

inline std::unique_ptr<CTestFront> StartFront(const std::string& extraBook = {},
                                              TTestFrontOptions options = {}) {
    CBook book;
    std::string error;
    EXPECT_TRUE(book.LoadText(std::string(kBookText) + extraBook, error)) << error;
    auto front = std::make_unique<CTestFront>(std::move(book), options);
    EXPECT_TRUE(front->Start(0, &error)) << error;
    return front;
}

template <size_t N>
void Put(char (&dst)[N], const char* src) {
    std::memset(dst, 0, N);
    std::strncpy(dst, src, N - 1);
}

inline CFldTraderLoginReq LoginReq(const char* trader, const char* pwd) {
    CFldTraderLoginReq f;
    Put(f.m_Record.TraderNo, trader);
    Put(f.m_Record.Pwd, pwd);
    Put(f.m_Record.MemberID, "M1");
    return f;
}

inline CFldOrder OrderReq(const char* contract, char bs, double price, int qty,
                          const char* local = "L1") {
    CFldOrder f;
    CKTOrder& o = f.m_Record;
    o.ExchangID = 'A';
    Put(o.AccountID, "A001");
    Put(o.LocalOrderNo, local);
    Put(o.TraderNo, "T1");
    Put(o.MemberID, "M1");
    Put(o.ClientID, "C001");
    Put(o.ContractID, contract);
    o.BsFlag = bs;
    o.EoFlag = '0';
    o.ShFlag = '1';
    o.Price = price;
    o.Qty = qty;
    o.OrderType = '0';
    o.OrderAttr = '0';
    return f;
}

// Ready with one dissemination field per flow whose position is given.
inline bool SendReady(RawClient& c, int privatePos, int marketPos, int seqNo = 1) {
    CFldDissemination p, m;
    p.m_Record.SeqSeries = 3;
    p.m_Record.StorageSeqNo = privatePos;
    m.m_Record.SeqSeries = 4;
    m.m_Record.StorageSeqNo = marketPos;
    return c.SendPackage(49, seqNo, 0, {&p, &m});
}

// Logs in and reads the answer; the answer's ErrCode.
inline int Login(RawClient& c, const char* trader, const char* pwd, int requestId = 7) {
    CFldTraderLoginReq req = LoginReq(trader, pwd);
    if (!c.SendPackage(17, 1, requestId, {&req})) return -1;
    TReceivedPackage p;
    if (!c.ReadPackage(p) || p.Tid() != 18) return -1;
    CFldRspMsg msg;
    if (!p.GetField(msg)) return -1;
    return msg.m_Record.ErrCode;
}

// What identifies a package read: its tid, series and SequenceNo.
struct TSeen {
    unsigned int tid;
    unsigned short series;
    int seqNo;
    bool operator==(const TSeen&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TSeen& s) {
    return os << "{" << s.tid << "," << s.series << "," << s.seqNo << "}";
}

// The next n packages (fewer when the stream ends or the guard passes).
inline std::vector<TSeen> ReadSeen(RawClient& c, size_t n,
                                   std::vector<TReceivedPackage>* keep = nullptr) {
    std::vector<TSeen> out;
    TReceivedPackage p;
    while (out.size() < n && c.ReadPackage(p)) {
        out.push_back({p.Tid(), p.Series(), p.SequenceNo()});
        if (keep) keep->push_back(p);
    }
    return out;
}

inline int ErrCodeOf(const TReceivedPackage& p) {
    CFldRspMsg msg;
    return p.GetField(msg) ? msg.m_Record.ErrCode : -12345;
}

}  // namespace fronttest
