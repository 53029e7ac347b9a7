/*
 * Builds and reads a package around a single window. For sending, PreparePackage empties the
 * window behind the head room, AddField appends to it and EncodeHeader finally puts the header in
 * front. For receiving, ParseHeader checks the window with its header still there; the field
 * lookups expect that header to be consumed already, since they start at the window's first byte.
 */
#include "kernel/FTCPPackage.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "records/ByteOrder.h"
#include "kernel/FMPPackage.h"
#include "records/FieldDesc.h"
#include "records/FldBase.h"

namespace {

// Room AddField keeps free below FTCP_MAX_CONTENT.
constexpr int kContentReserve = 64;

void ResetHeader(TFTCPHeader& header) {
    header = TFTCPHeader();
    header.Version = 'F';
    header.Chain = 'S';
}

}  // namespace

CFTCPPackage::CFTCPPackage() { ResetHeader(m_FTCPHeader); }

CFTCPPackage::~CFTCPPackage() = default;

int CFTCPPackage::ParseHeader() {
    const int length = Length();
    if (length < FTCPHLEN) return -1;
    // The record covers only 45 of the 46 header bytes; the last one is not decoded.
    TFieldDesc::StreamToStruct(&TFTCPHeader::m_Desc, &m_FTCPHeader, Address(), FTCPHLEN - 1);
    // The match must be exact: a window of 146 bytes needs ContentLength 100, and trailing bytes
    // fail just as missing ones do.
    if (length - FTCPHLEN != m_FTCPHeader.ContentLength) {
        std::printf("Length()-FTCPHLEN=%d != m_FTCPHeader.ContentLength=%d\n", length - FTCPHLEN,
                    static_cast<int>(m_FTCPHeader.ContentLength));
        std::fflush(stdout);
        return -1;
    }
    return length;
}

void CFTCPPackage::AllocBuffer(int size) {
    if (size <= 0) {
        NewBuffer(0, 0);
        return;
    }
    NewBuffer(size + FTCP_HEAD_ROOM, FTCP_HEAD_ROOM);
}

bool CFTCPPackage::PreparePackage(unsigned int tid, int sequenceNo, unsigned short series,
                                  char chain) {
    ResetHeader(m_FTCPHeader);
    m_FTCPHeader.Tid = tid;
    m_FTCPHeader.SequenceNo = sequenceNo;
    m_FTCPHeader.SequenceSeries = series;
    m_FTCPHeader.Chain = chain;
    // Moving the window back to this offset drops the old body and any header put before it, which
    // lets one buffer serve many packages.
    SetWindow(FTCP_HEAD_ROOM, 0);
    return true;
}

int CFTCPPackage::AddField(const CFldBase* field) {
    if (field == nullptr) return -1;
    return AddField(field->GetFieldDesc(), field->GetRecord());
}

int CFTCPPackage::AddField(const TFieldDesc* desc, const void* record) {
    if (desc == nullptr || record == nullptr) return -1;
    const int dataLength = desc->m_nStreamSize;
    // The field's own header is not in this sum; the reserve leaves space for it. A body of 4000
    // bytes accepts 32 data bytes (exactly 4096) and refuses 33.
    if (Length() + dataLength + kContentReserve > FTCP_MAX_CONTENT) return -1;
    char* p = Append(CExtFTCPFieldIterator::kFieldHeaderLength + dataLength);
    if (p == nullptr) return -1;
    // The fid and the length go out byte-swapped, and through memcpy because p may be unaligned.
    const std::uint32_t fid = SwapBytes32(desc->m_nFid);
    const std::uint16_t length = SwapBytes16(static_cast<std::uint16_t>(dataLength));
    std::memcpy(p, &fid, sizeof fid);
    std::memcpy(p + 4, &length, sizeof length);
    TFieldDesc::StructToStream(desc, record, p + CExtFTCPFieldIterator::kFieldHeaderLength);
    // Counted only once the field is in the body, so a refused field leaves the count right.
    ++m_FTCPHeader.FieldCount;
    return 0;
}

int CFTCPPackage::EncodeHeader() {
    const int bodyLength = Length();
    // Leaves room for this header within the FMP body: at most 4096 - 46 = 4050 bytes.
    if (bodyLength > FMP_MAX_BODY - FTCPHLEN) return -1;
    if (HeadRoom() < FTCPHLEN) return -1;
    // Uses the length taken before Prepend, which adds the header to the window.
    m_FTCPHeader.ContentLength = static_cast<unsigned short>(bodyLength);
    char* header = Prepend(FTCPHLEN);
    TFieldDesc::StructToStream(&TFTCPHeader::m_Desc, &m_FTCPHeader, header);
    // The record does not cover this byte, so it is cleared by hand.
    header[FTCPHLEN - 1] = 0;
    return 0;
}

CExtFTCPFieldIterator* CFTCPPackage::GetFieldIterator() {
    m_FieldIterator.Attach(Address(), Length());
    return &m_FieldIterator;
}

// Walks the fields from the start without touching either iterator's cursor. The result points
// into the window, so it is good only while the buffer is. A field that ReadField rejects ends the
// search like the end of the body.
const char* CFTCPPackage::FindField(unsigned int wanted, int& fieldLength) {
    const char* body = Address();
    const int length = Length();
    int offset = 0;
    unsigned int fid;
    int next;
    while (offset < length &&
           CExtFTCPFieldIterator::ReadField(body, length, offset, fid, fieldLength, next)) {
        if (fid == wanted) return body + offset + CExtFTCPFieldIterator::kFieldHeaderLength;
        offset = next;
    }
    return nullptr;
}

bool CFTCPPackage::GetSingleField(CFldBase* field, int* fieldLengthOut) {
    if (field == nullptr || field->GetFieldDesc() == nullptr) return false;
    int fieldLength;
    const char* data = FindField(static_cast<unsigned int>(field->GetFid()), fieldLength);
    if (data == nullptr) return false;
    TFieldDesc::StreamToStruct(field->GetFieldDesc(), field->GetRecord(), data, fieldLength);
    if (fieldLengthOut != nullptr) *fieldLengthOut = fieldLength;
    return true;
}

bool CFTCPPackage::GetSingleFieldAsNew(const TFieldDesc* desc, void* record) {
    if (desc == nullptr || record == nullptr) return false;
    int fieldLength;
    const char* data = FindField(desc->m_nFid, fieldLength);
    if (data == nullptr) return false;
    TFieldDesc::StreamToNewStruct(desc, record, data, fieldLength);
    return true;
}
