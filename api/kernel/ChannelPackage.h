#pragma once

#include "kernel/Package.h"

class CChannel;

// The read buffer of a connection. At this level any bytes form a package.
class CChannelPackage : public CPackage {
  public:
    // A buffer of size bytes with an empty window at its end.
    explicit CChannelPackage(int size);

    int GetDemuxId() override { return 0; }
    int ParseHeader() override { return Length(); }

    // Reads once from the channel behind the bytes still held (a stream channel keeps
    // them, moved to the start of the buffer; a datagram channel starts afresh) and
    // returns the channel's read result.
    int ReadFrom(CChannel* channel);
};
