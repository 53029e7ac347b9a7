// The package table as the protocol defines it, checked row by row through
// the process's package map, and the map's own filing rules.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "KernelTestFiles.h"
#include "kernel/FTCPPackageMap.h"
#include "kernel/FTCPTids.h"

namespace {

// Compares the process's package map and its table with a hand-written list of rows, then tries
// the map's filing on rows of its own. The first tests share kExpected: lookups are checked for
// each listed tid, the table for length and order, and a range of other tids for finding nothing.
// A row added to the table therefore needs its counterpart in kExpected, at the same position. The
// last test fills a separate map, so its made-up rows stay out of the instance the other tests
// read.
struct TExpectedRow {
    unsigned int tid;
    std::vector<std::string> fields;  // class names, body order
    const char* name;                 // UTF-8 here, GBK in the table
};

// Written out independently of the table's data file, in its stored order.
const std::vector<TExpectedRow> kExpected = {
    {17, {"CFldTraderLoginReq"}, "交易员登录请求"},
    {18, {"CFldRspMsg", "CFldTraderLoginRsp"}, "交易员登录应答"},
    {33, {"CFldTraderLogoutReq"}, "交易员退出请求"},
    {34, {"CFldRspMsg", "CFldTraderLogoutRsp"}, "交易员退出应答"},
    {49, {"CFldDissemination"}, "就绪请求"},
    {785, {"CFldInitDataReq"}, "请求基础数据"},
    {787, {"CFldUserInitData"}, "用户客户基础数据"},
    {788, {"CFldRateInitData"}, "费率基础数据"},
    {789, {"CFldInitDataEnd"}, "基础数据发送结束"},
    {1041, {"CFldCCLoginStatusReq"}, "管控中心登录状况查询"},
    {1042, {"CFldRspMsg", "CFldCCLoginStatusRsp"}, "管控中心登录状况查询应答"},
    {1297, {"CFldGateLoginExStatusReq"}, "营业部登录交易所状况查询"},
    {1298, {"CFldRspMsg", "CFldGateLoginExStatusRsp"}, "营业部登录交易所状况查询应答"},
    {1553, {"CFldGateLoginExStatusRsp"}, "vq向zk发送营业部登录交易所状况"},
    {1809, {"CFldGateLoginExStatusReq"}, "营业部交易状况查询"},
    {1810, {"CFldRspMsg", "CFldGateTradeStatusRsp"}, "营业部交易状况查询应答"},
    {2065, {"CFldGateTradeStatusRsp"}, "vq向zk发送营业部交易状况"},
    {2321, {"CFldUserLoginGateStatusReq"}, "用户登录gate状况查询"},
    {2322, {"CFldRspMsg", "CFldUserLoginGateStatusRsp"}, "用户登录gate状况查询应答"},
    {2577, {"CFldUserLoginGateStatusRsp"}, "vq向zk发送用户登录gate状况"},
    {2833, {"CFldSetUserStatus"}, "manager向zk发送用户登录控制"},
    {2834, {"CFldRspMsg", "CFldSetUserStatus"}, "manager向zk发送用户登录控制应答"},
    {2835, {"CFldSetUserStatus"}, "zk向vq发送控制用户登录gate"},
    {3089, {"CFldRateInitData"}, "费率修改请求"},
    {3090, {"CFldRspMsg", "CFldRateInitData"}, "费率修改应答"},
    {3091, {"CFldRateInitData"}, "费率修改通知"},
    {3347, {"CFldInMoney"}, "zk向vq出入金通知"},
    {65, {"CFldTraderPwdUpdReq"}, "席位密码更新请求"},
    {66, {"CFldRspMsg", "CFldTraderPwdUpdReq"}, "席位密码更新应答"},
    {81, {"CFldOrder"}, "交易员定单请求"},
    {82, {"CFldRspMsg", "CFldOrder"}, "交易员定单应答"},
    {83, {"CFldOrderStatus"}, "交易员定单状态确认"},
    {99, {"CFldMatch"}, "交易员成交通知"},
    {113, {"CFldOrderAction"}, "交易员撤销定单"},
    {114, {"CFldRspMsg", "CFldOrderAction"}, "交易员撤销定单应答"},
    {129, {"CFldOrder"}, "期权执行申请"},
    {130, {"CFldRspMsg", "CFldOrder"}, "期权执行申请应答"},
    {131, {"CFldOrder"}, "期权执行申请通知"},
    {145, {"CFldOrder"}, "撤销期权执行申请"},
    {146, {"CFldRspMsg", "CFldOrder"}, "撤销期权执行申请应答"},
    {163, {"CFldContractStatus"}, "合约状态改变通知"},
    {179, {"CFldMktStatus"}, "市场状态改变通知"},
    {193, {"CFldVarietyQryReq"}, "查询期货品种"},
    {194, {"CFldRspMsg", "CFldFtrVariety"}, "查询期货品种应答"},
    {209, {"CFldVarietyQryReq"}, "查询期权品种"},
    {210, {"CFldRspMsg", "CFldOptVariety"}, "查询期权品种应答"},
    {225, {"CFldContractQryReq"}, "查询期货合约"},
    {226, {"CFldRspMsg", "CFldFtrContract"}, "查询期货合约应答"},
    {257, {"CFldContractQryReq"}, "查询期权合约"},
    {258, {"CFldRspMsg", "CFldOptContract"}, "查询期权合约应答"},
    {273, {"CFldContractQryReq"}, "查询套利合约"},
    {274, {"CFldRspMsg", "CFldArbiContract", "CFldArbiLeg"}, "查期套利合约应答"},
    {289, {"CFldOrderQryReq"}, "查询委托请求"},
    {290, {"CFldRspMsg", "CFldOrderStatus"}, "查询委托应答"},
    {305, {"CFldMatchQryReq"}, "查询成交请求"},
    {306, {"CFldRspMsg", "CFldMatch"}, "查询成交应答"},
    {321, {"CFldClientPosiQryReq"}, "查询客户持仓请求"},
    {322, {"CFldRspMsg", "CFldPosi"}, "查询客户持仓应答"},
    {337, {"CFldMemberPosiQryReq"}, "查询会员持仓请求"},
    {338, {"CFldRspMsg", "CFldPosi"}, "查询会员持仓应答"},
    {353, {"CFldMemberCapQryReq"}, "查询会员资金请求"},
    {354, {"CFldRspMsg", "CFldMemberCap"}, "查询会员资金应答"},
    {369, {"CFldClientQryReq"}, "查询客户请求"},
    {370, {"CFldRspMsg", "CFldClient"}, "查询客户应答"},
    {385, {"CFldQuotQryReq"}, "期权参数查询请求"},
    {386, {"CFldRspMsg", "CFldOptPara"}, "期权参数查询应答"},
    {401, {"CFldTraderCreditQryReq"}, "查询席位信用额度请求"},
    {402, {"CFldRspMsg", "CFldTraderCredit"}, "查询席位信用额度应答"},
    {513, {"CFldArbiRuleReq"}, "查询套利策略规则请求"},
    {514, {"CFldRspMsg", "CFldArbiRule"}, "查询套利策略规则应答"},
    {529, {"CFldMktQryReq"}, "查询市场请求"},
    {530, {"CFldRspMsg", "CFldMkt"}, "查询市场应答"},
    {545, {"CFldContractQryReq"}, "查询合约交易状态请求"},
    {546, {"CFldRspMsg", "CFldContractStatus"}, "查询合约交易状态应答"},
    {561, {"CFldMktStatusQryReq"}, "查询市场交易状态请求"},
    {562, {"CFldRspMsg", "CFldMktStatus"}, "查询市场交易状态应答"},
    {579, {"CFldQuot"}, "市场行情通知"},
    {595, {"CArbiFldQuot"}, "套利行情通知"},
    {611, {"CFldBulletinBoard"}, "市场公告"},
    {627, {"CFldCltPosi"}, "客户持仓通知"},
    {643, {"CFldAccountCap"}, "资金通知"},
    {657, {"CFldCltAccountID"}, "客户资金帐号查询"},
    {658, {"CFldRspMsg", "CFldCltAccountID"}, "客户资金帐号查询应答"},
    {673, {"CFldCltPosiQryReq"}, "客户持仓查询请求"},
    {674, {"CFldRspMsg", "CFldCltPosi"}, "客户持仓查询应答"},
    {689, {"CFldAccountCapQryReq"}, "资金查询请求"},
    {690, {"CFldRspMsg", "CFldAccountCap"}, "资金查询应答"},
    {705, {"CFldMBLQuotReq"}, "合约价位查询请求"},
    {706, {"CFldRspMsg", "CFldMBLQuotData"}, "合约价位查询应答"},
    {721, {"CFldInMoney"}, "出入金请求"},
    {722, {"CFldRspMsg", "CFldInMoney"}, "出入金应答"},
    {737, {"CFldInMoneyRcdReq"}, "出入金记录查询请求"},
    {738, {"CFldRspMsg", "CFldInMoney"}, "出入金记录查询应答"},
    {769, {"CFldMBLQuotReq"}, "行情订阅"},
    {801, {"CFldMBLQuotReq"}, "行情退订"},
    {867, {"CFldQuot"}, "市场行情通知"},
    {1025, {"CFldSendMessage"}, "发送消息请求"},
    {1026, {"CFldRspMsg", "CFldSendMessage"}, "发送消息应答"},
    {1027, {"CFldSendMessage"}, "内部消息"},
    {1073, {"CFldReqInstrumentMarginRate"}, "合约费率查询"},
    {1074, {"CFldRspMsg", "CFldRspInstrumentMarginRate"}, "合约费率查询应答"},
    {1089, {"CFldReqInstrumentCommissionRate"}, "合约手续费率查询"},
    {1090, {"CFldRspMsg", "CFldRspInstrumentCommissionRate"}, "合约手续费率查询应答"},
    {1105, {"CFldTraderPwdUpdReq"}, "结算结果确认请求"},
    {1106, {"CFldRspMsg", "CFldTraderPwdUpdReq"}, "结算结果确认应答"},
    {1121, {"CFldTraderPwdUpdReq"}, "交易所查询请求"},
    {1122, {"CFldRspMsg", "CFldTraderPwdUpdReq"}, "交易所查询应答"},
    {1137, {"CFldCltAccountID"}, "交易编码查询请求"},
    {1138, {"CFldRspMsg", "CFldCltAccountID"}, "交易编码查询应答"},
    {1153, {"CFldTraderPwdUpdReq"}, "结算结果查询请求"},
    {1154, {"CFldRspMsg", "CFldTraderPwdUpdReq"}, "结算结果查询应答"},
    {1169, {"CFldCltPosiQryReq"}, "客户持仓明细查询请求"},
    {1170, {"CFldRspMsg", "CFldCltPosi"}, "客户持仓明细查询应答"},
    {1281, {"CFldBisEntity"}, "通用业务请求"},
    {1282, {"CFldRspMsg", "CFldBisEntity"}, "通用业务应答"},
    {3601, {"CFldCensorConfigItem"}, "程序化交易配置管理请求"},
    {3602, {"CFldRspMsg", "CFldCensorConfigItem"}, "程序化交易配置管理应答"},
    {3873, {"CFldCensorStatusItem"}, "程序化交易管理状态查询请求"},
    {3874, {"CFldRspMsg", "CFldCensorStatusItem"}, "程序化交易管理状态查询应答"},
    {883, {"CFldDeferDeliveryQuot"}, "递延交割申报行情"},
    {3889, {"CFldUnknown"}, "无需处理请求"},
    {3890, {"CFldRspMsg", "CFldUnknown"}, "无需处理应答"},
    {770, {"CFldMBLQuotReq", "CFldRspMsg"}, "行情订阅响应"},
    {802, {"CFldMBLQuotReq", "CFldRspMsg"}, "行情退订响应"},
    {3905, {"CFldReqCustInfo"}, "客户信息请求"},
    {3906, {"CFldRspMsg", "CFldRspCustInfo"}, "客户信息请请求响应"},
    {3921, {"CFldLoginCommand"}, "相关账号登录管控"},
    {3922, {"CFldRspMsg", "CFldLoginCommand"}, "相关账号登录管控应答"},
    {3937, {"CFldTradeingParams"}, "交易参数查询请求"},
    {3938, {"CFldRspMsg", "CFldTradeingParams"}, "交易参数查询应答"},
    {3953, {"CFldClientPosiQryReq"}, "查询客户库存请求"},
    {3954, {"CFldRspMsg", "CFldPosi"}, "查询客户库存应答"},
    {3969, {"CFldQueryUserMapRecords"}, "交易表查看请求"},
    {3985, {"CFldDeferFeeRateUpdate"}, "递延费更新请求域"},
    {4001, {"CFldDeferFeeRate"}, "递延费方向和费率查询"},
    {4002, {"CFldRspMsg", "CFldDeferFeeRate"}, "递延费方向和费率查询应答"},
    {4003, {"CFldDeferFeeRate"}, "递延费方向和费率查通知"},
    {4017, {"CFldMatchQryReq"}, "递延交割/中立仓成交查询"},
    {4018, {"CFldRspMsg", "CFldDeferMidMatch"}, "递延交割/中立仓成交查询应答"},
    {4019, {"CFldDeferMidMatch"}, "递延交割/中立仓成交通知"},
    {7985, {"CFldCancelAllOrders"}, "客户批量撤单请求"},
    {8001, {"CFldRFQ"}, "客户询价请求"},
    {8002, {"CFldRspMsg", "CFldRFQ"}, "客户询价应答"},
    {8003, {"CFldRFQMM"}, "接收询价通知"},
    {8017, {"CFldRFQOrder"}, "做市商应价定单单请求"},
    {8018, {"CFldRspMsg", "CFldRFQOrder"}, "做市商应价定单应答"},
    {8019, {"CFldRFQOrder"}, "做市商应价定单状态确认"},
    {8033, {"CFldSpdApply"}, "zce组合申请请求"},
    {8034, {"CFldRspMsg", "CFldSpdApply"}, "zce组合申请应答"},
    {8049, {"CFldQryReqSpdApply"}, "zce组合申请查询请求"},
    {8050, {"CFldRspMsg", "CFldQryRspSpdApply"}, "zce组合申请查询应答"},
    {8065, {"CFldOrderQryReq"}, "做市商应价委托查询请求"},
    {8066, {"CFldRspMsg", "CFldRFQOrder"}, "做市商应价委托查询应答"},
    {8081, {"CFldRFQOrder"}, "做市商应价定单撤销请求"},
    {8082, {"CFldRspMsg", "CFldRFQOrder"}, "做市商应价定单撤销应答"},
    {8097, {"CFldCombPositionLegDetail"}, "组合持仓明细查询请求"},
    {8098, {"CFldRspMsg", "CFldCombPositionLegDetail"}, "组合持仓明细查询响应"},
};

// Looks up each expected row by tid and compares what comes back slot by slot. ASSERT is used
// where the next lines depend on the result, so the first such failure ends the test; the EXPECT
// checks let the remaining rows be compared.
TEST(FTCPPackageMap, EveryTidFindsItsFieldsAndDisplayName) {
    const CFTCPPackageMap& map = CFTCPPackageMap::GetInstance();
    for (const auto& row : kExpected) {
        // Adds the tid to failure messages raised in this pass; the checks below do not name the
        // row themselves.
        SCOPED_TRACE(row.tid);
        const TFTCPPackageDesc* desc = map.Find(row.tid);
        // Has to stop here on a miss, because desc is dereferenced from the next line on.
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->m_nTid, row.tid);
        // The count must match before the slots are read, since the loop below runs over the
        // expected fields. Tid 274 has the longest body in the list, with three field classes.
        ASSERT_EQ(desc->m_nFieldCount, row.fields.size());
        for (size_t i = 0; i < row.fields.size(); ++i) {
            // A null slot inside the count would be dereferenced on the next line, so the test
            // stops first.
            ASSERT_NE(desc->m_pFieldDesc[i], nullptr);
            // The right side is a std::string, so the class names are compared by their text and
            // not by address. The position counts too: tid 770 has CFldMBLQuotReq before
            // CFldRspMsg, the reverse of most answers.
            EXPECT_EQ(desc->m_pFieldDesc[i]->m_szName, row.fields[i]) << "field " << i;
        }
        // Slots past the count have to be null. For tid 17, with one field, that means slot 1 up
        // to kMaxFields - 1, so code that stops at a null slot and code that stops at the count
        // see the same body.
        for (size_t i = row.fields.size(); i < TFTCPPackageDesc::kMaxFields; ++i)
            EXPECT_EQ(desc->m_pFieldDesc[i], nullptr) << "unused slot " << i;
        // The expected name is converted to GBK first, because the table's bytes differ from this
        // source's UTF-8 for the Chinese characters. The std::string around the table's name makes
        // this a comparison of contents.
        EXPECT_EQ(std::string(desc->m_szName), kerneltest::Gbk(row.name));
    }
}

