// The read buffer and the receive pass of a connection stack, fed from a byte string
// through a channel without a socket. Input: one byte of set-up (stream or datagram,
// read buffer size), then reads, each a length byte and that many bytes.
//
// Above the channel layer sits a frame layer with a 2-byte big-endian length prefix
// (0xFFFF marks a bad header), and above that a sink that refuses frames whose first
// byte is odd. Every frame handed up must be exactly one cut from the bytes read, in
// order, and none may be lost: the frames are worked out again from the input and
// compared.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzChannel.h"
#include "kernel/ChannelProtocol.h"
#include "kernel/EventHandler.h"
#include "kernel/Package.h"
#include "kernel/Protocol.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kBadLength = 0xFFFF;

class FramePackage : public CPackage {
  public:
    int GetDemuxId() override { return 1; }
    int ParseHeader() override {
        if (Length() < 2) return 0;
        const auto* p = reinterpret_cast<const std::uint8_t*>(Address());
        const int length = p[0] << 8 | p[1];
        if (length == kBadLength) return -1;
        if (Length() < length + 2) return 0;
        Truncate(length + 2);
        return length + 2;
    }
};

class FrameLayer : public CProtocol {
  public:
    explicit FrameLayer(CProtocol* lower) : CProtocol(nullptr, lower, 0, 0, new FramePackage) {}
    int OnBadPackage(CPackage*) override {
        m_bad = true;
        return 0;
    }
    bool AcceptPackage(CPackage* package) override { return package->Consume(2) != nullptr; }
    bool m_bad = false;
};

class Sink : public CProtocol {
  public:
    Sink(CProtocol* lower, std::vector<Bytes>& frames)
        : CProtocol(nullptr, lower, 1, 0, nullptr), m_frames(frames) {}
    int Receive(CPackage* package) override {
        const char* start = package->Address();
        const int length = package->Length();
        CPackageBuffer* buffer = package->GetBuffer();
        if (length < 0 || (length > 0 && (buffer == nullptr || start < buffer->Data() ||
                                          start + length > buffer->Data() + buffer->Size()))) {
            std::abort();
        }
        m_frames.emplace_back(start, start + length);
        return length > 0 && (start[0] & 1) ? -1 : 0;
    }

  private:
    std::vector<Bytes>& m_frames;
};

// Cuts frames out of bytes as the stack must: up to a bad header, an incomplete
// frame, or (on a stream) one that can never fit the read buffer.
void CutFrames(const Bytes& bytes, std::size_t limit, std::vector<Bytes>& frames) {
    std::size_t at = 0;
    while (bytes.size() - at >= 2) {
        const std::size_t length = bytes[at] << 8 | bytes[at + 1];
        if (length == kBadLength || length + 2 > limit || bytes.size() - at < length + 2) return;
        frames.emplace_back(bytes.begin() + at + 2, bytes.begin() + at + 2 + length);
        at += length + 2;
    }
}

// The frames the input must yield, read by read as the channel hands them out.
std::vector<Bytes> ExpectedFrames(bool datagram, int bufferSize, const std::uint8_t* data,
                                  std::size_t size) {
    std::vector<Bytes> frames;
    if (!datagram) {
        CutFrames(fuzz::StreamOf(data, size), static_cast<std::size_t>(bufferSize), frames);
        return frames;
    }
    fuzz::ForEachRead(data, size, [&](const std::uint8_t* bytes, std::size_t n) {
        const Bytes one(bytes, bytes + std::min<std::size_t>(n, bufferSize));
        CutFrames(one, one.size(), frames);
    });
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool datagram = data[0] & 0x80;
    const int bufferSize = 1 + (data[0] & 0x7F) * 4;
    ++data;
    --size;

    std::vector<Bytes> frames;
    fuzz::CFuzzChannel channel(datagram, data, size);
    auto* bottom = new CChannelProtocol(nullptr, &channel, bufferSize);
    auto* frameLayer = new FrameLayer(bottom);
    new Sink(frameLayer, frames);
    // Until the peer closes, the buffer is stuck behind a frame too long for it, or a
    // bad header ends the stream.
    while (!channel.Ended() && channel.Stalls() <= 1 && (datagram || !frameLayer->m_bad)) {
        bottom->HandleRead();
    }
    delete bottom;  // takes the layers above with it

    if (frames != ExpectedFrames(datagram, bufferSize, data, size)) std::abort();
    return 0;
}
