#include "kernel/CacheList.h"

#include <cstring>
#include <initializer_list>

CCacheList::CCacheList(int blockSize) : m_blockSize(blockSize > 0 ? blockSize : 1) {
    m_head = m_tail = TakeBlock();
}

CCacheList::~CCacheList() {
    for (TBlock* list : {m_head, m_free}) {
        while (list != nullptr) {
            TBlock* next = list->next;
            delete[] list->data;
            delete list;
            list = next;
        }
    }
}

CCacheList::TBlock* CCacheList::TakeBlock() {
    TBlock* block = m_free;
    if (block != nullptr) {
        m_free = block->next;
    } else {
        block = new TBlock{new char[m_blockSize], 0, 0, nullptr};
    }
    block->held = 0;
    block->start = 0;
    block->next = nullptr;
    return block;
}

void CCacheList::Append(const char* data, int n) {
    while (n > 0) {
        const int piece = n < m_blockSize ? n : m_blockSize;
        AppendPiece(data, piece);
        data += piece;
        n -= piece;
    }
}

void CCacheList::AppendPiece(const char* data, int n) {
    if (m_tail->held == 0) m_tail->start = 0;
    if (m_tail->start + m_tail->held + n > m_blockSize) {
        TBlock* block = TakeBlock();
        m_tail->next = block;
        m_tail = block;
    }
    std::memcpy(m_tail->data + m_tail->start + m_tail->held, data, static_cast<size_t>(n));
    m_tail->held += n;
    m_size += n;
}

const char* CCacheList::Peek(int max, int& count) const {
    count = m_head->held < max ? m_head->held : max;
    if (count < 0) count = 0;
    return m_head->data + m_head->start;
}

void CCacheList::Consume(int n) {
    if (n <= 0) return;
    if (n > m_head->held) n = m_head->held;
    m_head->start += n;
    m_head->held -= n;
    m_size -= n;
    // Keep the next bytes in the head block for Peek.
    if (m_head->held == 0 && m_head->next != nullptr) {
        TBlock* emptied = m_head;
        m_head = emptied->next;
        emptied->next = m_free;
        m_free = emptied;
    }
}
