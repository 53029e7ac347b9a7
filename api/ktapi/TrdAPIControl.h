#pragma once

#include <cstddef>

#include "kernel/FTCPControl.h"

class CTradeImp;
class CFTCPPackage;
class CTrdTradeAPIHandler;
class CTrdPrivateAPIHandler;
class CTrdMarketAPIHandler;

// The control of one trading connection: the FTCP stack with the dialog,
// private and market handlers on top, the send path of the requests and the
// reason text of a disconnect.
class CTrdAPIControl : public CFTCPControl {
  public:
    static constexpr std::size_t kReasonSize = 64;

    CTrdAPIControl(CTradeImp* imp, CReactor* reactor, CChannel* channel,
                   const TFMPTimes& times = TFMPTimes());
    ~CTrdAPIControl() override;

    void OnDisconnected(int reason) override;

    // Puts the FTCP and FMP headers in front of the body and hands the package
    // straight to the channel layer (written at once or cached). Negative when
    // the channel can no longer take it.
    int SendPackage(CFTCPPackage* package);

    // The GBK reason text of a disconnect code.
    static void FormatReason(int code, char* text, std::size_t size);

    void SetDump(bool dump);
    CTrdTradeAPIHandler* GetTradeHandler() const { return m_pTradeHandler; }
    CTrdPrivateAPIHandler* GetPrivateHandler() const { return m_pPrivateHandler; }
    CTrdMarketAPIHandler* GetMarketHandler() const { return m_pMarketHandler; }

  private:
    CTradeImp* m_pImp;
    // Owned by the FTCP layer, which they are registered in.
    CTrdTradeAPIHandler* m_pTradeHandler;
    CTrdPrivateAPIHandler* m_pPrivateHandler;
    CTrdMarketAPIHandler* m_pMarketHandler;
};
