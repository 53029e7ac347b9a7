#include "session/SessionControl.h"

#include <cstdio>
#include <cstring>

#include "kernel/ChannelProtocol.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/FMPPackage.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPProtocol.h"
#include "session/ConnectionCore.h"

CSessionControl::CSessionControl(CConnectionCore* owner, CReactor* reactor, CChannel* channel,
                                 const TFMPTimes& times)
    : CFTCPControl(reactor, channel, times), m_pOwner(owner) {}

CSessionControl::~CSessionControl() = default;

void CSessionControl::SetDump(bool dump) {
    for (CStreamHandler* handler : {m_pMarketHandler, m_pPrivateHandler, m_pTradeHandler}) {
        if (handler != nullptr) handler->SetDump(dump);
    }
}

void CSessionControl::FormatReason(int code, char* text, std::size_t size) {
    // GBK: "连接断开," and the cause; the catch-all uses a full-width comma.
    const char* fixed = nullptr;
    switch (code) {
        case EVT_WriteError:
            fixed = "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA,\xD0\xB4\xB4\xED\xCE\xF3";
            break;
        case EVT_HeartbeatTimeout:
            fixed =
                "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA,\xBD\xD3\xCA\xD5\xD0\xC4\xCC\xF8\xB3\xAC"
                "\xCA\xB1";
            break;
        case EVT_HeartbeatSendFailed:
            fixed =
                "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA,\xB7\xA2\xCB\xCD\xD0\xC4\xCC\xF8\xCA\xA7"
                "\xB0\xDC";
            break;
        case EVT_BadFMPFrame:
            fixed =
                "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA,\xB4\xED\xCE\xF3\xB5\xC4"
                "FMP"
                "\xB1\xA8\xCE\xC4";
            break;
        case EVT_BadFTCPPackage:
            fixed =
                "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA,\xB4\xED\xCE\xF3\xB5\xC4"
                "FTCP"
                "\xB1\xA8\xCE\xC4";
            break;
        default:
            break;
    }
    if (fixed != nullptr) {
        std::snprintf(text, size, "%s", fixed);
    } else {
        std::snprintf(text, size,
                      "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA\xA3\xAC\xB7\xB5\xBB\xD8\xB4\xFA\xC2\xEB"
                      "=%08x",
                      static_cast<unsigned int>(code));
    }
}

void CSessionControl::OnDisconnected(int reason) {
    char text[kReasonSize];
    FormatReason(reason, text, sizeof(text));
    m_pOwner->OnControlLost(this, text);
}

CSendSlot* CSessionControl::ReservePackage(CSendQueue::ENumber number) {
    return GetChannelProtocol()->Reserve(number);
}

int CSessionControl::SendPackage(CSendSlot* slot, bool dump) {
    CFTCPPackage& package = slot->Package();
    // ContentLength and the FTCP header, then the FMP header (Type 1, no
    // extension), both into the package's head room; straight to the channel
    // layer, not through the FMP layer.
    const bool encoded = package.EncodeHeader() == 0;
    if (encoded && dump) {
        // The log reads the header record and the body.
        package.Consume(FTCPHLEN);
        package.DumpToLog();
        package.Prepend(FTCPHLEN);
    }
    if (!encoded || CFMPPackage::MakeFrame(&package) < 0) {
        // The slot still goes on, empty: the frames behind it wait for it.
        package.PreparePackage(0, 0, 0, 'S');
        GetChannelProtocol()->Publish(slot);
        return -1;
    }
    return GetChannelProtocol()->Publish(slot) < 0 ? -1 : 0;
}
