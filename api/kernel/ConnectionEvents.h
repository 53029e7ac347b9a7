#pragma once

// Events posted to a connection's control; the code is also the reason the
// connection ended. Each carries param 0 and, as data, the layer that posted it.
constexpr int EVT_ChannelFailed = -1;         // a read failed or the peer closed, or a
                                              // write failed while flushing the cache
constexpr int EVT_WriteError = 0x1002;        // a direct write of a package failed
constexpr int EVT_HeartbeatTimeout = 0x2001;  // nothing received for too long
constexpr int EVT_HeartbeatSendFailed = 0x2002;
constexpr int EVT_BadFMPFrame = 0x2003;
constexpr int EVT_BadFTCPPackage = 0x3001;
