// A host program as its author would write it: derive, override, request.
#include <cstdio>

#include "ktapi/KTAPI.h"

class CHost : public CKTAPI {
  public:
    int onRspTraderInsertOrders(int, CKTRspMsg*, CKTOrder*, bool, bool) override { return 0; }
};

int main() {
    CHost host;
    host.SetService(const_cast<char*>("127.0.0.1"), 1);
    CKTOrder order;
    const int rc = host.ReqTraderInsertOrders(7, &order);
    // Before the object goes: no callback may reach a host being destroyed.
    host.Stop();
    if (rc != ERR_NotInitialized) {
        std::printf("unexpected result %d\n", rc);
        return 1;
    }
    return 0;
}
