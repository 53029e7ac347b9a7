#pragma once

#include <cstdint>

#include "records/KernelRecords.h"
#include "kernel/Package.h"

// Sizes of an FMP frame: a 4-byte header (Type, ExtensionLen, Length, big-endian),
// an optional extension of TLV entries, then the body.
constexpr int FMPHLEN = 4;
constexpr int FMP_MAX_EXTENSION = 127;
constexpr int FMP_MAX_BODY = 4096;
constexpr int FMP_MAX_FRAME = FMPHLEN + FMP_MAX_EXTENSION + FMP_MAX_BODY;  // 4227

// The extension tag of a heartbeat frame.
constexpr unsigned char FMPTAG_Heartbeat = 4;

// One received FMP frame: the decoded header and the first extension entry. Its
// body goes up to the layer registered under id 1, the FTCP layer.
class CFMPPackage : public CPackage {
  public:
    // The longest value an extension can carry behind its tag and length bytes.
    static constexpr int kMaxExtValue = FMP_MAX_EXTENSION - 2;

    int GetDemuxId() override { return 1; }
    // 0 while the first frame of the window is incomplete, -1 when it is invalid,
    // otherwise its length, with the window cut down to exactly that frame.
    int ParseHeader() override;

    // A new buffer of size bytes with an empty window at its end (none for 0).
    void AllocBuffer(int size);

    // ExtensionLen 2 and first tag 4, whatever the Length.
    bool IsHeartbeat() const;

    const TFMPHeader& GetHeader() const { return m_Header; }
    unsigned char GetExtTag() const { return m_ExtTag; }
    unsigned char GetExtLength() const { return m_ExtLength; }
    // The value of tags 1 and 5.
    std::uint32_t GetExtValue() const { return m_ExtValue; }
    // The raw value of tags 2, 3, 4 and 6 (at most kMaxExtValue bytes).
    const unsigned char* GetExtData() const { return m_ExtData; }

    // Frames the window of any package in place: an extension entry (when tag is not
    // 0) and then the header with Type 1 go into its head room. -1, with the package
    // unchanged, when the head room is too small, the body is longer than
    // FMP_MAX_BODY or the value longer than kMaxExtValue.
    static int MakeFrame(CPackage* package, unsigned char tag = 0, const void* value = nullptr,
                         int valueLength = 0);

  private:
    TFMPHeader m_Header;
    unsigned char m_ExtTag = 0;
    unsigned char m_ExtLength = 0;
    std::uint32_t m_ExtValue = 0;
    unsigned char m_ExtData[kMaxExtValue] = {};
};
