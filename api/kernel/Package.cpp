/*
 * Keeps a window of bytes on a reference-counted buffer and moves its two ends instead of copying.
 * NewBuffer, Attach and Borrow let go of the old buffer through Detach before they take another.
 * Consume, Prepend and Append then shift one end, and return null without moving it when the room
 * is short.
 */
#include "kernel/Package.h"

CPackageBuffer::CPackageBuffer(int size) : m_pData(new char[size > 0 ? size : 1]), m_nSize(size) {}

CPackageBuffer::~CPackageBuffer() { delete[] m_pData; }

void CPackageBuffer::Release() {
    // fetch_sub returns the count before the drop, so 1 means this was the last reference.
    if (m_nRefs.fetch_sub(1) == 1) delete this;
}

CPackage::~CPackage() { Detach(); }

void CPackage::Attach(CPackage* other) {
    // Going on would detach the very window that is to be copied.
    if (other == this) return;
    Detach();
    m_pBuffer = other->m_pBuffer;
    if (m_pBuffer != nullptr) m_pBuffer->AddRef();
    m_pStart = other->m_pStart;
    m_pEnd = other->m_pEnd;
}

void CPackage::Borrow(CPackage* other) {
    if (other == this) return;
    Detach();
    m_pBuffer = other->m_pBuffer;
    // Detach reads this flag and skips the Release, since no reference was added here.
    m_bBorrowed = m_pBuffer != nullptr;
    m_pStart = other->m_pStart;
    m_pEnd = other->m_pEnd;
}

void CPackage::Detach() {
    if (m_pBuffer != nullptr && !m_bBorrowed) m_pBuffer->Release();
    m_bBorrowed = false;
    m_pBuffer = nullptr;
    m_pStart = nullptr;
    m_pEnd = nullptr;
}

char* CPackage::Consume(int n) {
    if (n < 0 || Length() < n) return nullptr;
    char* old = m_pStart;
    m_pStart += n;
    return old;
}

char* CPackage::Prepend(int n) {
    if (n <= 0 || HeadRoom() < n) return nullptr;
    m_pStart -= n;
    return m_pStart;
}

char* CPackage::Append(int n) {
    if (n <= 0 || TailRoom() < n) return nullptr;
    char* old = m_pEnd;
    m_pEnd += n;
    return old;
}

void CPackage::Release() {
    if (--m_nRefs == 0) delete this;
}

int CPackage::HeadRoom() const {
    return m_pBuffer == nullptr ? 0 : static_cast<int>(m_pStart - m_pBuffer->Data());
}

int CPackage::TailRoom() const {
    return m_pBuffer == nullptr ? 0 : static_cast<int>(m_pBuffer->Data() + m_pBuffer->Size() - m_pEnd);
}

void CPackage::NewBuffer(int size, int offset) {
    Detach();
    if (size <= 0) return;
    m_pBuffer = new CPackageBuffer(size);
    if (offset < 0) offset = 0;
    if (offset > size) offset = size;
    // With size 100 and offset 40 the head room is 40, the tail room 60 and the length 0.
    m_pStart = m_pEnd = m_pBuffer->Data() + offset;
}

void CPackage::Truncate(int length) {
    if (length >= 0 && length < Length()) m_pEnd = m_pStart + length;
}

void CPackage::SetWindow(int start, int length) {
    if (m_pBuffer == nullptr || start < 0 || length < 0 || start + length > m_pBuffer->Size()) return;
    m_pStart = m_pBuffer->Data() + start;
    m_pEnd = m_pStart + length;
}
