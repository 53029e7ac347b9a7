#include "trading/MessageLogWait.h"

#include "core/SystemData.h"
#include "ui/UiThread.h"

CMessageLogWait::CMessageLogWait(QObject* parent) : QObject(parent) {
    connect(&m_Timer, &QTimer::timeout, this, &CMessageLogWait::OnTick);
}

void CMessageLogWait::Start(CSystemData* store, int requestID, int tries,
                            std::chrono::milliseconds interval, Then then) {
    AssertOnUiThread("CMessageLogWait::Start");
    m_pStore = store;
    m_nRequestID = requestID;
    m_nTriesLeft = tries;
    m_fnThen = std::move(then);
    m_Timer.start(interval);
}

void CMessageLogWait::Stop() {
    m_Timer.stop();
    m_fnThen = nullptr;
}

void CMessageLogWait::OnTick() {
    AssertOnUiThread("CMessageLogWait::OnTick");
    const TMsgInfo* entry = m_pStore != nullptr ? m_pStore->GetMsgInfoByRequestID(m_nRequestID) : nullptr;
    if (entry == nullptr && --m_nTriesLeft > 0) return;
    m_Timer.stop();
    // The callback may start the next wait or destroy the owner: take it out first.
    Then then = std::move(m_fnThen);
    m_fnThen = nullptr;
    if (!then) return;
    // The answers waited for here are filed with the front's text alone, which is GBK (read as
    // UTF-8 first, a GBK text can pass for other characters).
    if (entry != nullptr)
        then(true, entry->ErrorID, QString::fromUtf8(entry->Text));
    else
        then(false, 0, QString());
}
