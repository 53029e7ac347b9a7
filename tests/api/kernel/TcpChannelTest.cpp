/*
 * Drives CTcpChannel over a real loopback connection: the fixture gives the connecting socket to
 * the channel and keeps the accepted end as a raw descriptor. Tests write to, close or reset the
 * raw end, then check what the channel's Read and Write return: a byte count, 0 when the call
 * would block, -1 on failure. Would-block reads and failed writes also print a line to stdout, so
 * several tests capture it, either to compare the text or to keep it out of the test log.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "LoopbackTestUtil.h"
#include "kernel/RuntimeError.h"
#include "kernel/TcpChannel.h"

namespace {

using kerneltest::Listener;

// A channel on one end of a loopback connection and the raw socket of the other.
class TcpChannelIntegration : public testing::Test {
  protected:
    void SetUp() override {
        const int fd = kerneltest::ConnectRaw(m_listener.Port());
        ASSERT_GE(fd, 0);
        m_peer = m_listener.Accept();
        ASSERT_GE(m_peer, 0);
        m_channel = std::make_unique<CTcpChannel>(fd);
    }
    void TearDown() override {
        if (m_peer >= 0) close(m_peer);
    }

    Listener m_listener;
    // Set back to -1 by a test that closes the peer itself, so TearDown does not close that number
    // a second time.
    int m_peer = -1;
    std::unique_ptr<CTcpChannel> m_channel;
};

TEST_F(TcpChannelIntegration, ReadsWhatThePeerSent) {
    EXPECT_EQ(fcntl(m_channel->GetSocket(), F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    kerneltest::WriteAll(m_peer, "hello");
    char buffer[16];
    int got = 0;
    // Loopback delivery takes a moment, and Read returns 0 until the bytes arrive. Each try has
    // its own capture because gtest allows one stdout capture at a time.
    ASSERT_TRUE(kerneltest::WaitUntil([&] {
        testing::internal::CaptureStdout();
        got = m_channel->Read(sizeof buffer, buffer);
        testing::internal::GetCapturedStdout();
        return got != 0;
    }));
    EXPECT_EQ(std::string(buffer, got), "hello");
    EXPECT_EQ(m_channel->GetRemoteAddress(), "127.0.0.1");
}

TEST_F(TcpChannelIntegration, ReadWithNothingWaitingReportsWouldBlock) {
    char buffer[16];
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_channel->Read(sizeof buffer, buffer), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ReadImp:ERROR_CODE=[" + std::to_string(EAGAIN) + "]\n");
}

TEST_F(TcpChannelIntegration, ReadAfterPeerClosedFails) {
    close(m_peer);
    m_peer = -1;
    char buffer[16];
    int got = 0;
    // An orderly close ends as -1, which keeps it distinct from the 0 of an empty socket.
    ASSERT_TRUE(kerneltest::WaitUntil([&] {
        testing::internal::CaptureStdout();
        got = m_channel->Read(sizeof buffer, buffer);
        testing::internal::GetCapturedStdout();
        return got != 0;
    }));
    EXPECT_EQ(got, -1);
}

TEST_F(TcpChannelIntegration, WriteToAResetPeerFails) {
    // After a plain close the first write could still succeed; a reset makes writes fail once it
    // has arrived.
    kerneltest::CloseWithReset(m_peer);
    m_peer = -1;
    const std::string data(1000, 'x');
    int result = 0;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(kerneltest::WaitUntil([&] {
        result = m_channel->Write(static_cast<int>(data.size()), data.data());
        return result < 0;
    }));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(output.rfind("WriteImp:ERROR_CODE=[", 0), 0u) << output;
}

TEST_F(TcpChannelIntegration, WriteIntoAFullSocketTakesNothing) {
    const std::string data(65536, 'x');
    int result = 1;
    // The peer reads nothing, so the socket buffers fill up. Partial writes keep the loop going;
    // the limit of 10000 rounds, about 655 MB, only stops a runaway.
    for (int i = 0; i < 10000 && result > 0; ++i) {
        result = m_channel->Write(static_cast<int>(data.size()), data.data());
    }
    EXPECT_EQ(result, 0);
}

TEST_F(TcpChannelIntegration, DisconnectClosesOnceAndFailsLaterIO) {
    const int fd = m_channel->GetSocket();
    m_channel->Disconnect();
    EXPECT_FALSE(m_channel->IsConnected());
    EXPECT_EQ(m_channel->GetSocket(), kInvalidSocket);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    // The number may be reused now; a second disconnect must not close it again.
    const int reused = dup(m_peer);
    // dup takes the lowest free number, usually the one just released.
    m_channel->Disconnect();
    EXPECT_NE(fcntl(reused, F_GETFD), -1);
    close(reused);

    char buffer[4];
    EXPECT_EQ(m_channel->Read(sizeof buffer, buffer), -1);
    EXPECT_EQ(m_channel->Write(1, "x"), -1);
}

TEST_F(TcpChannelIntegration, StoppedChannelFailsIOButKeepsItsSocket) {
    const int fd = m_channel->GetSocket();
    m_channel->StopIO();
    char buffer[4];
    EXPECT_EQ(m_channel->Read(sizeof buffer, buffer), -1);
    EXPECT_EQ(m_channel->Write(1, "x"), -1);
    // StopIO leaves the descriptor open; Disconnect is what releases it.
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    m_channel->Disconnect();
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST(TcpChannel, SocketThatCannotBeMadeNonBlockingIsARuntimeError) {
    try {
        CTcpChannel channel(-1);
        ADD_FAILURE() << "no error";
    } catch (const CRuntimeError& e) {
        EXPECT_STREQ(e.GetMsg(), "Can not set FIONBIO\n");
    }
}

}  // namespace
