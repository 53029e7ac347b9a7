// A quote host as its author would write it: derive, override, subscribe.
#include <cstdio>

#include "kquotapi/KQuotAPI.h"

class CHost : public CKQuotAPI {
  public:
    int onQuot(CKTQuot*, bool, bool) override { return 0; }
};

int main() {
    CHost host;
    host.SetService(const_cast<char*>("127.0.0.1"), 1);
    host.SetMultiCastAddr(const_cast<char*>("MlCast://ANY$239.1.1.1:5000"), 0, nullptr);
    CKTMBLQuotReq request;
    const int rc = host.SubQuot(7, &request);
    // Stopped before it goes, as every host must be.
    host.Stop();
    if (rc != ERR_NotInitialized) {
        std::printf("unexpected result %d\n", rc);
        return 1;
    }
    return 0;
}
