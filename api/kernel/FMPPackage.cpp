/*
 * Decodes the frame at the front of a receive window and, in the other direction, wraps an
 * outgoing body where it lies. Parsing tests the header's limits, waits until the whole frame has
 * arrived, stores the first extension entry and narrows the window to that frame. Framing works
 * backwards through the head room, extension first and header last, so the bytes end up in wire
 * order.
 */
#include "kernel/FMPPackage.h"

#include <cstring>

#include "records/ByteOrder.h"
#include "records/FieldDesc.h"

int CFMPPackage::ParseHeader() {
    const int available = Length();
    if (available < FMPHLEN) return 0;
    TFieldDesc::StreamToStruct(&TFMPHeader::m_Desc, &m_Header, Address(), FMPHLEN);
    const int extensionLength = m_Header.ExtensionLen;
    // The limits come before the completeness check, so an oversized Length fails at once instead
    // of waiting for bytes.
    if (m_Header.Length > FMP_MAX_BODY) return -1;
    // One byte cannot hold both a tag and a length.
    if (extensionLength == 1 || extensionLength > FMP_MAX_EXTENSION) return -1;
    // With ExtensionLen 6 and Length 100 the frame is 110 bytes; 109 available still returns 0.
    const int frameLength = FMPHLEN + extensionLength + m_Header.Length;
    if (available < frameLength) return 0;

    if (extensionLength == 0) {
        m_ExtTag = 0;
        m_ExtLength = 0;
    } else {
        const auto* extension = reinterpret_cast<const unsigned char*>(Address()) + FMPHLEN;
        m_ExtTag = extension[0];
        m_ExtLength = extension[1];
        if (m_ExtLength != 0 && m_ExtTag >= 1 && m_ExtTag <= 6) {
            if (m_ExtTag == 1 || m_ExtTag == 5) {
                // A 32-bit value must lie inside the extension, or the frame would
                // make us read what belongs to the body or to no frame at all.
                if (m_ExtLength != 4 || extensionLength < 2 + 4) return -1;
                std::uint32_t value;
                std::memcpy(&value, extension + 2, sizeof value);
                m_ExtValue = SwapBytes32(value);
            } else {
                int count = m_ExtLength;
                // An entry may declare more than the extension holds: in a 10-byte extension a
                // length of 20 copies 8 bytes. The maximum, 127 - 2 = 125, just fills m_ExtData.
                if (count > extensionLength - 2) count = extensionLength - 2;
                std::memcpy(m_ExtData, extension + 2, static_cast<std::size_t>(count));
            }
        }
    }
    Truncate(frameLength);
    return frameLength;
}

void CFMPPackage::AllocBuffer(int size) { NewBuffer(size, size); }

bool CFMPPackage::IsHeartbeat() const {
    return m_Header.ExtensionLen == 2 && m_ExtTag == FMPTAG_Heartbeat;
}

int CFMPPackage::MakeFrame(CPackage* package, unsigned char tag, const void* value,
                           int valueLength) {
    const int bodyLength = package->Length();
    if (bodyLength > FMP_MAX_BODY) return -1;
    // Without a tag there is no entry, so a stray length must not fail the range check.
    if (tag == 0) valueLength = 0;
    if (valueLength < 0 || valueLength > kMaxExtValue) return -1;
    const int extensionLength = tag != 0 ? 2 + valueLength : 0;
    // This has to stay ahead of the first Prepend, which already changes the package.
    if (package->HeadRoom() < FMPHLEN + extensionLength) return -1;

    if (extensionLength > 0) {
        auto* entry = reinterpret_cast<unsigned char*>(package->Prepend(extensionLength));
        entry[0] = tag;
        entry[1] = static_cast<unsigned char>(valueLength);
        if (valueLength > 0) std::memcpy(entry + 2, value, static_cast<std::size_t>(valueLength));
    }
    TFMPHeader header;
    header.Type = 1;
    header.ExtensionLen = static_cast<unsigned char>(extensionLength);
    header.Length = static_cast<unsigned short>(bodyLength);
    TFieldDesc::StructToStream(&TFMPHeader::m_Desc, &header, package->Prepend(FMPHLEN));
    return 0;
}
