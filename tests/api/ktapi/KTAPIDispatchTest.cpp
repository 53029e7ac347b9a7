// The stream tables: which callback a package reaches on each stream, the
// contracts-and-legs rule, and the flow position kept after closing
// packages only.
#include <gtest/gtest.h>

#include <memory>

#include "KTAPITestUtil.h"
#include "kernel/FTCPPackage.h"
#include "records/FieldCatalogue.h"
#include "ktapi/TradeImp.h"
#include "ktapi/TradeStreams.h"

using namespace ktapitest;

namespace {

// Hand-built packages go through the stream handlers, and the text lines the host records show
// which callback they reached. CPackageBuilder fills a package, Dispatch picks the handler by
// stream number, and the handler calls the host through a CTradeImp, which needs SetFacade first.
// CDispatchApi turns the callbacks into lines that a table of cases compares in order. Two further
// tests follow the saved position of the private flow over a run of packages, and send a flow's
// tid over a real loopback connection.
class CDispatchApi : public CRecordingApi {
  public:
    int onQuot(CKTQuot* r, bool f, bool l) override {
        Add("quot rec=" + Text(r ? r->ContractID : nullptr) + Flags(f, l));
        return 0;
    }
    int onPriNtyExchStatus(CKTMktStatus* r, bool f, bool l) override {
        Add("exch rec=" + Text(r ? r->MktID : nullptr) + Flags(f, l));
        return 0;
    }
    // The line shows a missing record as " null" and prints nothing from a present one, so the
    // funds case checks the request id and the flags alone.
    int onNtyAccountCap(int id, CKTAccountCap* r, bool f, bool l) override {
        Add("cap id=" + std::to_string(id) + (r ? "" : " null") + Flags(f, l));
        return 0;
    }
    int onPriRspTraderCancelOrder(CKTRspMsg* m, CKTOrderAction* r, bool f, bool l) override {
        Add(std::string("pricancel msg=") + (m ? std::to_string(m->ErrCode) : "null") +
            " rec=" + Text(r ? r->LocalOrderNo : nullptr) + Flags(f, l));
        return 0;
    }
    // Pointer and content are kept apart in the line: "null" means no record was passed, "zero"
    // means a record came with an empty name. A contract reported by itself therefore gives
    // contract=A leg=zero, while a reply with no records gives contract=null leg=null.
    int onRspQryArbiContract(int id, CKTRspMsg* m, CKTArbiContract* c, CKTArbiLeg* leg, bool f,
                             bool l) override {
        Add("arbi id=" + std::to_string(id) + " msg=" + (m ? std::to_string(m->ErrCode) : "null") +
            " contract=" + (c ? Name(c->ArbiContractID) : "null") +
            " leg=" + (leg ? Name(leg->ContractID) : "null") + Flags(f, l));
        return 0;
    }
    // The host's answer to an invalid package. The flow test sets it to -1 to refuse a package;
    // with 0 the package counts as taken and its number may be saved.
    int m_nInvalidResult = 0;
    int onInvalidPackage(unsigned int tid, unsigned short series, unsigned int sequenceNo,
                         unsigned short fieldCount, unsigned short bodyLength,
                         char* body) override {
        // The base class runs first for its event line, and its own return value is dropped in
        // favour of m_nInvalidResult.
        CRecordingApi::onInvalidPackage(tid, series, sequenceNo, fieldCount, bodyLength, body);
        return m_nInvalidResult;
    }

