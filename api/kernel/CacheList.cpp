/*
 * Bytes are copied in at the tail block and read in place from the head block; both are one block
 * until it has no room for a piece. A reader calls Peek, then Consume with what it used, and so
 * moves through the queue block by block. Nothing here locks, so callers must take turns.
 */
#include "kernel/CacheList.h"

#include <cstring>
#include <initializer_list>

CCacheList::CCacheList(int blockSize) : m_nBlockSize(blockSize > 0 ? blockSize : 1) {
    m_pHead = m_pTail = TakeBlock();
}

CCacheList::~CCacheList() {
    for (TBlock* list : {m_pHead, m_pFree}) {
        while (list != nullptr) {
            TBlock* next = list->next;
            delete[] list->data;
            delete list;
            list = next;
        }
    }
}

CCacheList::TBlock* CCacheList::TakeBlock() {
    TBlock* block = m_pFree;
    if (block != nullptr) {
        m_pFree = block->next;
    } else {
        block = new TBlock{new char[m_nBlockSize], 0, 0, nullptr};
    }
    block->held = 0;
    block->start = 0;
    block->next = nullptr;
    return block;
}

void CCacheList::Append(const char* data, int n) {
    while (n > 0) {
        const int piece = n < m_nBlockSize ? n : m_nBlockSize;
        AppendPiece(data, piece);
        data += piece;
        n -= piece;
    }
}

void CCacheList::AppendPiece(const char* data, int n) {
    // An emptied tail is filled from its beginning again. Otherwise a piece could go to a new
    // block behind an empty head, and Peek would report nothing while bytes wait.
    if (m_pTail->held == 0) m_pTail->start = 0;
    // Room freed at the front does not count: with blocks of 10, start 4 and held 3, a piece of 4
    // would end at 11 and opens a new block.
    if (m_pTail->start + m_pTail->held + n > m_nBlockSize) {
        TBlock* block = TakeBlock();
        m_pTail->next = block;
        m_pTail = block;
    }
    std::memcpy(m_pTail->data + m_pTail->start + m_pTail->held, data, static_cast<size_t>(n));
    m_pTail->held += n;
    m_nSize += n;
}

const char* CCacheList::Peek(int max, int& count) const {
    count = m_pHead->held < max ? m_pHead->held : max;
    if (count < 0) count = 0;
    return m_pHead->data + m_pHead->start;
}

void CCacheList::Consume(int n) {
    if (n <= 0) return;
    if (n > m_pHead->held) n = m_pHead->held;
    m_pHead->start += n;
    m_pHead->held -= n;
    m_nSize -= n;
    // Keep the next bytes in the head block for Peek.
    if (m_pHead->held == 0 && m_pHead->next != nullptr) {
        TBlock* emptied = m_pHead;
        m_pHead = emptied->next;
        emptied->next = m_pFree;
        m_pFree = emptied;
    }
}
