/*
 * Refills the read buffer in place, so bytes of an unfinished package are joined by those that
 * follow them.
 */
#include "kernel/ChannelPackage.h"

#include <cstring>

#include "kernel/Channel.h"

CChannelPackage::CChannelPackage(int size) { NewBuffer(size, size); }

int CChannelPackage::ReadFrom(CChannel* channel) {
    if (m_pBuffer == nullptr) return channel->Read(0, nullptr);
    char* data = m_pBuffer->Data();
    const int size = m_pBuffer->Size();
    int held = 0;
    if (!channel->IsDatagram()) {
        held = Length();
        if (held > 0 && m_pStart != data) std::memmove(data, m_pStart, static_cast<size_t>(held));
    }
    SetWindow(0, held);
    // With a buffer of 100 and 30 bytes held, up to 70 are read in at offset 30; the window then
    // grows by what arrived.
    const int n = channel->Read(size - held, data + held);
    if (n > 0) m_pEnd += n;
    return n;
}
