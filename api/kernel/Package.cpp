#include "kernel/Package.h"

CPackageBuffer::CPackageBuffer(int size) : m_data(new char[size > 0 ? size : 1]), m_size(size) {}

CPackageBuffer::~CPackageBuffer() { delete[] m_data; }

void CPackageBuffer::Release() {
    if (m_refs.fetch_sub(1) == 1) delete this;
}

CPackage::~CPackage() { Detach(); }

void CPackage::Attach(CPackage* other) {
    if (other == this) return;
    Detach();
    m_buffer = other->m_buffer;
    if (m_buffer != nullptr) m_buffer->AddRef();
    m_start = other->m_start;
    m_end = other->m_end;
}

void CPackage::Detach() {
    if (m_buffer != nullptr) m_buffer->Release();
    m_buffer = nullptr;
    m_start = nullptr;
    m_end = nullptr;
}

char* CPackage::Consume(int n) {
    if (n < 0 || Length() < n) return nullptr;
    char* old = m_start;
    m_start += n;
    return old;
}

char* CPackage::Prepend(int n) {
    if (n <= 0 || HeadRoom() < n) return nullptr;
    m_start -= n;
    return m_start;
}

char* CPackage::Append(int n) {
    if (n <= 0 || TailRoom() < n) return nullptr;
    char* old = m_end;
    m_end += n;
    return old;
}

void CPackage::Release() {
    if (--m_refs == 0) delete this;
}

int CPackage::HeadRoom() const {
    return m_buffer == nullptr ? 0 : static_cast<int>(m_start - m_buffer->Data());
}

int CPackage::TailRoom() const {
    return m_buffer == nullptr ? 0 : static_cast<int>(m_buffer->Data() + m_buffer->Size() - m_end);
}

void CPackage::NewBuffer(int size, int offset) {
    Detach();
    if (size <= 0) return;
    m_buffer = new CPackageBuffer(size);
    if (offset < 0) offset = 0;
    if (offset > size) offset = size;
    m_start = m_end = m_buffer->Data() + offset;
}

void CPackage::Truncate(int length) {
    if (length >= 0 && length < Length()) m_end = m_start + length;
}

void CPackage::SetWindow(int start, int length) {
    if (m_buffer == nullptr || start < 0 || length < 0 || start + length > m_buffer->Size()) return;
    m_start = m_buffer->Data() + start;
    m_end = m_start + length;
}
