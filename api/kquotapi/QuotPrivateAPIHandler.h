#pragma once

#include "session/StreamHandler.h"

class CQuotInterface;

// Quote handler of the private flow, which carries nothing for quotes, series 3.
class CQuotPrivateAPIHandler : public CStreamHandler {
  public:
    static constexpr int kSeries = 3;

    CQuotPrivateAPIHandler(CQuotInterface* imp, CSessionControl* control, CReactor* reactor,
                        CProtocol* lower)
        : CStreamHandler(reactor, lower, kSeries, control), m_pImp(imp) {}
    ~CQuotPrivateAPIHandler() override = default;

    int DispatchPackage(CFTCPPackage* package) override;

  private:
    CQuotInterface* m_pImp;
};
