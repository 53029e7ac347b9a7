// Records exchanged with the quote library. The two libraries share their
// records (login, response message, quotes), so there is one definition of
// each, in the trading library's header.
#ifndef KQUOTAPI_KQUOTAPISTRUCT_H
#define KQUOTAPI_KQUOTAPISTRUCT_H

#include "ktapi/KTAPIStruct.h"

#endif
