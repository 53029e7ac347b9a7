#pragma once

#include <vector>

class CFldBase;

// Walks the fields of an FTCP body: fid (32 bits), length (16 bits), both
// big-endian, then that many bytes of record data. The entries are listed once
// when the body is attached; a last field that claims more bytes than remain is
// not listed.
class CExtFTCPFieldIterator {
  public:
    // One field header.
    static constexpr int kFieldHeaderLength = 6;

    CExtFTCPFieldIterator();

    // Lists the fields of the body and leaves the cursor at the end. The body must
    // outlive the iterator's use.
    void Attach(const char* data, int length);
    // Cursor to the first entry.
    void Reset();
    // Cursor to the first entry; false when there is none.
    bool First();
    // The cursor is on an entry.
    bool IsValid() const { return m_nCursor < m_Entries.size(); }
    // To the next entry; false when already at the end.
    bool Next();

    // 0 at the end.
    unsigned int CurrentFid() const;
    // Points into the body; null at the end.
    const char* CurrentData() const;
    // 0 at the end.
    int CurrentLength() const;

    // From the cursor on, decodes the next field with the wrapper's fid into the
    // wrapper and moves past it; false when none is left. A field shorter than the
    // record fills only the members that lie wholly inside it.
    bool GetNextField(CFldBase* field);

    // Reads the field header at offset of a body: false when no complete field
    // starts there; otherwise its fid, its data length and the offset behind it.
    static bool ReadField(const char* data, int length, int offset, unsigned int& fid,
                          int& fieldLength, int& next);

  private:
    struct TEntry {
        int offset;  // of the data within the body
        unsigned int fid;
        int length;
    };

    const char* m_pData = nullptr;
    int m_nLength = 0;
    std::vector<TEntry> m_Entries;
    std::size_t m_nCursor = 0;
};
