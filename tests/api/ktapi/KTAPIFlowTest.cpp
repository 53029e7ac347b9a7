// Login files, flow positions and Ready: resume across a restart, a new
// trading day, the resume modes, the trader-number check and the
// trading-day file itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "KTAPITestUtil.h"
#include "records/FieldCatalogue.h"
#include "kernel/SyncFile.h"
#include "session/HostDateFile.h"

using namespace ktapitest;

namespace {

class CFlowApi : public CRecordingApi {
  public:
    int onQuot(CKTQuot* r, bool, bool) override {
        char line[64];
        std::snprintf(line, sizeof(line), "quot price=%g", r ? r->LastPrice : -1.0);
        Add(line);
        return 0;
    }
};

// A book whose trader is only this test's, so no other test in the process
// shares its flow-file mappings.
CBook FlowBook(const std::string& trader) {
    CBook book = TestBook();
    book.m_Traders[0].m_TraderNo = trader;
    TBookContract contract;
    std::strcpy(contract.m_Record.ContractID, "cu2701");
    contract.m_Record.ExchangID = 'A';
    book.m_Contracts.push_back(contract);
    return book;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int SavedSequenceNo(const std::string& path) {
    const std::string bytes = FileBytes(path);
    if (bytes.size() < CSyncFile::kRecordSize) return -100;
    TFTCPHeader header;
    CSyncFile::DecodeRecord(reinterpret_cast<const unsigned char*>(bytes.data()), header);
    return header.SequenceNo;
}

// The StorageSeqNo per series of the nth Ready package the front received,
// as "3:p 4:m".
std::string ReadyFields(const CTestFront& front, int nth, int* sequenceNo = nullptr) {
    int seen = 0;
    for (const auto& p : front.GetReceived()) {
        if (p.Tid() != 49 || seen++ != nth) continue;
        if (sequenceNo) *sequenceNo = p.SequenceNo();
        std::string out;
        CFldDissemination field;
        for (int i = 0; i < p.CountFields(field.GetFid()); ++i) {
            p.GetField(field, i);
            if (!out.empty()) out += ' ';
            out += std::to_string(field.m_Record.SeqSeries) + ":" +
                   std::to_string(field.m_Record.StorageSeqNo);
        }
        return out;
    }
    return "missing";
}

bool WaitForReady(const CTestFront& front, int count) {
    return front.WaitForReceived([count](const auto& received) {
        int n = 0;
        for (const auto& p : received) n += p.Tid() == 49 ? 1 : 0;
        return n >= count;
    });
}

class KTAPIFlowIntegration : public ::testing::Test {
  protected:
    void StartFront(const std::string& trader) {
        m_Trader = trader;
        m_Front = std::make_unique<CTestFront>(FlowBook(trader));
        ASSERT_TRUE(m_Front->Start(0));
    }
    // A new API object, connected and logged in.
    TStoppedHost<CFlowApi> Session() {
        TStoppedHost<CFlowApi> api(new CFlowApi);
        AddFront(*api, m_Front->GetPort());
        EXPECT_EQ(0, api->InitAPI(false, false));
        EXPECT_TRUE(api->WaitFor("connect"));
        CKTTraderLoginReq login = LoginRecord(m_Trader.c_str());
        EXPECT_EQ(0, api->ReqTraderLogin(1, &login));
        EXPECT_TRUE(api->WaitFor("login id=1 msg=0"));
        return api;
    }
    void End(TStoppedHost<CFlowApi>& api) { api.reset(); }
    void TearDown() override {
        if (m_Front) m_Front->Stop();
    }

    CWorkFolder m_Folder;
    std::string m_Trader;
    std::unique_ptr<CTestFront> m_Front;
};

TEST_F(KTAPIFlowIntegration, ResumeAfterRestartThenNewTradingDayStartsOver) {
    StartFront("FR01");
    auto api = Session();
    // A fresh folder: the three files are made and the day counts as new.
    EXPECT_EQ(std::string("20261221\0", 9), FileBytes("TRADE_HOSTDATEFR01.dat"));
    ASSERT_EQ(0, api->Ready(1, 1));
    ASSERT_TRUE(WaitForReady(*m_Front, 1));
    EXPECT_EQ("3:0 4:0", ReadyFields(*m_Front, 0));

    // Market notices 1 to 5 and private 1 and 2 (the order's copy and its
    // confirmation).
    CKTOrder order;
    order.ExchangID = 'A';
    std::strcpy(order.ContractID, "cu2701");
    std::strcpy(order.LocalOrderNo, "L1");
    order.BsFlag = '1';
    order.Price = 1.0;
    order.Qty = 1;
    ASSERT_EQ(0, api->ReqTraderInsertOrders(2, &order));
    ASSERT_TRUE(api->WaitFor("confirm"));
    for (int i = 1; i <= 5; ++i) m_Front->SetPrice("cu2701", 100 + i);
    ASSERT_TRUE(api->WaitFor("quot", 5));
    End(api);
    EXPECT_EQ(2, SavedSequenceNo("TRADE_PRIVATEFR01.dat"));
    EXPECT_EQ(5, SavedSequenceNo("TRADE_MARKETFR01.dat"));

    // A day file that lost its zero byte still holds the same day.
    {
        std::fstream day("TRADE_HOSTDATEFR01.dat", std::ios::in | std::ios::out | std::ios::binary);
        day.seekp(8);
        day.put('X');
    }

    // Restart on the same day: the flows go on from where they stopped.
    api = Session();
    ASSERT_EQ(0, api->Ready(1, 1));
    ASSERT_TRUE(WaitForReady(*m_Front, 2));
    EXPECT_EQ("3:2 4:5", ReadyFields(*m_Front, 1));
    m_Front->SetPrice("cu2701", 200);
    ASSERT_TRUE(api->WaitFor("quot"));
    EXPECT_EQ("quot price=200", api->EventsFrom("quot").front());
    End(api);
    EXPECT_EQ(6, SavedSequenceNo("TRADE_MARKETFR01.dat"));

    // A new trading day: both saved positions go back to 0 and Ready asks
    // from the start.
    m_Front->SetTradingDay("20261222");
    api = Session();
    EXPECT_EQ(std::string("20261222\0", 9), FileBytes("TRADE_HOSTDATEFR01.dat"));
    EXPECT_EQ(0, SavedSequenceNo("TRADE_PRIVATEFR01.dat"));
    EXPECT_EQ(0, SavedSequenceNo("TRADE_MARKETFR01.dat"));
    ASSERT_EQ(0, api->Ready(1, 1));
    ASSERT_TRUE(WaitForReady(*m_Front, 3));
    EXPECT_EQ("3:0 4:0", ReadyFields(*m_Front, 2));
    End(api);
}

struct TReadyCase {
    int m_nPrivate;
    int m_nMarket;
    const char* m_Fields;
};

// Positions private 2, market 1 are saved before these Readys.
const TReadyCase kReadyCases[] = {
    {1, 1, "3:2 4:1"}, {1, 2, "3:2 4:-1"}, {3, 1, "4:1"},
    {0, 7, "3:0"},     {2, 0, "3:-1 4:0"}, {-1, 5, ""},
};

TEST_F(KTAPIFlowIntegration, ReadyModesAskFromZeroSavedOrNew) {
    StartFront("FR02");
    auto api = Session();
    ASSERT_EQ(0, api->Ready(1, 1));
    CKTOrder order;
    order.ExchangID = 'A';
    std::strcpy(order.ContractID, "cu2701");
    order.BsFlag = '1';
    order.Price = 1.0;
    order.Qty = 1;
    ASSERT_EQ(0, api->ReqTraderInsertOrders(2, &order));
    ASSERT_TRUE(api->WaitFor("confirm"));
    m_Front->SetPrice("cu2701", 101);
    ASSERT_TRUE(api->WaitFor("quot"));
    End(api);

    api = Session();
    m_Front->ClearReceived();
    int n = 0;
    for (const TReadyCase& c : kReadyCases) {
        ASSERT_EQ(0, api->Ready(c.m_nPrivate, c.m_nMarket));
        ASSERT_TRUE(WaitForReady(*m_Front, n + 1));
        int sequenceNo = 0;
        EXPECT_EQ(c.m_Fields, ReadyFields(*m_Front, n, &sequenceNo))
            << "Ready(" << c.m_nPrivate << ", " << c.m_nMarket << ")";
        // Every Ready starts the dialog numbering again.
        EXPECT_EQ(1, sequenceNo);
        ++n;
    }
    End(api);
}

TEST_F(KTAPIFlowIntegration, TraderNumberThatCouldLeaveTheFolderIsRefused) {
    StartFront("FR03");
    TStoppedHost<CFlowApi> api(new CFlowApi);
    AddFront(*api, m_Front->GetPort());
    ASSERT_EQ(0, api->InitAPI(false, false));
    ASSERT_TRUE(api->WaitFor("connect"));
    for (const char* bad : {"../FR03", "a/b", "FR 3", "FR.3", "\xD6\xD0", "C:\\x", "x$y"}) {
        CKTTraderLoginReq login = LoginRecord(bad);
        EXPECT_EQ(ERR_InvalidTraderNo, api->ReqTraderLogin(1, &login)) << bad;
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_Folder.Path()));
    // Letters, digits, '_' and '-' are taken, and the login goes out.
    CKTTraderLoginReq login = LoginRecord("F_r-3");
    EXPECT_EQ(0, api->ReqTraderLogin(2, &login));
    ASSERT_TRUE(api->WaitFor("login id=2"));
    EXPECT_TRUE(std::filesystem::exists("TRADE_HOSTDATEF_r-3.dat"));
    for (const auto& p : m_Front->GetReceived()) {
        if (p.Tid() == 17) {
            EXPECT_EQ(2, p.RequestId());
        }
    }
    End(api);
}

// A login file that cannot be opened or mapped (a folder stands in its
// place: no mode keeps root out of a folder) fails the login request, and
// nothing is sent; every other file is still tried, and each failure is
// printed. Once the files can be used, the login goes out.
struct TLoginFileCase {
    const char* m_Name;
    std::vector<std::string> m_Blocked;  // "HOSTDATE", "PRIVATE", "MARKET"
};

void PrintTo(const TLoginFileCase& c, std::ostream* os) { *os << c.m_Name; }

const TLoginFileCase kLoginFileCases[] = {
    {"HostDate", {"HOSTDATE"}},
    {"Private", {"PRIVATE"}},
    {"Market", {"MARKET"}},
    {"All", {"HOSTDATE", "PRIVATE", "MARKET"}},
};

class KTAPILoginFileIntegration : public KTAPIFlowIntegration,
                                  public ::testing::WithParamInterface<TLoginFileCase> {};

TEST_P(KTAPILoginFileIntegration, UnusableFileFailsTheLoginAndEachIsTried) {
    const TLoginFileCase& c = GetParam();
    // Flow-file mappings live as long as the process: a trader per case.
    StartFront(std::string("LF") + c.m_Name);
    auto file = [&](const std::string& kind) { return "TRADE_" + kind + m_Trader + ".dat"; };
    for (const std::string& kind : c.m_Blocked) std::filesystem::create_directory(file(kind));

    TStoppedHost<CFlowApi> api(new CFlowApi);
    AddFront(*api, m_Front->GetPort());
    ASSERT_EQ(0, api->InitAPI(false, false));
    ASSERT_TRUE(api->WaitFor("connect"));
    CKTTraderLoginReq login = LoginRecord(m_Trader.c_str());
    testing::internal::CaptureStdout();
    const int rc = api->ReqTraderLogin(1, &login);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ERR_LoginFileFailed, rc);
    for (const std::string kind : {"HOSTDATE", "PRIVATE", "MARKET"}) {
        const bool blocked =
            std::find(c.m_Blocked.begin(), c.m_Blocked.end(), kind) != c.m_Blocked.end();
        EXPECT_EQ(blocked, printed.find(file(kind)) != std::string::npos)
            << kind << ": " << printed;
        if (!blocked) {
            EXPECT_TRUE(std::filesystem::is_regular_file(file(kind))) << kind;
        }
    }

