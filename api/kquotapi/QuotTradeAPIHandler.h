#pragma once

#include "ktapi/TrdAPIHandler.h"

class CQuotInterface;

// Quote handler of the dialog stream (requests and their answers), series 1.
class CQuotTradeAPIHandler : public CTrdAPIHandler {
  public:
    static constexpr int kSeries = 1;

    CQuotTradeAPIHandler(CQuotInterface* imp, CTrdAPIControl* control, CReactor* reactor,
                        CProtocol* lower)
        : CTrdAPIHandler(reactor, lower, kSeries, control), m_pImp(imp) {}
    ~CQuotTradeAPIHandler() override = default;

    int DispatchPackage(CFTCPPackage* package) override;

  private:
    CQuotInterface* m_pImp;
};
