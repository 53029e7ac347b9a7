// The package handler on a real loopback connection: which packages move the
// flow position in the flow file, and the position surviving its handler.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "KernelTestFiles.h"
#include "LoopbackTestUtil.h"
#include "kernel/FMPPackage.h"
#include "kernel/FTCPControl.h"
#include "kernel/FTCPPackageHandler.h"
#include "kernel/FTCPProtocol.h"
#include "records/FieldCatalogue.h"
#include "kernel/Reactor.h"
#include "kernel/RuntimeError.h"
#include "kernel/TcpChannel.h"

namespace {

using kerneltest::ReadWholeFile;
using kerneltest::TempFolder;

constexpr unsigned int kRefusedTid = 0x7771;
constexpr unsigned short kMarkerSeries = 7;

// Counts what it handles and refuses kRefusedTid.
class CountingHandler : public CFTCPPackageHandler {
  public:
    using CFTCPPackageHandler::CFTCPPackageHandler;
    int HandlePackage(CFTCPPackage* package) override {
        ++m_handled;
        return package->GetFTCPHeader().Tid == kRefusedTid ? -1 : 0;
    }
    std::atomic<int> m_handled{0};
};

// One FMP frame holding one FTCP package with a field.
std::string Frame(unsigned int tid, unsigned short series, char chain, int sequenceNo) {
    CFTCPPackage package;
    package.AllocBuffer(4227);
    package.PreparePackage(tid, sequenceNo, series, chain);
    CFldRspMsg field;
    field.m_Record.ErrCode = sequenceNo;
    EXPECT_EQ(package.AddField(&field), 0);
    EXPECT_EQ(package.EncodeHeader(), 0);
    EXPECT_EQ(CFMPPackage::MakeFrame(&package), 0);
    return std::string(package.Address(), static_cast<size_t>(package.Length()));
}

// The running test's name, fit for a file name.
std::string TestFileName() {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

int LittleEndianAt(const std::string& bytes, size_t offset, size_t width) {
    unsigned int v = 0;
    for (size_t i = 0; i < width; ++i)
        v |= static_cast<unsigned int>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return static_cast<int>(v);
}

// A private-flow handler with its flow file and a dialog handler, on the
// client end of a loopback connection driven by a reactor thread; the peer is
// a raw socket. Packages of a series of their own mark how far the reactor
// got: they are handled after everything sent before them.
class FTCPPackageHandlerIntegration : public testing::Test {
  protected:
    void SetUp() override {
        const int client = kerneltest::ConnectRaw(m_listener.Port());
        ASSERT_GE(client, 0);
        m_peer = m_listener.Accept();
        ASSERT_GE(m_peer, 0);
        m_control = new CFTCPControl(&m_reactor, new CTcpChannel(client));
        m_flow = new CountingHandler(&m_reactor, m_control->GetFTCPProtocol(), SERIES_Private);
        m_dialog = new CountingHandler(&m_reactor, m_control->GetFTCPProtocol(), SERIES_Dialog);
        m_marker = new CountingHandler(&m_reactor, m_control->GetFTCPProtocol(), kMarkerSeries);
        m_flow->OpenSyncFile(m_path.c_str());
        m_reactor.RegisterIO(m_control);
        ASSERT_TRUE(m_reactor.Create());
    }

    void TearDown() override {
        m_reactor.Stop();
        m_reactor.Join();
        delete m_control;  // with its stack and handlers
        if (m_peer >= 0) close(m_peer);
    }

    // Sends the frames and a marker, and waits for the marker.
    void SendAndWait(const std::string& frames) {
        const int marks = m_marker->m_handled + 1;
        kerneltest::WriteAll(m_peer, frames + Frame(0x11, kMarkerSeries, 'S', 1));
        ASSERT_TRUE(kerneltest::WaitUntil([&] { return m_marker->m_handled == marks; }));
    }

    TempFolder m_dir;
    // Mappings are shared by file name for the life of the process: a name of
    // the test's own.
    std::string m_path = m_dir.File("TRADE_PRIVATE" + TestFileName() + ".dat");
    kerneltest::Listener m_listener;
    CReactor m_reactor;
    int m_peer = -1;
    CFTCPControl* m_control = nullptr;
    CountingHandler* m_flow = nullptr;
    CountingHandler* m_dialog = nullptr;
    CountingHandler* m_marker = nullptr;
};

struct TFlowCase {
    const char* name;
    char chain;
    int sequenceNo;
    unsigned int tid;
    int expectedPosition;  // after a first 'S' package with SequenceNo 17
};

void PrintTo(const TFlowCase& c, std::ostream* os) { *os << c.name; }

class FlowPositionIntegration : public FTCPPackageHandlerIntegration,
                                public testing::WithParamInterface<TFlowCase> {};

TEST_P(FlowPositionIntegration, OnlyHandledSingleOrLastNumberedPackagesMoveIt) {
    const TFlowCase& c = GetParam();
    const std::string fresh = ReadWholeFile(m_path);
    ASSERT_EQ(fresh.size(), 1100u);
    EXPECT_EQ(LittleEndianAt(fresh, 14, 2), SERIES_Private);
    EXPECT_EQ(LittleEndianAt(fresh, 16, 4), 0);

    SendAndWait(Frame(0x63, SERIES_Private, 'S', 17));
    std::string file = ReadWholeFile(m_path);
    ASSERT_EQ(file.size(), 1100u);
    EXPECT_EQ(file[12], 'S');
    EXPECT_EQ(LittleEndianAt(file, 14, 2), SERIES_Private);
    EXPECT_EQ(LittleEndianAt(file, 16, 4), 17);
    EXPECT_EQ(LittleEndianAt(file, 8, 4), 0x63);

    SendAndWait(Frame(c.tid, SERIES_Private, c.chain, c.sequenceNo));
    EXPECT_EQ(m_flow->m_handled, 2);
    file = ReadWholeFile(m_path);
    ASSERT_EQ(file.size(), 1100u);
    EXPECT_EQ(LittleEndianAt(file, 16, 4), c.expectedPosition);
    EXPECT_EQ(m_flow->GetSyncFile()->GetHeader().SequenceNo, c.expectedPosition);
    EXPECT_EQ(file.substr(56), std::string(1100 - 56, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Packages, FlowPositionIntegration,
                         testing::Values(TFlowCase{"Single", 'S', 18, 0x63, 18},
                                         TFlowCase{"Last", 'L', 19, 0x63, 19},
                                         TFlowCase{"First", 'F', 18, 0x63, 17},
                                         TFlowCase{"SequenceNoZero", 'S', 0, 0x63, 17},
                                         TFlowCase{"NegativeSequenceNo", 'L', -3, 0x63, -3},
                                         TFlowCase{"Refused", 'S', 18, kRefusedTid, 17}),
                         [](const testing::TestParamInfo<TFlowCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FTCPPackageHandlerIntegration, TheDialogStreamKeepsNoPosition) {
    SendAndWait(Frame(0x12, SERIES_Dialog, 'S', 5));
    EXPECT_EQ(m_dialog->m_handled, 1);
    EXPECT_EQ(m_dialog->GetSyncFile(), nullptr);
    EXPECT_EQ(LittleEndianAt(ReadWholeFile(m_path), 16, 4), 0);
}

// A package received and handled, the handler destroyed with its layer, a new
// one made: it reads the position back, from the mapping and from the file.
TEST(FTCPPackageHandler, PositionSurvivesItsHandler) {
    TempFolder dir;
    const std::string path = dir.File("TRADE_MARKETsurvives.dat");
    CReactor reactor;
    {
        auto* ftcp = new CFTCPProtocol(&reactor, nullptr);
        auto* handler = new CountingHandler(&reactor, ftcp, SERIES_Market);
        handler->OpenSyncFile(path.c_str());
        CFTCPPackage received;
        received.AllocBuffer(4227);
        received.PreparePackage(0x243, 4242, SERIES_Market, 'S');
        ASSERT_EQ(received.EncodeHeader(), 0);
        ASSERT_GT(received.ParseHeader(), 0);
        received.Consume(FTCPHLEN);
        EXPECT_EQ(handler->Receive(&received), 0);
        delete ftcp;  // takes the handler with it
    }
    auto* ftcp = new CFTCPProtocol(&reactor, nullptr);
    auto* handler = new CountingHandler(&reactor, ftcp, SERIES_Market);
    handler->OpenSyncFile(path.c_str());
    EXPECT_EQ(handler->GetSyncFile()->GetHeader().SequenceNo, 4242);
    EXPECT_EQ(handler->GetSyncFile()->GetHeader().Tid, 0x243u);
    EXPECT_EQ(LittleEndianAt(ReadWholeFile(path), 16, 4), 4242);
    delete ftcp;
}

TEST(FTCPPackageHandler, AFlowFileThatCannotBeMappedRaisesAndKeepsThePositionInMemory) {
    TempFolder dir;
    CReactor reactor;
    auto* ftcp = new CFTCPProtocol(&reactor, nullptr);
    auto* handler = new CountingHandler(&reactor, ftcp, SERIES_Private);
    try {
        handler->OpenSyncFile(dir.File("missing/TRADE_PRIVATEx.dat").c_str());
        ADD_FAILURE() << "no error raised";
    } catch (const CRuntimeError& e) {
        EXPECT_STREQ(e.GetMsg(), "Can't open sync file");
    }
    ASSERT_NE(handler->GetSyncFile(), nullptr);
    EXPECT_EQ(handler->GetSyncFile()->GetHeader().SequenceSeries, SERIES_Private);
    EXPECT_EQ(handler->GetSyncFile()->GetHeader().Chain, 'S');
    EXPECT_EQ(handler->GetSyncFile()->GetHeader().SequenceNo, 0);
    delete ftcp;
}

TEST(FTCPPackageHandler, PreparedPackagesCarryTheHandlersSeries) {
    CReactor reactor;
    auto* ftcp = new CFTCPProtocol(&reactor, nullptr);
    auto* handler = new CountingHandler(&reactor, ftcp, SERIES_Market);
    handler->PreparePackage(0x51, 9, 'S')->GetFTCPHeader().URequestID = 3;
    CFTCPPackage* package = handler->PreparePackage(0x301, 0, 'F');
    EXPECT_EQ(package->GetFTCPHeader().Tid, 0x301u);
    EXPECT_EQ(package->GetFTCPHeader().SequenceSeries, SERIES_Market);
    EXPECT_EQ(package->GetFTCPHeader().Chain, 'F');
    EXPECT_EQ(package->GetFTCPHeader().URequestID, 0);
    CFldMBLQuotReq request;
    EXPECT_EQ(package->AddField(&request), 0);
    delete ftcp;
}

}  // namespace