// Lookup by tid cannot show the order of the rows, so the table is read directly here. The order
// is not ascending: 3347 is followed by 65, 3874 by 883 and 3890 by 770. Sorting either list alone
// would break this test.
TEST(FTCPPackageMap, TableHoldsTheRowsInTheirStoredOrder) {
    const auto table = GetFTCPPackageTable();
    // Equal sizes keep the index below valid for both lists. This check also catches a surplus row
    // at the end of the table, which a loop over kExpected would not reach.
    ASSERT_EQ(table.size(), kExpected.size());
    // Only the tids are compared here; the fields and names behind them are covered by the lookup
    // test.
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].m_nTid, kExpected[i].tid) << i;
}

// A miss has to come back as null and not as some other row from the same chain.
TEST(FTCPPackageMap, TidsOutsideTheTableFindNothing) {
    // Built from the expected list and not from the table, so a row that exists only in the table
    // shows up as an unexpected hit.
    std::set<unsigned int> known;
    for (const auto& row : kExpected) known.insert(row.tid);
    const CFTCPPackageMap& map = CFTCPPackageMap::GetInstance();
    // Every tid up to well past the largest, which covers every bucket and
    // the neighbours of each row (7986, 50, 17 + 769 ...).
    for (unsigned int tid = 0; tid < 20000; ++tid) {
        // Tids with a row are skipped; finding them is the first test's business.
        if (known.count(tid)) continue;
        EXPECT_EQ(map.Find(tid), nullptr) << tid;
    }
    // Values far beyond the loop. 0x80000011 is 17 with the top bit set, so a lookup that lost the
    // high bits would answer with the row of 17. 17 + 769 * 1000 = 769017 leaves 17 when divided
    // by 769, so with that many buckets only a comparison of the whole tid keeps the two apart.
    for (unsigned int tid : {0x7FFFFFFFu, 0x80000011u, 0xFFFFFFFFu, 17u + 769u * 1000u})
        EXPECT_EQ(map.Find(tid), nullptr) << tid;
}