  private:
    // Reads the first character without a null check, so callers test the pointer before calling.
    static std::string Name(const char* s) { return *s ? std::string(s) : std::string("zero"); }
};

// A package of the given stream and chain with the fields added in order.
struct CPackageBuilder {
    CPackageBuilder(unsigned int tid, unsigned short series, char chain, int sequenceNo = 1,
                    int requestId = 9) {
        m_Package.AllocBuffer(4227);
        // PreparePackage takes the sequence number before the series and the chain, unlike this
        // constructor. It gets no request id, so that is written into the header afterwards.
        m_Package.PreparePackage(tid, sequenceNo, series, chain);
        m_Package.GetFTCPHeader().URequestID = requestId;
    }
    CPackageBuilder& Msg() {
        CFldRspMsg f;
        f.m_Record.ErrCode = 0;
        m_Package.AddField(&f);
        return *this;
    }
    // A reply message cut to its first `length` bytes on the wire.
    CPackageBuilder& CutMsg(int length) {
        CFldRspMsg f;
        // Four different bytes, so a lost or swapped one changes the number. Read whole, the value
        // is 16909060, which the case with a 5-byte message expects.
        f.m_Record.ErrCode = 0x01020304;
        char data[sizeof(CKTRspMsg) + 64];
        TFieldDesc::StructToStream(f.GetFieldDesc(), f.GetRecord(), data);
        char* p = m_Package.Append(6 + length);
        // A field starts with six bytes: the id ends up in the fourth and the length in the sixth.
        // Both are cut to one byte here, so neither may go above 255. The length counts the data
        // without these six bytes.
        const unsigned char head[6] = {
            0, 0, 0, static_cast<unsigned char>(f.GetFid()), 0, static_cast<unsigned char>(length)};
        std::memcpy(p, head, sizeof(head));
        std::memcpy(p + 6, data, static_cast<std::size_t>(length));
        // The raw bytes bypass AddField, so the count is raised by hand; the handler would
        // otherwise be told of one field too few. CutMsg(4) puts 6 + 4 = 10 bytes before a
        // contract field of 133, which gives the len=143 expected in the table.
        ++m_Package.GetFTCPHeader().FieldCount;
        return *this;
    }
    CPackageBuilder& Contract(const char* name) {
        CFldArbiContract f;
        std::strcpy(f.m_Record.ArbiContractID, name);
        m_Package.AddField(&f);
        return *this;
    }
    CPackageBuilder& Leg(const char* name) {
        CFldArbiLeg f;
        std::strcpy(f.m_Record.ContractID, name);
        m_Package.AddField(&f);
        return *this;
    }
    // Writes "K1" into whichever of the three key members the record type has. The requires tests
    // depend on TFld, so a type without a member drops that branch at compile time and one
    // template serves all the record types. The callbacks print the key back as rec=K1.
    template <class TFld>
    CPackageBuilder& Add() {
        TFld f;
        if constexpr (requires { f.m_Record.ContractID; }) std::strcpy(f.m_Record.ContractID, "K1");
        if constexpr (requires { f.m_Record.LocalOrderNo; })
            std::strcpy(f.m_Record.LocalOrderNo, "K1");
        if constexpr (requires { f.m_Record.MktID; }) std::strcpy(f.m_Record.MktID, "K1");
        m_Package.AddField(&f);
        return *this;
    }
    // Dispatch and Receive get the address of this member, so the builder has to live until they
    // return.
    CFTCPPackage m_Package;
};

// Series 1 goes to the dialog table and 3 to the private one. Any other number ends at the market
// table, which is how the cases with series 4 get there.
int Dispatch(unsigned short series, CTradeInterface* imp, CFTCPPackage* package) {
    switch (series) {
        case 1:
            return CTradeDialogHandler::Dispatch(imp, package);
        case 3:
            return CTradePrivateHandler::Dispatch(imp, package);
        default:
            return CTradeMarketHandler::Dispatch(imp, package);
    }
}

// The cases fill this by position: {627, 3, 'S', 1, 5} is tid 627 on series 3, a single package
// with sequence number 1 and request id 5.
struct THeader {
    unsigned int m_nTid;
    unsigned short m_nSeries;
    char m_Chain;
    int m_nSequenceNo;
    int m_nRequestId;
};

// m_Build adds the fields to a package whose header is already set. m_Expected holds the lines in
// the order of the calls; an empty list means that no callback may run.
struct TDispatchCase {
    const char* m_Name;
    THeader m_Header;
    std::function<void(CPackageBuilder&)> m_Build;
    std::vector<std::string> m_Expected;
};

// GoogleTest finds this overload by its name and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const TDispatchCase& c, std::ostream* os) { *os << c.m_Name; }

// The chain letter sets the flags: 'S' can give first and last, 'F' first alone, 'L' last alone.
// In a contracts-and-legs reply the message goes with the first callback of the package and is
// null afterwards. A contract, B and their legs l1 and l2 make four calls, with first=1 on the
// first and last=1 on the fourth. The 'F' package with the same kind of content never shows
// last=1, since more is to follow.
const TDispatchCase kDispatchCases[] = {
    // Contracts and legs: each leg with the contract it follows.
    {"ArbiOneContractTwoLegs",
     {274, 1, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Msg().Contract("A").Leg("l1").Leg("l2"); },
     {"arbi id=9 msg=0 contract=A leg=zero first=1 last=0",
      "arbi id=9 msg=null contract=A leg=l1 first=0 last=0",
      "arbi id=9 msg=null contract=A leg=l2 first=0 last=1"}},
    {"ArbiLegsFollowTheirOwnContract",
     {274, 1, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Msg().Contract("A").Leg("l1").Contract("B").Leg("l2"); },
     {"arbi id=9 msg=0 contract=A leg=zero first=1 last=0",
      "arbi id=9 msg=null contract=A leg=l1 first=0 last=0",
      "arbi id=9 msg=null contract=B leg=zero first=0 last=0",
      "arbi id=9 msg=null contract=B leg=l2 first=0 last=1"}},
    {"ArbiLegWithoutContract",
     {274, 1, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Msg().Leg("l1"); },
     {"arbi id=9 msg=0 contract=zero leg=l1 first=1 last=1"}},
    {"ArbiNothingFound",
     {274, 1, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Msg(); },
     {"arbi id=9 msg=0 contract=null leg=null first=1 last=1"}},
    {"ArbiFirstPackageDeliversAtOnce",
     {274, 1, 'F', 1, 9},
     [](CPackageBuilder& b) { b.Msg().Contract("A").Leg("l1"); },
     {"arbi id=9 msg=0 contract=A leg=zero first=1 last=0",
      "arbi id=9 msg=null contract=A leg=l1 first=0 last=0"}},
    {"ArbiLastPackageNeedsNoMessage",
     {274, 1, 'L', 1, 9},
     [](CPackageBuilder& b) { b.Leg("l3"); },
     {"arbi id=9 msg=null contract=zero leg=l3 first=0 last=1"}},
    // A message too short to hold ErrCode (1 + 4 bytes) would read as a
    // success: the package is invalid. With ErrCode whole it is delivered.
    {"ArbiMessageWithoutWholeErrCodeIsInvalid",
     {274, 1, 'S', 1, 9},
     [](CPackageBuilder& b) { b.CutMsg(4).Contract("A"); },
     {"invalid tid=274 series=1 seq=1 fields=2 len=143"}},
    {"ListMessageWithoutWholeErrCodeIsInvalid",
     {290, 1, 'F', 1, 9},
     [](CPackageBuilder& b) { b.CutMsg(1).Add<CFldOrderStatus>(); },
     {"invalid tid=290 series=1 seq=1 fields=2 len=524"}},
    {"SingleMessageWithoutWholeErrCodeIsInvalid",
     {114, 3, 'S', 1, 9},
     [](CPackageBuilder& b) { b.CutMsg(0).Add<CFldOrderAction>(); },
     {"invalid tid=114 series=3 seq=1 fields=2 len=0"}},
    {"MessageWithWholeErrCodeIsDelivered",
     {114, 3, 'S', 1, 9},
     [](CPackageBuilder& b) { b.CutMsg(5).Add<CFldOrderAction>(); },
     {"pricancel msg=16909060 rec=K1 first=1 last=1"}},
    {"ArbiWithoutMessageIsInvalid",
     {274, 1, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Contract("A"); },
     {"invalid tid=274 series=1 seq=1 fields=1 len=133"}},
    // The stream decides: a flow's tid on the dialog stream and back.
    {"ConfirmationOnDialogIsInvalid",
     {83, 1, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Add<CFldOrderStatus>(); },
     {"invalid tid=83 series=1 seq=1 fields=1 len=517"}},
    {"ConfirmationOnPrivate",
     {83, 3, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Add<CFldOrderStatus>(); },
     {"confirm rec=K1 first=1 last=1"}},
    {"QuoteOnDialogIsInvalid",
     {579, 1, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Add<CFldQuot>(); },
     {"invalid tid=579 series=1 seq=1 fields=1 len=431"}},
    {"QuoteOnPrivateIsInvalid",
     {579, 3, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Add<CFldQuot>(); },
     {"invalid tid=579 series=3 seq=1 fields=1 len=431"}},
    {"QuoteOnMarketTakesTheFirst",
     {579, 4, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Add<CFldQuot>().Add<CFldQuot>(); },
     {"quot rec=K1 first=1 last=1"}},
    {"QuoteWithoutRecordIsInvalid",
     {579, 4, 'S', 1, 9},
     [](CPackageBuilder&) {},
     {"invalid tid=579 series=4 seq=1 fields=0 len=0"}},
    {"LoginReplyOnPrivateIsInvalid",
     {18, 3, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Msg().Add<CFldTraderLoginRsp>(); },
     {"invalid tid=18 series=3 seq=1 fields=2 len=0"}},
    {"ExchangeStatusOnMarketIsInvalid",
     {179, 4, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Add<CFldMktStatus>(); },
     {"invalid tid=179 series=4 seq=1 fields=1 len=0"}},
    {"ExchangeStatusOnPrivate",
     {179, 3, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Add<CFldMktStatus>(); },
     {"exch rec=K1 first=1 last=1"}},
    {"PositionOnPrivateCarriesTheRequestId",
     {627, 3, 'S', 1, 5},
     [](CPackageBuilder& b) { b.Add<CFldCltPosi>(); },
     {"posi id=5 rec=K1 first=1 last=1"}},
    {"PositionOnDialog",
     {627, 1, 'S', 1, 6},
     [](CPackageBuilder& b) { b.Add<CFldCltPosi>(); },
     {"posi id=6 rec=K1 first=1 last=1"}},
    {"FundsOnDialog",
     {643, 1, 'F', 1, 7},
     [](CPackageBuilder& b) { b.Add<CFldAccountCap>(); },
     {"cap id=7 first=1 last=0"}},
    {"CancelOnPrivateHasNoRequestId",
     {114, 3, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Msg().Add<CFldOrderAction>(); },
     {"pricancel msg=0 rec=K1 first=1 last=1"}},
    {"CancelOnDialog",
     {114, 1, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Msg().Add<CFldOrderAction>(); },
     {"cancel id=9 msg=0 first=1 last=1 rec=K1"}},
    {"CancelInLastIsDropped",
     {114, 1, 'L', 1, 9},
     [](CPackageBuilder& b) { b.Msg().Add<CFldOrderAction>(); },
     {}},
    {"UnknownReplyIsInvalid",
     {7986, 1, 'S', 1, 9},
     [](CPackageBuilder& b) { b.Msg(); },
     {"invalid tid=7986 series=1 seq=1 fields=1 len=0"}},
};

class StreamDispatch : public ::testing::TestWithParam<TDispatchCase> {};

// Lengths of the expected lines that end in len=0 are not looked at.
std::string WithoutZeroLength(std::string line) {
    const std::string tail = " len=0";
    // The size test comes first because the subtraction is unsigned: for a line shorter than the
    // tail it would wrap round and compare would throw. "fields=2 len=0" becomes "fields=2".
    if (line.size() > tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
        line.resize(line.size() - tail.size());
    return line;
}

TEST_P(StreamDispatch, PackageReachesItsCallback) {
    const TDispatchCase& c = GetParam();
    const THeader& h = c.m_Header;
    CPackageBuilder builder(h.m_nTid, h.m_nSeries, h.m_Chain, h.m_nSequenceNo, h.m_nRequestId);
    c.m_Build(builder);
    CDispatchApi host;
    CTradeImp imp;
    imp.SetFacade(&host);
    const unsigned short series = builder.m_Package.GetFTCPHeader().SequenceSeries;
    // Zero is expected even for invalid and dropped packages, since the host here answers 0 to
    // onInvalidPackage.
    EXPECT_EQ(0, Dispatch(series, &imp, &builder.m_Package));
    std::vector<std::string> events = host.Events();
    std::vector<std::string> expected = c.m_Expected;
    // The loop ends with the shorter list. A missing or extra event is left alone here and fails
    // the comparison of the whole lists below.
    for (size_t i = 0; i < events.size() && i < expected.size(); ++i) {
        // The length is ignored just for invalid lines that have fields and say len=0. With
        // fields=0 the zero is a real expectation, as in QuoteWithoutRecordIsInvalid, and stays in
        // the comparison.
        if (expected[i].rfind("invalid", 0) == 0 &&
            expected[i].find(" len=0") != std::string::npos &&
            expected[i].find("fields=0") == std::string::npos) {
            expected[i] = WithoutZeroLength(expected[i]);
            // Cuts from the last " len=" on, whatever number follows. If the event is another
            // callback without that text, rfind gives npos, the line stays whole and the mismatch
            // shows.
            events[i] = events[i].substr(0, events[i].rfind(" len="));
        }
    }
    EXPECT_EQ(expected, events);
}

// The case name becomes the last part of the test name, so names must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, StreamDispatch, ::testing::ValuesIn(kDispatchCases),
                         [](const auto& info) { return std::string(info.param.m_Name); });

// The private flow keeps the position of a closing package it handled, not
// of an opening 'F', a package without a number, or one the host refused.
TEST(FlowPosition, SavedOnlyAfterAClosingPackage) {
    // Declared first and so destroyed last, after the handler that has a file open.
    CWorkFolder folder;
    CDispatchApi host;
    CTradeImp imp;
    imp.SetFacade(&host);
    CTradePrivateHandler handler(&imp, nullptr, nullptr, nullptr);
    // The checks below need a file that starts at position 0, so the trader number in its name
    // should not be shared with another test.
    handler.OpenSyncFile("TRADE_PRIVATEFP01.dat");
    ASSERT_NE(nullptr, handler.GetSyncFile());
    ASSERT_EQ(0, handler.GetSyncFile()->GetHeader().SequenceNo);

    // The steps run in order on one handler, so each expected position builds on the ones before
    // it.
    struct TStep {
        char m_Chain;
        int m_nSequenceNo;
        unsigned int m_nTid;
        int m_nInvalidResult;
        int m_nSaved;  // position afterwards
    } steps[] = {
        {'F', 7, 82, 0, 0},    // opening only: handled, not saved
        {'C', 7, 82, 0, 0},    // middle
        {'L', 7, 82, 0, 7},    // closing: saved
        {'S', 0, 83, 0, 7},    // no number
        {'S', 8, 83, 0, 8},    // single
        {'S', 9, 18, -1, 8},   // refused by the host
        {'S', 10, 18, 0, 10},  // not in the table, but the host took it
    };
    for (const TStep& s : steps) {
        host.m_nInvalidResult = s.m_nInvalidResult;
        CPackageBuilder builder(s.m_nTid, 3, s.m_Chain, s.m_nSequenceNo);
        // Tid 18 gets no fields: the private table does not know it, so the package goes to
        // onInvalidPackage and the host's answer decides. Number 9 is refused and the position
        // stays at 8; number 10 is taken and moves it straight to 10.
        if (s.m_nTid == 82) builder.Msg().Add<CFldOrder>();
        if (s.m_nTid == 83) builder.Add<CFldOrderStatus>();
        handler.Receive(&builder.m_Package);
        EXPECT_EQ(s.m_nSaved, handler.GetSyncFile()->GetHeader().SequenceNo)
            << s.m_Chain << " " << s.m_nSequenceNo;
    }
    // The mapped file holds it too.
    CSyncFile again;
    // A second object opens the same name while the handler still holds the file. ReadView has to
    // come before GetHeader, so that the header compared is the one taken from the file's view.
    ASSERT_NE(nullptr, again.Open("TRADE_PRIVATEFP01.dat"));
    again.ReadView();
    EXPECT_EQ(10, again.GetHeader().SequenceNo);
}

// Over loopback: a confirmation's tid on the dialog stream reaches
// onInvalidPackage and no other callback.
TEST(KTAPIDispatchIntegration, FlowTidOnTheDialogStreamIsInvalid) {
    CWorkFolder folder;
    CTestFront front(TestBook());
    ASSERT_TRUE(front.Start(0));
    CDispatchApi api;
    // Declared after api and therefore destroyed before it, also when a failed ASSERT leaves the
    // test early.
    CStopGuard stop(api);
    AddFront(api, front.GetPort());
    ASSERT_EQ(0, api.InitAPI(false, false));
    ASSERT_TRUE(api.WaitFor("connect"));
    CKTTraderLoginReq login = LoginRecord("T001");
    ASSERT_EQ(0, api.ReqTraderLogin(1, &login));
    ASSERT_TRUE(api.WaitFor("login"));
    // Drops the connect and login lines, so that the count below covers just what the package
    // caused.
    api.ClearEvents();
    front.SendUnknownTid(83);
    ASSERT_TRUE(api.WaitFor("invalid"));
    const std::vector<std::string> events = api.Events();
    ASSERT_EQ(1u, events.size());
    // Finding the text at position 0 means the line starts with it. The blank after series=1 keeps
    // a longer number from matching; sequence number, field count and length are left open.
    EXPECT_EQ(0u, events[0].find("invalid tid=83 series=1 ")) << events[0];
    api.Stop();
    front.Stop();
}

}  // namespace
