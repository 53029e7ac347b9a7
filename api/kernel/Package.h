#pragma once

#include <atomic>

// Shared bytes behind one or more packages; freed when the last one lets go.
class CPackageBuffer {
  public:
    explicit CPackageBuffer(int size);
    CPackageBuffer(const CPackageBuffer&) = delete;
    CPackageBuffer& operator=(const CPackageBuffer&) = delete;

    char* Data() const { return m_pData; }
    int Size() const { return m_nSize; }
    void AddRef() { m_nRefs.fetch_add(1); }
    // Frees the buffer when the count drops to 0.
    void Release();

  private:
    ~CPackageBuffer();

    char* m_pData;
    int m_nSize;
    std::atomic<int> m_nRefs{1};
};

// A window onto a shared buffer. Bytes in front of the window are head room for
// headers a layer puts in front, bytes behind it tail room; layers strip and add
// headers by moving the window, never by copying the payload.
class CPackage {
  public:
    CPackage() = default;
    CPackage(const CPackage&) = delete;
    CPackage& operator=(const CPackage&) = delete;

    // The id of the upper layer the package goes to.
    virtual int GetDemuxId() = 0;
    // Checks the first package in the window: 0 when incomplete, < 0 when invalid,
    // otherwise its length, with the window cut down to it.
    virtual int ParseHeader() = 0;
    // Detaches the buffer.
    virtual ~CPackage();

    // Shares the other package's buffer and copies its window.
    void Attach(CPackage* other);
    // Copies the other package's window without a reference of its own to the buffer: for a
    // window that is let go (Detach) while the other still holds the buffer, such as a layer's
    // view of one package inside the lower layer's. Saves two atomic counts per package.
    void Borrow(CPackage* other);
    // Lets go of the buffer and empties the window.
    void Detach();
    // Moves the start n bytes on; the old start, or none when the window is shorter.
    char* Consume(int n);
    // Moves the start n bytes back into the head room; the new start, or none.
    char* Prepend(int n);
    // Moves the end n bytes on into the tail room; the old end, or none.
    char* Append(int n);
    // Drops one reference; the package destroys itself at 0.
    void Release();

    char* Address() const { return m_pStart; }
    int Length() const { return static_cast<int>(m_pEnd - m_pStart); }
    int HeadRoom() const;
    int TailRoom() const;
    CPackageBuffer* GetBuffer() const { return m_pBuffer; }

  protected:
    // Replaces the buffer with a new one of size bytes (none for 0) and puts an empty
    // window at offset.
    void NewBuffer(int size, int offset);
    // Cuts the window down to its first length bytes.
    void Truncate(int length);
    // Sets the window to [start, start + length) of the buffer.
    void SetWindow(int start, int length);

    CPackageBuffer* m_pBuffer = nullptr;
    char* m_pStart = nullptr;
    char* m_pEnd = nullptr;

  private:
    bool m_bBorrowed = false;  // the window holds no reference of its own
    int m_nRefs = 1;
};
