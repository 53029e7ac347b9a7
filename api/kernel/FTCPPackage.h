#pragma once

#include "kernel/ExtFTCPFieldIterator.h"
#include "records/KernelRecords.h"
#include "kernel/Package.h"

class CFldBase;
struct TFieldDesc;

// The FTCP header on the wire; bytes 0 to 44 are the header record, byte 45 is
// reserved.
constexpr int FTCPHLEN = 46;
// Head room of a package buffer: the FTCP header and an FMP header with the longest
// extension.
constexpr int FTCP_HEAD_ROOM = 147;
// Limit of a body that AddField keeps to, 64 bytes short of it.
constexpr int FTCP_MAX_CONTENT = 4096;

// Stream ids (SequenceSeries).
constexpr unsigned short SERIES_Dialog = 1;
constexpr unsigned short SERIES_Private = 3;
constexpr unsigned short SERIES_Market = 4;

// One FTCP package: the header record and a body of fields. Stream handlers build
// requests in it and read answers and notices from it.
class CFTCPPackage : public CPackage {
  public:
    // A zeroed header with Version 'F' and Chain 'S', and no buffer.
    CFTCPPackage();
    ~CFTCPPackage() override;

    // The stream handler that receives the package is the one of this series.
    int GetDemuxId() override { return m_FTCPHeader.SequenceSeries; }
    // Checks the window as the complete body of one FMP frame and decodes its
    // header: -1 when it is shorter than a header or its ContentLength does not
    // match (printed), otherwise the window length.
    int ParseHeader() override;

    // A new buffer of size + FTCP_HEAD_ROOM bytes with an empty window at offset
    // FTCP_HEAD_ROOM; size 0 leaves the package without a buffer.
    void AllocBuffer(int size);
    // Clears the header, sets its Tid, SequenceNo, SequenceSeries, Chain, Version
    // 'F', FieldCount 0, and empties the body.
    bool PreparePackage(unsigned int tid, int sequenceNo, unsigned short series, char chain);
    // Appends one field of the wrapper's record: 0, or -1 when the body would pass
    // FTCP_MAX_CONTENT - 64 bytes or the buffer has no room (the body is unchanged).
    int AddField(const CFldBase* field);
    // The same for a record of the descriptor's class, encoded from where it is.
    int AddField(const TFieldDesc* desc, const void* record);
    // Sets ContentLength to the body length and puts the encoded header in front of
    // the body, ready for CFMPPackage::MakeFrame. -1 when the head room is too small
    // or the package would not fit into one frame.
    int EncodeHeader();

    // The package's field iterator, attached to the current window (the body once
    // the header has been stripped); the cursor is at the end until Reset.
    CExtFTCPFieldIterator* GetFieldIterator();
    // Decodes the first field of the body with the wrapper's fid into the wrapper;
    // false, with the wrapper untouched, when the body has none. fieldLength,
    // when given, receives the field's data length: members that lie past it
    // keep the wrapper's values.
    bool GetSingleField(CFldBase* field, int* fieldLength = nullptr);
    // Decodes the first field of the body with the kind's fid into `record`, a
    // record of that kind (desc->m_nRecordSize bytes) that then reads as a new one's
    // would after GetSingleField (members past the field's data zero), whatever its
    // bytes were before; false, with the bytes untouched, when the body has none.
    bool GetSingleFieldAsNew(const TFieldDesc* desc, void* record);

    TFTCPHeader& GetFTCPHeader() { return m_FTCPHeader; }
    const TFTCPHeader& GetFTCPHeader() const { return m_FTCPHeader; }

    // The package log: the whole package, and the members of one field.
    void DumpToLog();
    void DumpField(const char* data, const TFieldDesc* desc);

  private:
    // The data of the body's first field with that fid, null when it has none.
    const char* FindField(unsigned int fid, int& fieldLength);

    TFTCPHeader m_FTCPHeader;
    // Serves GetFieldIterator.
    CExtFTCPFieldIterator m_FieldIterator;
    // Serves the package log, so a dump never moves a handler's cursor.
    CExtFTCPFieldIterator m_LogFieldIterator;
};