    for (const std::string& kind : c.m_Blocked) std::filesystem::remove(file(kind));
    ASSERT_EQ(0, api->ReqTraderLogin(2, &login));
    ASSERT_TRUE(api->WaitFor("login id=2 msg=0"));
    int logins = 0;
    for (const auto& p : m_Front->GetReceived()) logins += p.Tid() == 17 ? 1 : 0;
    EXPECT_EQ(1, logins) << "the failed login was sent";
}

INSTANTIATE_TEST_SUITE_P(, KTAPILoginFileIntegration, ::testing::ValuesIn(kLoginFileCases),
                         [](const auto& info) { return std::string(info.param.m_Name); });

class HostDateFile : public ::testing::Test {
  protected:
    CWorkFolder m_Folder;
};

struct THostDateCase {
    const char* m_Name;
    std::string m_Content;  // what the file holds before Open
    bool m_bOpens;
    std::string m_Record;  // the record as text afterwards
};

void PrintTo(const THostDateCase& c, std::ostream* os) { *os << c.m_Name; }

class HostDateFileContent : public ::testing::TestWithParam<THostDateCase> {
  protected:
    CWorkFolder m_Folder;
};

TEST_P(HostDateFileContent, OpenReadsAtMostTheDay) {
    const THostDateCase& c = GetParam();
    std::ofstream("day.dat", std::ios::binary) << c.m_Content;
    CHostDateFile file;
    EXPECT_EQ(c.m_bOpens, file.Open("day.dat"));
    EXPECT_EQ(c.m_Record, std::string(file.GetRecord()));
}

