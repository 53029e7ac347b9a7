#pragma once

#include "session/StreamHandler.h"

class CQuotInterface;

// Quote handler of the dialog stream (requests and their answers), series 1.
class CQuotTradeAPIHandler : public CStreamHandler {
  public:
    static constexpr int kSeries = 1;

    CQuotTradeAPIHandler(CQuotInterface* imp, CSessionControl* control, CReactor* reactor,
                        CProtocol* lower)
        : CStreamHandler(reactor, lower, kSeries, control), m_pImp(imp) {}
    ~CQuotTradeAPIHandler() override = default;

    int DispatchPackage(CFTCPPackage* package) override;

  private:
    CQuotInterface* m_pImp;
};
