// Whole packages the front sends, compared with bytes written out by hand
// from the wire layouts (FMP header, FTCP header, fields, records), so that
// a fault the front and our libraries share in the kernel cannot hide.

#include <gtest/gtest.h>

#include <string>

#include "FrontTestUtil.h"

using namespace fronttest;

namespace {

// Hand-written bytes: hex pairs, text padded with zeros to a width, zeros.
class Bytes {
  public:
    Bytes& Hex(const char* hex) {
        std::string h;
        for (const char* p = hex; *p; ++p)
            if (*p != ' ') h += *p;
        for (size_t i = 0; i + 1 < h.size(); i += 2)
            m_s += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
        return *this;
    }
    Bytes& Text(const char* text, size_t width) {
        std::string t(text);
        t.resize(width, '\0');
        m_s += t;
        return *this;
    }
    Bytes& Zeros(size_t n) {
        m_s.append(n, '\0');
        return *this;
    }
    const std::string& Str() const { return m_s; }

  private:
    std::string m_s;
};

std::string Hexed(const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
        out += ' ';
    }
    return out;
}

}  // namespace

TEST(GoldenPackageIntegration, LoginAnswer) {
    auto front = StartFront();
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    CFldTraderLoginReq login = LoginReq("T1", "pw1");
    ASSERT_TRUE(c.SendPackage(17, 1, 7, {&login}));
    std::string frame;
    ASSERT_TRUE(c.ReadFrame(frame));

    const std::string want =
        Bytes()
            // FMP: Type 1, no extension, Length 46 + 70 + 151 = 267
            .Hex("01 00 01 0B")
            // FTCP: StorageSeqNo 0, Version 'F', Tid 18, Chain 'S', series 1,
            // SequenceNo 1, 2 fields, ContentLength 221, UpMarketID 0, UpSeqNo 0
            .Hex("00000000 46 00000012 53 0001 00000001 0002 00DD 00 00000000")
            .Zeros(16)        // UpClientID
            .Hex("00000007")  // URequestID
            .Hex("00")        // reserved
            // CFldRspMsg: fid 1, 64 bytes: ExchangID, ErrCode 0, RspMsg "成功", TimeStamp
            .Hex("00000001 0040 00 00000000")
            .Text("\xB3\xC9\xB9\xA6", 40)
            .Text("2026-12-21 09:30:00", 19)
            // CFldTraderLoginRsp: fid 22, 145 bytes
            .Hex("00000016 0091 00")
            .Text("M1", 8)
            .Text("T1", 16)
            .Text("20261221", 8)
            .Text("09:30:00", 8)  // Dce, Zce, Sfe, Cffex, LoginTime1, LoginTime2
            .Text("09:30:00", 8)
            .Text("09:30:00", 8)
            .Text("09:30:00", 8)
            .Text("09:30:00", 8)
            .Text("09:30:00", 8)
            .Zeros(20)        // LatestOrderNo
            .Hex("00000000")  // Version
            .Zeros(40)        // Info
            .Str();
    ASSERT_EQ(want.size(), 271u);
    EXPECT_EQ(Hexed(frame), Hexed(want));
}

TEST(GoldenPackageIntegration, OrderStatusNotice) {
    auto front = StartFront();
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    ASSERT_EQ(Login(c, "T1", "pw1"), 0);
    ASSERT_TRUE(SendReady(c, 0, -1));
    CFldOrder buy = OrderReq("au2612", '1', 440, 2);  // below 450: queued
    ASSERT_TRUE(c.SendPackage(81, 2, 8, {&buy}, 'A'));
    std::string frame;
    TReceivedPackage p;
    do {
        ASSERT_TRUE(c.ReadFrame(frame));
        ASSERT_TRUE(RawClient::Parse(frame, p));
    } while (p.Tid() != 83);

    const std::string want =
        Bytes()
            // FMP: Length 46 + 6 + 511 = 563
            .Hex("01 00 02 33")
            // FTCP: StorageSeqNo 2, 'F', Tid 83, 'S', series 3, SequenceNo 2,
            // 1 field, ContentLength 517, UpMarketID 0, UpSeqNo 0
            .Hex("00000002 46 00000053 53 0003 00000002 0001 0205 00 00000000")
            .Zeros(16)
            .Hex("00000000 00")
            // CFldOrderStatus: fid 4, 511 bytes
            .Hex("00000004 01FF")
            .Text("A", 1)
            .Text("A001", 13)         // AccountID
            .Text("1", 20)            // SysOrderNo, given by the front
            .Text("L1", 20)           // LocalOrderNo
            .Text("T1", 16)           // TraderNo
            .Text("M1", 8)            // MemberID
            .Text("C001", 16)         // ClientID
            .Text("au2612", 80)       // ContractID
            .Text("101", 3)           // BsFlag, EoFlag, ShFlag
            .Hex("0000000000000000")  // StopPrice
            .Hex("407B800000000000")  // Price 440.0
            .Hex("00000002")          // Qty
            .Text("00", 2)            // OrderType, OrderAttr
            .Zeros(1 + 8)             // MatchSession, ValidThrough
            .Hex("00000000")          // MinQty
            .Zeros(1)                 // AutoSuspend
            .Text("09:30:00", 8)      // OrderTime
            .Zeros(6 + 3 + 80)  // MsgRef, OrderSort, OrderSrc, ForceOffsetReason, ArbiContractID
            .Hex("00000000")    // OrderBatchNo
            .Zeros(1 + 13 + 1 + 1 + 80)  // IsMktMk, ClearAccountNo, TradeType, CmbType, SecondLeg
            .Text("4", 1)                // OrderStatus: queued
            .Hex("00000000 00000000 00000000 00000002")  // LegNum, Tid, MatchQty, QtyRemain
            .Zeros(8 + 8 + 16 + 8)    // TrigTime, CancelTime, CancelTraderNo, SuspendTime
            .Text("09:30:00", 8)      // UpdTime
            .Hex("0000000000000000")  // Margin
            .Zeros(20)                // ForceGroupID
            .Hex("0000000000000000")  // LastMatchPrice
            .Str();
    ASSERT_EQ(want.size(), 4u + 46 + 6 + 511);
    EXPECT_EQ(Hexed(frame), Hexed(want));
}
