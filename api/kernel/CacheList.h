#pragma once

// A byte queue in fixed-size blocks. Emptied blocks wait in a free list for reuse
// until the list is destroyed; there is no upper bound.
class CCacheList {
  public:
    explicit CCacheList(int blockSize);
    CCacheList(const CCacheList&) = delete;
    CCacheList& operator=(const CCacheList&) = delete;
    ~CCacheList();

    // Stores n bytes at the back. A piece that fits a block stays in one block; a
    // longer one is spread over several, so nothing is ever dropped.
    void Append(const char* data, int n);
    // The first held bytes, at most max and never more than one block holds.
    const char* Peek(int max, int& count) const;
    // Drops up to n bytes from the front, never more than the head block holds.
    void Consume(int n);

    bool IsEmpty() const { return m_nSize == 0; }
    int GetSize() const { return m_nSize; }

  private:
    struct TBlock {
        char* data;
        int held;
        int start;
        TBlock* next;
    };

    void AppendPiece(const char* data, int n);
    TBlock* TakeBlock();

    int m_nBlockSize;
    TBlock* m_pHead;
    TBlock* m_pTail;
    TBlock* m_pFree = nullptr;
    int m_nSize = 0;
};
