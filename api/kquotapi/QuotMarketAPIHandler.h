#pragma once

#include "session/StreamHandler.h"

class CQuotInterface;

// Quote handler of the market flow (quotes and market status), series 4.
class CQuotMarketAPIHandler : public CStreamHandler {
  public:
    static constexpr int kSeries = 4;

    CQuotMarketAPIHandler(CQuotInterface* imp, CSessionControl* control, CReactor* reactor,
                        CProtocol* lower)
        : CStreamHandler(reactor, lower, kSeries, control), m_pImp(imp) {}
    ~CQuotMarketAPIHandler() override = default;

    int DispatchPackage(CFTCPPackage* package) override;

  private:
    CQuotInterface* m_pImp;
};
