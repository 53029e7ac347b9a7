#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/FTCPPackage.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "kernel/Reactor.h"
#include "kquotapi/QuotInterface.h"
#include "kquotapi/QuotStreams.h"

namespace {

std::string Text(const char* text) { return text != nullptr ? std::string(text) : "-"; }

std::string Flags(bool first, bool last) {
    return std::string(" first=") + (first ? "1" : "0") + " last=" + (last ? "1" : "0");
}

// Writes one line per call that reaches it.
class CRecordingQuotImp : public CQuotInterface {
  public:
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
    int onRspSubQuot(int id, CKTMBLQuotReq* r, CKTRspMsg* m, bool f, bool l) override {
        return Line("sub " + std::to_string(id) + Rec(r) + Msg(m) + Flags(f, l));
    }
    int onRspUnSubQuot(int id, CKTMBLQuotReq* r, CKTRspMsg* m, bool f, bool l) override {
        return Line("unsub " + std::to_string(id) + Rec(r) + Msg(m) + Flags(f, l));
    }
    int onInvalidPackage(unsigned tid, unsigned short series, unsigned, unsigned short fields,
                         unsigned short, char*) override {
        return Line("invalid tid=" + std::to_string(tid) + " series=" + std::to_string(series) +
                    " fields=" + std::to_string(fields));
    }
    void onConnect() override {}
    void onChannelLost(char*) override {}

    std::vector<std::string> m_Lines;

  private:
    int Line(const std::string& line) {
        m_Lines.push_back(line);
        return 0;
    }
    static std::string Msg(CKTRspMsg* m) { return m ? " msg=" + std::to_string(m->ErrCode) : " nomsg"; }
    static std::string Rec(CKTMBLQuotReq* r) { return r ? " rec=" + Text(r->StartContractID) : " norec"; }
};

enum class Stream { Dialog, Private, Market };

struct DispatchCase {
    const char* name;
    Stream stream;
    unsigned tid;
    char chain;
    bool withMessage;
    int requestRecords;  // CFldMBLQuotReq fields, after the message
    std::vector<std::string> expect;
};

void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }

class QuotDispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(QuotDispatch, CallsOfOnePackage) {
    const DispatchCase& c = GetParam();
    const unsigned short series = c.stream == Stream::Dialog ? 1 : c.stream == Stream::Private ? 3 : 4;
    CFTCPPackage package;
    package.AllocBuffer(4227);
    package.PreparePackage(c.tid, 1, series, c.chain);
    package.GetFTCPHeader().URequestID = 7;
    if (c.withMessage) {
        CFldRspMsg message;
        message.m_Record.ErrCode = 5;
        package.AddField(&message);
    }
    for (int i = 1; i <= c.requestRecords; ++i) {
        CFldMBLQuotReq request;
        std::snprintf(request.m_Record.StartContractID, sizeof request.m_Record.StartContractID,
                      "cu250%d", i);
        package.AddField(&request);
    }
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
    CQuotDialogHandler dialog(&imp, nullptr, &reactor, nullptr);
    CQuotPrivateHandler privateFlow(&imp, nullptr, &reactor, nullptr);
    CQuotMarketHandler market(&imp, nullptr, &reactor, nullptr);
    CStreamHandler* handler = c.stream == Stream::Dialog    ? static_cast<CStreamHandler*>(&dialog)
                              : c.stream == Stream::Private ? static_cast<CStreamHandler*>(&privateFlow)
                                                            : static_cast<CStreamHandler*>(&market);
    EXPECT_EQ(handler->DispatchPackage(&package), 0);
    EXPECT_EQ(imp.m_Lines, c.expect);
}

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

INSTANTIATE_TEST_SUITE_P(, QuotDispatch, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
