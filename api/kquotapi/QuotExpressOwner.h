#pragma once

#include "kquotapi/KQuotAPIStruct.h"

// What the express receiver calls on the quote object that owns it. Each call is
// made inside the quote callback lock; the quote passed is valid only until the
// call returns. The results are ignored.
class CQuotExpressOwner {
  public:
    // Result of joining the multicast group: 0 joined, -1 failed; text in GBK.
    virtual int OnRtnExpressConnect(int code, const char* text) = 0;
    // Increment mode: one call per accepted datagram with the parts it carried.
    virtual int OnQuotIncrement(CKTQuot* quote, unsigned mask) = 0;
    // Snapshot mode: the whole quote of the contract the datagram updated.
    virtual int onQuot(CKTQuot* quote, bool isFirst, bool isLast) = 0;

  protected:
    ~CQuotExpressOwner() = default;
};
