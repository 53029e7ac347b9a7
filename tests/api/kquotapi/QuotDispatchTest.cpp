/*
 * Feeds hand-built packages to the dialog, private and market stream handlers and checks which
 * callbacks reach the client interface, in what order and with what arguments. A recording
 * implementation turns callbacks into text lines, so a table row can state its expected outcome as
 * a list of strings. Each table test builds one package, picks the handler for its stream,
 * dispatches once and compares the lines. A second test keeps one market handler alive over four
 * packages, because it looks for values left behind by an earlier quote.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/ExtFTCPFieldIterator.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPTids.h"
#include "records/ByteOrder.h"
#include "records/FieldCatalogue.h"
#include "kernel/Reactor.h"
#include "kquotapi/QuotInterface.h"
#include "kquotapi/QuotStreams.h"

namespace {

// A null pointer becomes "-", since building a std::string from null is undefined.
std::string Text(const char* text) { return text != nullptr ? std::string(text) : "-"; }

// Starts with a space so that it can be appended straight to the text before it.
std::string Flags(bool first, bool last) {
    return std::string(" first=") + (first ? "1" : "0") + " last=" + (last ? "1" : "0");
}

// Writes one line per call that reaches it.
class CRecordingQuotImp : public CQuotInterface {
  public:
    // Requests are outside what these tests observe, so the Req and Sub overrides return 0 and
    // leave no line.
    int ReqTraderLogin(int, CKTTraderLoginReq*) override { return 0; }
    int onRspTraderLogin(int id, CKTRspMsg* m, CKTTraderLoginRsp* r, bool f, bool l) override {
        return Line("login " + std::to_string(id) + Msg(m) + (r ? " rec" : " null") + Flags(f, l));
    }
    int ReqTraderLogout(int, CKTTraderLogoutReq*) override { return 0; }
    int onRspTraderLogout(int id, CKTRspMsg* m, CKTTraderLogoutRsp* r, bool f, bool l) override {
        return Line("logout " + std::to_string(id) + Msg(m) + (r ? " rec" : " null") + Flags(f, l));
    }
    int ReqTraderPwdUpd(int, CKTTraderPwdUpdReq*) override { return 0; }
    int onRspTraderPwdUpd(int id, CKTRspMsg* m, CKTTraderPwdUpdReq* r, bool f, bool l) override {
        return Line("pwd " + std::to_string(id) + Msg(m) + (r ? " rec" : " null") + Flags(f, l));
    }
    int onNtyExchStatus(CKTMktStatus* r, bool f, bool l) override {
        return Line("status " + Text(r->MktID) + Flags(f, l));
    }
    // Two decimals keep the expected text exact: 612.35 is written as "612.35", whatever its
    // binary rounding.
    int onQuot(CKTQuot* r, bool f, bool l) override {
        char price[32];
        std::snprintf(price, sizeof price, "%.2f", r->LastPrice);
        return Line("quot " + Text(r->ContractID) + " " + price + Flags(f, l));
    }
    int onArbiQuot(CKTArbiQuot*, bool f, bool l) override { return Line("arbi" + Flags(f, l)); }
    int SubQuot(int, CKTMBLQuotReq*) override { return 0; }
    int UnSubQuot(int, CKTMBLQuotReq*) override { return 0; }
    int onDeferDeliveryQuot(CKTDeferDeliveryQuot*, bool f, bool l) override {
        return Line("defer" + Flags(f, l));
    }
    // Here the record comes before the message, the reverse of the login callbacks, and the line
    // keeps that order: "sub 7 rec=cu2501 msg=5".
    int onRspSubQuot(int id, CKTMBLQuotReq* r, CKTRspMsg* m, bool f, bool l) override {
        return Line("sub " + std::to_string(id) + Rec(r) + Msg(m) + Flags(f, l));
    }
    int onRspUnSubQuot(int id, CKTMBLQuotReq* r, CKTRspMsg* m, bool f, bool l) override {
        return Line("unsub " + std::to_string(id) + Rec(r) + Msg(m) + Flags(f, l));
    }
    // Only the package id, series and field count are written; the unnamed arguments are not
    // checked by any case.
    int onInvalidPackage(unsigned tid, unsigned short series, unsigned, unsigned short fields,
                         unsigned short, char*) override {
        return Line("invalid tid=" + std::to_string(tid) + " series=" + std::to_string(series) +
                    " fields=" + std::to_string(fields));
    }
    void onConnect() override {}
    void onChannelLost(char*) override {}

    // Lines in call order, so comparing the whole vector also catches extra, missing or swapped
    // calls.
    std::vector<std::string> m_Lines;

  private:
    // Returns 0 so that a callback can record and report success in one statement.
    int Line(const std::string& line) {
        m_Lines.push_back(line);
        return 0;
    }
    // A null message must stay visible, because in an answer with several records only the first
    // call carries it.
    static std::string Msg(CKTRspMsg* m) { return m ? " msg=" + std::to_string(m->ErrCode) : " nomsg"; }
    static std::string Rec(CKTMBLQuotReq* r) { return r ? " rec=" + Text(r->StartContractID) : " norec"; }
};

enum class Stream { Dialog, Private, Market };

// One package and the calls it must cause. An empty expect list means that no callback may run,
// not even onInvalidPackage.
struct DispatchCase {
    const char* name;
    Stream stream;
    unsigned tid;
    // In the table 'S' is a whole answer, 'F' the opening part of a longer one and 'L' its closing
    // part. 'F' keeps last=0 even on the only record delivered.
    char chain;
    bool withMessage;
    int requestRecords;  // CFldMBLQuotReq fields, after the message
    std::vector<std::string> expect;
};

// googletest finds this by argument lookup and prints the case name in a failure instead of the
// raw bytes.
void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }

class QuotDispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(QuotDispatch, CallsOfOnePackage) {
    const DispatchCase& c = GetParam();
    // The series has to match the handler chosen below; it comes back as "series=" in the invalid
    // lines.
    const unsigned short series = c.stream == Stream::Dialog ? 1 : c.stream == Stream::Private ? 3 : 4;
    CFTCPPackage package;
    package.AllocBuffer(4227);
    package.PreparePackage(c.tid, 1, series, c.chain);
    package.GetFTCPHeader().URequestID = 7;
    // The message goes in ahead of the records, and its code 5 is what appears as "msg=5".
    if (c.withMessage) {
        CFldRspMsg message;
        message.m_Record.ErrCode = 5;
        package.AddField(&message);
    }
    // Counting from 1 gives each record its own id, cu2501, cu2502 and so on, which shows that
    // records arrive in package order.
    for (int i = 1; i <= c.requestRecords; ++i) {
        CFldMBLQuotReq request;
        std::snprintf(request.m_Record.StartContractID, sizeof request.m_Record.StartContractID,
                      "cu250%d", i);
        package.AddField(&request);
    }
    // The notification field depends on the package id alone, not on the stream. A quote sent to
    // the dialog therefore carries a proper quote field, and its rejection comes from the stream.
    if (c.tid == TID_NtyQuot) {
        CFldQuot quote;
        std::snprintf(quote.m_Record.ContractID, sizeof quote.m_Record.ContractID, "au2612");
        quote.m_Record.LastPrice = 612.35;
        package.AddField(&quote);
    } else if (c.tid == TID_NtyExchStatus) {
        CFldMktStatus status;
        std::snprintf(status.m_Record.MktID, sizeof status.m_Record.MktID, "SHFE");
        package.AddField(&status);
    } else if (c.tid == TID_NtyArbiQuot) {
        CArbiFldQuot quote;
        package.AddField(&quote);
    } else if (c.tid == TID_NtyDeferDeliveryQuot) {
        CFldDeferDeliveryQuot quote;
        package.AddField(&quote);
    }

    CReactor reactor;
    CRecordingQuotImp imp;
    // All three handlers report to the same recorder, but only the selected one is given the
    // package.
    CQuotDialogHandler dialog(&imp, nullptr, &reactor, nullptr);
    CQuotPrivateHandler privateFlow(&imp, nullptr, &reactor, nullptr);
    CQuotMarketHandler market(&imp, nullptr, &reactor, nullptr);
    // The casts give the branches a common type, which the conditional operator needs for pointers
    // to different handler classes.
    CStreamHandler* handler = c.stream == Stream::Dialog    ? static_cast<CStreamHandler*>(&dialog)
                              : c.stream == Stream::Private ? static_cast<CStreamHandler*>(&privateFlow)
                                                            : static_cast<CStreamHandler*>(&market);
    // Zero is expected for rejected packages too; the rejection shows only in the recorded lines.
    EXPECT_EQ(handler->DispatchPackage(&package), 0);
    EXPECT_EQ(imp.m_Lines, c.expect);
}

// The two answers differ when records are missing: a subscribe answer with no record is invalid,
// while an unsubscribe answer still makes one call with a null record. With three records, first=1
// and the message go to cu2501 only, and last=1 to cu2503 only.
const std::vector<DispatchCase> kCases = {
    {"SubAnswerWhole", Stream::Dialog, TID_RspSubQuot, 'S', true, 1, {"sub 7 rec=cu2501 msg=5 first=1 last=1"}},
    {"SubAnswerOpeningOfMany", Stream::Dialog, TID_RspSubQuot, 'F', true, 1,
     {"sub 7 rec=cu2501 msg=5 first=1 last=0"}},
    {"SubAnswerClosingPartDeliversNothing", Stream::Dialog, TID_RspSubQuot, 'L', true, 1, {}},
    {"SubAnswerWithoutMessageIsInvalid", Stream::Dialog, TID_RspSubQuot, 'S', false, 1,
     {"invalid tid=770 series=1 fields=1"}},
    {"SubAnswerWithoutRecordIsInvalid", Stream::Dialog, TID_RspSubQuot, 'S', true, 0,
     {"invalid tid=770 series=1 fields=1"}},
    {"UnsubAnswerThreeRecords", Stream::Dialog, TID_RspUnSubQuot, 'S', true, 3,
     {"unsub 7 rec=cu2501 msg=5 first=1 last=0", "unsub 7 rec=cu2502 nomsg first=0 last=0",
      "unsub 7 rec=cu2503 nomsg first=0 last=1"}},
    {"UnsubAnswerNoRecord", Stream::Dialog, TID_RspUnSubQuot, 'S', true, 0,
     {"unsub 7 norec msg=5 first=1 last=1"}},
    {"QuoteOnTheMarketFlow", Stream::Market, TID_NtyQuot, 'S', false, 0,
     {"quot au2612 612.35 first=1 last=1"}},
    {"StatusOnTheMarketFlow", Stream::Market, TID_NtyExchStatus, 'S', false, 0,
     {"status SHFE first=1 last=1"}},
    {"StatusOnThePrivateFlowIsInvalid", Stream::Private, TID_NtyExchStatus, 'S', false, 0,
     {"invalid tid=179 series=3 fields=1"}},
    {"ArbitrageQuote", Stream::Market, TID_NtyArbiQuot, 'S', false, 0, {"arbi first=1 last=1"}},
    {"DeferredDeliveryQuote", Stream::Market, TID_NtyDeferDeliveryQuot, 'S', false, 0,
     {"defer first=1 last=1"}},
    {"QuoteOnTheDialogIsInvalid", Stream::Dialog, TID_NtyQuot, 'S', false, 0,
     {"invalid tid=579 series=1 fields=1"}},
    {"TradingTidOnTheDialogIsInvalid", Stream::Dialog, 82, 'S', true, 0, {"invalid tid=82 series=1 fields=1"}},
    {"TradingTidOnThePrivateFlowIsInvalid", Stream::Private, 82, 'S', true, 0,
     {"invalid tid=82 series=3 fields=1"}},
    {"TradingTidOnTheMarketFlowIsInvalid", Stream::Market, 82, 'S', true, 0,
     {"invalid tid=82 series=4 fields=1"}},
};

// Case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(, QuotDispatch, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps a copy of every quote record it is handed.
class CQuoteKeeper : public CRecordingQuotImp {
  public:
    // Copies the record by value, since a kept pointer would show later quotes once the record is
    // reused.
    int onQuot(CKTQuot* r, bool, bool) override {
        m_Quotes.push_back(*r);
        return 0;
    }
    std::vector<CKTQuot> m_Quotes;
};

// A market-flow package whose quote field carries only its first `length` bytes.
void AddQuote(CFTCPPackage& package, const CFldQuot& quote, int length) {
    // Encodes the full record, then sends a prefix of it. The length must not exceed the encoded
    // size, as bytes beyond that are never set.
    char wire[sizeof(CKTQuot)];
    TFieldDesc::StructToStream(&CFldQuot::m_Desc, &quote.m_Record, wire);
    char* p = package.Append(CExtFTCPFieldIterator::kFieldHeaderLength + length);
    ASSERT_NE(p, nullptr);
    // The field header is written by hand: a four-byte id, then a two-byte length at offset 4,
    // both byte-swapped. The length is that of the shortened body, which tells the reader where
    // the field ends.
    const std::uint32_t fid = SwapBytes32(CFldQuot::m_Desc.m_nFid);
    const std::uint16_t size = SwapBytes16(static_cast<std::uint16_t>(length));
    std::memcpy(p, &fid, sizeof fid);
    std::memcpy(p + 4, &size, sizeof size);
    std::memcpy(p + CExtFTCPFieldIterator::kFieldHeaderLength, wire, length);
    // AddField is bypassed here, so the field has to be counted by hand.
    ++package.GetFTCPHeader().FieldCount;
}

// The quote record is reused from package to package: after a quote with every member
// set, a field that stops after the contract id must read like a new record decoded
// from it, every member it lacks zero, and a full field like a new one too.
TEST(QuotDispatchReuse, MembersAQuoteLacksReadAsZeroAfterAFullerQuote) {
    CFldQuot full;
    // A non-zero byte everywhere makes any leftover member detectable. The fill also removes
    // string terminators, so the id is copied in afterwards with its own.
    std::memset(static_cast<void*>(&full.m_Record), 0x5A, sizeof full.m_Record);
    std::strcpy(full.m_Record.ContractID, "au2612");
    full.m_Record.LastPrice = 612.35;
    full.m_Record.AskQty5 = 7;
    CFldQuot shorter;
    std::strcpy(shorter.m_Record.ContractID, "ag2612");
    // The lengths are full, 97, 100 and full. The 97 bytes end with the contract id, and 100 runs
    // three bytes past it.
    const int lengths[] = {CFldQuot::m_Desc.m_nStreamSize, 1 + 8 + 8 + 80, 1 + 8 + 8 + 80 + 3,
                           CFldQuot::m_Desc.m_nStreamSize};
    const CFldQuot* sent[] = {&full, &shorter, &full, &full};

    // The handler is created outside the loop on purpose: a new one per package would have no
    // earlier quote to leak from.
    CReactor reactor;
    CQuoteKeeper imp;
    CQuotMarketHandler market(&imp, nullptr, &reactor, nullptr);
    for (int i = 0; i < 4; ++i) {
        CFTCPPackage package;
        package.AllocBuffer(4227);
        package.PreparePackage(TID_NtyQuot, 1, 4, 'S');
        AddQuote(package, *sent[i], lengths[i]);
        ASSERT_EQ(market.DispatchPackage(&package), 0);
    }
    // Stops here on a wrong count, because the loop below indexes four entries.
    ASSERT_EQ(imp.m_Quotes.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        char wire[sizeof(CKTQuot)];
        TFieldDesc::StructToStream(&CFldQuot::m_Desc, &sent[i]->m_Record, wire);
        // The reference is decoded into a separate record from the same truncated bytes, so no
        // earlier quote can affect it.
        CKTQuot expected;
        TFieldDesc::StreamToStruct(&CFldQuot::m_Desc, &expected, wire, lengths[i]);
        // Comparing whole records covers members that the named checks below leave out.
        EXPECT_EQ(std::memcmp(&imp.m_Quotes[i], &expected, sizeof expected), 0);
    }
    // These literals do not depend on the decoder used for the reference. Quote 1 follows a full
    // one with price 612.35 and AskQty5 7, so both must have dropped to zero; quote 3 shows that
    // the 7 returns after shorter fields.
    EXPECT_STREQ(imp.m_Quotes[1].ContractID, "ag2612");
    EXPECT_EQ(imp.m_Quotes[1].LastPrice, 0.0);
    EXPECT_EQ(imp.m_Quotes[1].AskQty5, 0);
    EXPECT_EQ(imp.m_Quotes[3].AskQty5, 7);
}

}  // namespace
