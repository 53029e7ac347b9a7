#pragma once

#include "session/StreamHandler.h"

class CTradeInterface;

// Handler of the dialog stream (requests and their replies), series 1.
class CTrdTradeAPIHandler : public CStreamHandler {
  public:
    static constexpr int kSeries = 1;

    CTrdTradeAPIHandler(CTradeInterface* imp, CSessionControl* control, CReactor* reactor,
                        CProtocol* lower)
        : CStreamHandler(reactor, lower, kSeries, control), m_pImp(imp) {}
    ~CTrdTradeAPIHandler() override = default;

    int DispatchPackage(CFTCPPackage* package) override;
    // The stream's table applied to one package, for any implementation
    // object.
    static int Dispatch(CTradeInterface* imp, CFTCPPackage* package);
    // Whether the stream's table delivers tid as a list reply, which a
    // closing package always ends.
    static bool IsListReply(unsigned int tid);

  private:
    CTradeInterface* m_pImp;
};
