/*
 * Swaps two deques under one mutex, so a take costs the producers a pointer change and a clear,
 * not a copy of the pairs.
 */
#include "core/BatchQueue.h"

CBatchQueue::CBatchQueue() : m_Current(&m_First) {}

void CBatchQueue::Push(void* record, int kind) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Current->emplace_back(record, kind);
    // Later pairs need no wake: the consumer sleeps only while this buffer is empty.
    if (m_Current->size() == 1) m_Filled.notify_one();
}

CBatchQueue::Batch& CBatchQueue::TakeAll() {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Waiting = true;
    m_Filled.wait(lock, [this] { return !m_Current->empty(); });
    m_Waiting = false;
    Batch& filled = *m_Current;
    m_Current = m_Current == &m_First ? &m_Second : &m_First;
    m_Current->clear();  // the batch handed out by the previous take
    return filled;
}

bool CBatchQueue::IsConsumerWaiting() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Waiting;
}
