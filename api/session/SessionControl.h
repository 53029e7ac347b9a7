#pragma once

#include <cstddef>
#include <type_traits>

#include "kernel/FTCPControl.h"
#include "kernel/FTCPProtocol.h"
#include "kernel/SendQueue.h"

class CConnectionCore;
class CFTCPPackage;
class CStreamHandler;

// The control of one connection of an implementation object: the FTCP stack
// with up to three stream handlers on top (dialog, private and market flow),
// the send path of the requests and the reason text of a disconnect.
class CSessionControl : public CFTCPControl {
  public:
    static constexpr std::size_t kReasonSize = 64;

    // A connection without handlers yet (AddHandlers); its loss goes to owner.
    CSessionControl(CConnectionCore* owner, CReactor* reactor, CChannel* channel,
                    const TFMPTimes& times = TFMPTimes());
    ~CSessionControl() override;

    // Puts the handlers of the three streams on the FTCP layer, each bound
    // to imp. A void type leaves that stream without a handler: its packages
    // are dropped by the FTCP layer.
    template <class TDialog, class TPrivate, class TMarket, class TImp>
    void AddHandlers(TImp* imp);

    void OnDisconnected(int reason) override;

    // A slot in the connection's send order for a package of a stream
    // handler (CChannelProtocol::Reserve); it must go to SendPackage.
    CSendSlot* ReservePackage(CSendQueue::ENumber number);
    // Puts the FTCP and FMP headers in front of the slot's body (dump: the
    // package goes to the package log first) and hands the frame to the
    // channel layer, written at once or by the thread that is writing.
    // Negative when the channel can no longer take it.
    int SendPackage(CSendSlot* slot, bool dump = false);

    // The GBK reason text of a disconnect code.
    static void FormatReason(int code, char* text, std::size_t size);

    void SetDump(bool dump);
    CStreamHandler* GetTradeHandler() const { return m_pTradeHandler; }
    CStreamHandler* GetPrivateHandler() const { return m_pPrivateHandler; }
    CStreamHandler* GetMarketHandler() const { return m_pMarketHandler; }

  private:
    template <class THandler, class TImp>
    CStreamHandler* MakeHandler(TImp* imp);

    CConnectionCore* m_pOwner;
    // Owned by the FTCP layer, which they are registered in.
    CStreamHandler* m_pTradeHandler = nullptr;
    CStreamHandler* m_pPrivateHandler = nullptr;
    CStreamHandler* m_pMarketHandler = nullptr;
};

template <class THandler, class TImp>
CStreamHandler* CSessionControl::MakeHandler(TImp* imp) {
    if constexpr (std::is_void_v<THandler>) {
        return nullptr;
    } else {
        return new THandler(imp, this, GetReactor(), GetFTCPProtocol());
    }
}

template <class TDialog, class TPrivate, class TMarket, class TImp>
void CSessionControl::AddHandlers(TImp* imp) {
    m_pTradeHandler = MakeHandler<TDialog>(imp);
    m_pPrivateHandler = MakeHandler<TPrivate>(imp);
    m_pMarketHandler = MakeHandler<TMarket>(imp);
}