const THostDateCase kHostDates[] = {
    {"Whole", std::string("20261221\0", 9), true, "20261221"},
    {"WithoutTerminator", "20261221X", true, "20261221"},
    {"Longer", "2026122199999999", true, "20261221"},
    {"Short", "2026", false, "2026"},
    {"Empty", "", false, ""},
};

INSTANTIATE_TEST_SUITE_P(, HostDateFileContent, ::testing::ValuesIn(kHostDates),
                         [](const auto& info) { return std::string(info.param.m_Name); });

TEST_F(HostDateFile, MissingFileIsCreatedEmptyAndWriteReplacesTheDay) {
    CHostDateFile file;
    ASSERT_TRUE(file.Open("day.dat"));
    EXPECT_EQ(std::string(9, '\0'), FileBytes("day.dat"));
    EXPECT_TRUE(file.Write("20261222"));
    EXPECT_EQ(std::string("20261222\0", 9), FileBytes("day.dat"));
    file.Close();
    CHostDateFile again;
    ASSERT_TRUE(again.Open("day.dat"));
    EXPECT_STREQ("20261222", again.GetRecord());
}

TEST_F(HostDateFile, UnopenableFileKeepsTheRecordAndWriteFails) {
    std::filesystem::create_directory("day.dat");
    CHostDateFile file;
    EXPECT_FALSE(file.Open("day.dat"));
    EXPECT_FALSE(file.Write("20261222"));
    EXPECT_STREQ("20261222", file.GetRecord());
    EXPECT_TRUE(std::filesystem::is_directory("day.dat"));
}

}  // namespace
