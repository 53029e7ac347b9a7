// Result codes that the trading and the quote library share: a host may
// include both libraries' headers.
#ifndef KTAPI_APIRESULTCODES_H
#define KTAPI_APIRESULTCODES_H

inline constexpr int ERR_NotInitialized = 121010001;
inline constexpr int ERR_NotConnected = 121010003;
inline constexpr int ERR_AlreadyLoggedIn = 121010010;
inline constexpr int ERR_NotLoggedIn = 121010012;
// The login's TraderNo names the flow files: only letters, digits, '_' and
// '-' are taken.
inline constexpr int ERR_InvalidTraderNo = 121010016;
// The login found its trading-day file or a flow file unusable (printed on
// standard output) and was not sent: positions kept only in memory would
// replay every notice after a restart.
inline constexpr int ERR_LoginFileFailed = 121010017;

#endif
