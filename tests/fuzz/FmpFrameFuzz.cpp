// The FMP frame parser with its extension, on one window holding any bytes. The
// verdict and every decoded value are worked out again from the bytes and must
// agree; a valid frame framed again by MakeFrame must parse back to the same body
// and extension.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzUtil.h"
#include "kernel/FMPPackage.h"

namespace {

struct TExpected {
    int result = 0;
    unsigned type = 0, extensionLength = 0, length = 0;
    unsigned tag = 0, tagLength = 0;
    std::uint32_t value = 0;     // tags 1 and 5
    std::vector<std::uint8_t> data;  // tags 2, 3, 4 and 6
};

// The frame rules, read straight off the bytes.
TExpected Expect(const std::uint8_t* d, std::size_t n) {
    TExpected e;
    if (n < FMPHLEN) return e;
    e.type = d[0];
    e.extensionLength = d[1];
    e.length = fuzz::Be16(d + 2);
    if (e.length > FMP_MAX_BODY || e.extensionLength == 1 || e.extensionLength > FMP_MAX_EXTENSION) {
        e.result = -1;
        return e;
    }
    const std::size_t frame = FMPHLEN + e.extensionLength + e.length;
    if (n < frame) return e;
    if (e.extensionLength >= 2) {
        e.tag = d[4];
        e.tagLength = d[5];
        if (e.tagLength != 0 && e.tag >= 1 && e.tag <= 6) {
            if (e.tag == 1 || e.tag == 5) {
                if (e.tagLength != 4 || e.extensionLength < 6) {
                    e.result = -1;
                    return e;
                }
                e.value = fuzz::Be32(d + 6);
            } else {
                const unsigned count = std::min(e.tagLength, e.extensionLength - 2);
                e.data.assign(d + 6, d + 6 + count);
            }
        }
    }
    e.result = static_cast<int>(frame);
    return e;
}

// A package whose window is exactly a heap copy of the bytes, so any read past
// them is caught.
class BytesPackage : public CFMPPackage {
  public:
    BytesPackage(const std::uint8_t* d, std::size_t n, int headRoom = 0) {
        NewBuffer(static_cast<int>(n) + headRoom, headRoom);
        if (n > 0) std::memcpy(Append(static_cast<int>(n)), d, n);
    }
};

void Check(CFMPPackage& package, const std::uint8_t* d, std::size_t n) {
    const TExpected e = Expect(d, n);
    const int result = package.ParseHeader();
    if (result != e.result) std::abort();
    if (result <= 0) return;
    const TFMPHeader& h = package.GetHeader();
    if (package.Length() != result || package.Address() == nullptr ||
        std::memcmp(package.Address(), d, static_cast<std::size_t>(result)) != 0)
        std::abort();
    if (h.Type != e.type || h.ExtensionLen != e.extensionLength || h.Length != e.length)
        std::abort();
    if (package.GetExtTag() != e.tag || package.GetExtLength() != e.tagLength) std::abort();
    if ((e.tag == 1 || e.tag == 5) && e.tagLength != 0 && package.GetExtValue() != e.value)
        std::abort();
    if (!e.data.empty() && std::memcmp(package.GetExtData(), e.data.data(), e.data.size()) != 0)
        std::abort();
    if (package.IsHeartbeat() != (e.extensionLength == 2 && e.tag == FMPTAG_Heartbeat))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2 * FMP_MAX_FRAME) return 0;
    BytesPackage package(data, size);
    Check(package, data, size);
    if (package.Length() <= 0 || package.Length() != Expect(data, size).result) return 0;

    // Frame the body again with the same tag and the whole extension behind it as
    // the value, and read it back.
    const unsigned extensionLength = data[1];
    const std::uint8_t* body = data + FMPHLEN + extensionLength;
    const std::size_t bodyLength = fuzz::Be16(data + 2);
    const unsigned char tag = extensionLength >= 2 ? data[4] : 0;
    const int valueLength = extensionLength >= 2 ? static_cast<int>(extensionLength) - 2 : 0;
    BytesPackage again(body, bodyLength, FMPHLEN + FMP_MAX_EXTENSION);
    if (CFMPPackage::MakeFrame(&again, tag, data + 6, valueLength) != 0) std::abort();
    std::vector<std::uint8_t> made(again.Address(), again.Address() + again.Length());
    const std::size_t madeExtension = tag != 0 ? 2 + valueLength : 0;
    if (made.size() != FMPHLEN + madeExtension + bodyLength || made[0] != 1 ||
        made[1] != madeExtension || fuzz::Be16(made.data() + 2) != bodyLength ||
        (bodyLength > 0 && std::memcmp(made.data() + FMPHLEN + madeExtension, body, bodyLength) != 0))
        std::abort();
    BytesPackage reread(made.data(), made.size());
    Check(reread, made.data(), made.size());
    return 0;
}