// Samples the named constants and ties each to its number and to a row in the table.
TEST(FTCPPackageMap, TidConstantsNameTheirRows) {
    const CFTCPPackageMap& map = CFTCPPackageMap::GetInstance();
    // The expected number is written as a literal beside the constant, so a changed constant
    // cannot change its own expectation.
    struct {
        unsigned int tid;
        unsigned int expected;
    } const cases[] = {
        {TID_ReqTraderLogin, 17},          {TID_RspQryArbiContract, 274},
        {TID_RspSubQuot, 770},             {TID_NtyQuot2, 867},
        {TID_RspCombPositionLegDetail, 8098}, {TID_NtyRateInitData, 788},
    };
    for (const auto& c : cases) {
        // The lookup alone would not be enough: if TID_NtyQuot2 were 579 it would still find a
        // row, since 579 is in the table too. Only the comparison with 867 tells them apart.
        EXPECT_EQ(c.tid, c.expected);
        // The constant must also lead to a row, so a tid that is named but not filed fails here.
        EXPECT_NE(map.Find(c.tid), nullptr) << c.tid;
    }
}

// A private map: chains of one bucket, more nodes than one block holds, and a
// later row hiding an earlier one of the same tid.
TEST(FTCPPackageMap, RegisterFilesEveryRowAndLaterRowsHideEarlierOnes) {
    // Taken from the class, so the tids below keep falling together if the number of buckets
    // changes.
    constexpr unsigned int kBuckets = CFTCPPackageMap::kBuckets;
    std::vector<TFTCPPackageDesc> rows;
    // Each tid leaves the remainder 5 when divided by kBuckets: 5, 5 + kBuckets, 5 + 2 * kBuckets
    // and so on, which puts 300 rows on one chain. The field list is empty and the count 0, as the
    // map is asked for tids alone.
    for (unsigned int i = 0; i < 300; ++i) rows.push_back({5 + i * kBuckets, {}, 0, "same bucket"});
    // Consecutive tids from 1000000 to 1000299 land in different buckets. The two groups must not
    // share a tid, or the later row would hide the earlier one and the address check below would
    // fail.
    for (unsigned int i = 0; i < 300; ++i) rows.push_back({1000000 + i, {}, 0, "spread"});
    CFTCPPackageMap map;
    // A map without rows answers null, even for a tid that is registered right after.
    EXPECT_EQ(map.Find(5), nullptr);
    // The vector must be complete by now. Find hands out the addresses of these very rows, and a
    // later push_back could move them.
    map.Register(rows.data(), static_cast<int>(rows.size()));
    // Compares addresses, so an equal copy of the row would not pass. The loop variable has to be
    // a reference for the same reason.
    for (const auto& row : rows) EXPECT_EQ(map.Find(row.m_nTid), &row) << row.m_nTid;
    // One step past the last tid of the long chain, which ends at i = 299. The search has to get
    // through the chain and still report a miss.
    EXPECT_EQ(map.Find(5 + 300 * kBuckets), nullptr);

    // Has the same tid as rows[7] but lives in another array, so the address tells which of the
    // two was found.
    const TFTCPPackageDesc later[] = {{5 + 7 * kBuckets, {}, 0, "later"}};
    map.Register(later, 1);
    // The row registered last wins for its tid.
    EXPECT_EQ(map.Find(5 + 7 * kBuckets), &later[0]);
    // The next tid on the same chain still leads to its first row: hiding goes by tid, not by
    // bucket.
    EXPECT_EQ(map.Find(5 + 8 * kBuckets), &rows[8]);
}

}  // namespace
