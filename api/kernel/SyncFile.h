#pragma once
// The flow position of one FTCP flow: the header of the last package handled
// completely, kept in memory and in a small file mapped into memory, so that
// a restart resumes the flow where it stopped.
//
// The file's first 56 bytes are the header record in its memory form,
// little-endian, zero in the alignment gaps; mapped, the file is 1100 bytes.
// Within the process a mapping is shared by name (the file name, after the
// last '\', '/' or '$' of the path): everyone opening that name sees the same
// position at once. Other processes share it through the file. Mappings stay
// for the life of the process.

#include "records/KernelRecords.h"

class CSyncFile {
  public:
    static constexpr int kRecordSize = 56;
    static constexpr int kMappingSize = 1100;

    explicit CSyncFile(const TFTCPHeader& initial = TFTCPHeader()) : m_Header(initial) {}
    CSyncFile(const CSyncFile&) = delete;
    CSyncFile& operator=(const CSyncFile&) = delete;

    // Maps the flow file and keeps its view, which it also returns; null when
    // the file can be neither opened nor created, or not mapped. A missing
    // file is created holding the current record; an existing one is kept.
    char* Open(const char* path);

    // Keeps the header as the position and, with a view, writes it there in
    // one piece. False when there is no view (the position is then only in
    // memory).
    bool Save(const TFTCPHeader& header);

    // Takes the position from the view into the record; nothing without one.
    void ReadView();

    const TFTCPHeader& GetHeader() const { return m_Header; }
    char* GetView() const { return m_pView; }

    // The record's 56-byte file form, and back.
    static void EncodeRecord(const TFTCPHeader& header, unsigned char* out);
    static void DecodeRecord(const unsigned char* in, TFTCPHeader& header);

  private:
    char* m_pView = nullptr;
    TFTCPHeader m_Header;
};
