/*
 * Implements the quote connection behind the host's CKQuotAPI object. Requests go out through the
 * connection core, and decoded answers come back to the on... methods, which pass them to the
 * facade while the connection runs. Beside the TCP dialog there are two optional quote sources,
 * chosen in SetMultiCastAddr and opened by Ready: a multicast channel run by the reactor, and an
 * express receiver with its own thread. Both quote paths meet in the quote callback lock, and
 * configuration and channel state are under the API mutex. The facade and the addresses have to be
 * set before Ready for it to use them.
 */
#include "kquotapi/QuotImp.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "kernel/Channel.h"
#include "kernel/DesignError.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "kernel/GuardedReactor.h"
#include "kernel/MultiChannel.h"
#include "kernel/MultiClient.h"
#include "kernel/PackageLog.h"
#include "kernel/Reactor.h"
#include "kernel/RuntimeError.h"
#include "kernel/ServiceName.h"
#include "kquotapi/KQuotAPI.h"
#include "kquotapi/QuotCallbackLock.h"
#include "kquotapi/QuotStreams.h"

namespace {

// Ready's one field in multicast mode: the quote stream series.
constexpr unsigned short kSeriesMultiCast = 5;

}  // namespace

CQuotImp::CQuotImp() : CConnectionCore(kLibraryVersion, "QUOTE_") {}

CQuotImp::~CQuotImp() {
    // Nothing may call the host once its object starts to go away.
    m_bStopping.store(true, std::memory_order_release);
    // The receiver's callbacks reach the host through m_ExpressForwarder, a member of this object,
    // so its thread is ended before anything else is taken apart.
    m_Express.Stop();
    Shutdown();
    // Null when no channel was opened or the last one was lost, and then the delete does nothing.
    delete m_pMultiControl;
    m_pMultiControl = nullptr;
    // Before the reactor, which the base deletes.
    delete m_pMultiTimer;
    m_pMultiTimer = nullptr;
}

// True where joining a thread could deadlock: on the receiver or the reactor the join would wait
// for itself, and a thread holding the callback lock could wait for a receiver that is itself
// waiting for that lock.
bool CQuotImp::IsInCallback() const {
    return CQuotCallbackScope::IsHeld() || m_Express.IsReceiverThread() ||
           (m_pReactor != nullptr && m_pReactor->IsCurrentThread());
}

void CQuotImp::Stop() {
    m_bStopping.store(true, std::memory_order_release);
    // Inside a callback both threads are only asked to end. A Stop from an ordinary thread, or the
    // destructor, does the joining later.
    if (IsInCallback()) {
        m_Express.RequestStop();
        if (m_pReactor != nullptr) {
            m_pReactor->Stop();
            m_pReactor->Wake();
        }
        return;
    }
    m_Express.Stop();
    CConnectionCore::Stop();
}

void CQuotImp::Wait() {
    // If this returns with the connection still running, the receiver keeps working. In a callback
    // its join is left out for the same reason as in Stop.
    CConnectionCore::Wait();
    // The loop ends only through Stop; the receiver was asked to end with it.
    if (!IsRunning() && !IsInCallback()) m_Express.Stop();
}

// The forwarder keeps its own copy because express callbacks bypass this object's on... methods.
// Neither store is locked, so the facade belongs in place before a thread can deliver anything.
void CQuotImp::SetFacade(CKQuotAPI* facade) {
    m_pFacade = facade;
    m_ExpressForwarder.m_pFacade = facade;
}

// Mode 0 sets the address of the reactor's multicast channel; any other mode configures the
// express receiver. The two are independent, and both may be set.
void CQuotImp::SetMultiCastAddr(const char* address, int mode) {
    std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
    if (address == nullptr) address = "";
    if (mode != 0) {
        // The first express setting stands, so the address, the mode and the seeding flag always
        // belong together.
        if (m_nExpressMode != 0) return;
        CopyText(m_szExpressAddr, sizeof(m_szExpressAddr), address);
        m_nExpressMode = mode;
        // Mode 2 hands out bare increments and needs no stored quotes. Any other mode, 1 for
        // example, updates whole quotes, which onQuot has to seed from the market flow.
        m_bSeedExpress.store(mode != CQuotExpressReceiver::kIncrementMode, std::memory_order_release);
        return;
    }
    m_bMultiCast = true;
    CopyText(m_szMultiCastAddr, sizeof(m_szMultiCastAddr), address);
}

CReactor* CQuotImp::NewReactor() { return new CGuardedReactor; }

CSessionControl* CQuotImp::CreateControl(CChannel* channel) {
    auto* control = new CSessionControl(this, m_pReactor, channel, m_FMPTimes);
    // The handlers deliver through CQuotInterface, so what they decode arrives at the on...
    // methods of this object.
    control->AddHandlers<CQuotDialogHandler, CQuotPrivateHandler, CQuotMarketHandler>(
        static_cast<CQuotInterface*>(this));
    return control;
}

// Called with the API mutex held. A failure leaves m_pMultiControl null, so a later call may try
// again.
int CQuotImp::OpenMultiCast() {
    CChannel* channel = OpenChannel<CMultiClient>(m_szMultiCastAddr);
    if (channel == nullptr) {
        std::fputs("创建多播订阅失败!\n", stdout);
        std::fflush(stdout);
        return ERR_MultiCastSubscribe;
    }
    // Anyone on the network can send to the group: only the market flow is
    // taken from it, and nothing is ever sent on it.
    auto* control = new CSessionControl(this, m_pReactor, channel, m_FMPTimes);
    control->AddHandlers<void, void, CQuotMarketHandler>(static_cast<CQuotInterface*>(this));
    control->SetDump(m_bLogPackages);
    // Stored before registration, since OnControlLost tells this control from the TCP one by
    // comparing the pointer.
    m_pMultiControl = control;
    m_pReactor->RegisterIO(control);
    // Made once, after the first successful open, and kept when the channel is lost so that it can
    // reopen it. If the first open fails there is no timer yet, and only another Ready tries
    // again.
    if (m_pMultiTimer == nullptr) {
        m_pMultiTimer = new CMultiCastTimer(m_pReactor, this);
        m_pReactor->RegisterTimer(m_pMultiTimer, CMultiCastTimer::kTimerId, 1);
    }
    return 0;
}

void CQuotImp::CMultiCastTimer::HandleTimer(int timerId) {
    if (timerId == kTimerId) m_pImp->MultiCastTick();
}

// With a channel open, a tick only reports its drops; without one, it tries to open a new one as
// long as the connection runs.
void CQuotImp::MultiCastTick() {
    std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
    if (m_pMultiControl != nullptr) {
        LogDrops(m_pMultiControl);
        return;
    }
    if (!IsRunning()) return;
    if (OpenMultiCast() == 0) {
        m_bReopenFailLogged = false;
        WritePackageLog("MlCast channel reopened");
    } else if (!m_bReopenFailLogged) {
        // One log line per outage: two failed ticks and then a success write "reopen failed" once
        // and "reopened" once. The success clears the flag for the next outage.
        m_bReopenFailLogged = true;
        WritePackageLog("MlCast channel reopen failed");
    }
}

void CQuotImp::LogDrops(CSessionControl* control) {
    // Only the multicast client makes the channel of that control.
    const CMultiChannel::TDrops drops =
        static_cast<CMultiChannel*>(control->GetChannel())->TakeDrops();
    if (drops.Total() == 0) return;
    // Large enough for the worst case: 58 characters of text and four counts of up to 20 digits
    // make 138, plus the terminator.
    char line[160];
    std::snprintf(line, sizeof(line),
                  "MlCast datagrams dropped: %llu (empty %llu, too long %llu, malformed %llu)",
                  static_cast<unsigned long long>(drops.Total()),
                  static_cast<unsigned long long>(drops.m_nEmpty),
                  static_cast<unsigned long long>(drops.m_nTooLong),
                  static_cast<unsigned long long>(drops.m_nMalformed));
    WritePackageLog(line);
}

void CQuotImp::StartExpress() {
    // One start at a time; a second Ready meanwhile leaves it to the first.
    if (m_bExpressStarting.exchange(true)) return;
    // The settings are copied under the mutex and used after its release, because Start calls the
    // host back with the result of the join.
    char address[kAddressSize];
    int mode = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
        std::memcpy(address, m_szExpressAddr, sizeof(address));
        mode = m_nExpressMode;
    }
    try {
        CServiceName name(address);
        m_Express.SetOwner(&m_ExpressForwarder);
        // The result is not needed: the host hears of the join through OnRtnExpressConnect. A
        // repeated Ready is harmless, as a receiver already started answers -1 and carries on.
        m_Express.Start(name.GetHost(), name.GetPort(), mode);
    } catch (const CDesignError& e) {
        std::printf("%s\n", e.GetMsg());
    } catch (const CRuntimeError& e) {
        std::printf("%s\n", e.GetMsg());
    }
    std::fflush(stdout);
    // Reached after a caught error too, so a later Ready can make another attempt.
    m_bExpressStarting.store(false);
}

// Opens the configured sources and tells the server to begin. In multicast mode the Ready package
// names the multicast series and the two resume arguments go unread; otherwise they go into
// SendReadyPackage. The return value covers this part only, not the express start.
int CQuotImp::Ready(int privateResume, int marketResume) {
    bool startExpress = false;
    int rc = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
        if (rc = CheckState(true); rc != 0) return rc;
        startExpress = m_nExpressMode != 0;
        CStreamHandler* dialog = m_pControl->GetTradeHandler();
        if (m_bMultiCast) {
            // A second Ready keeps the channel that is already open and just sends the package
            // again.
            if (m_pMultiControl == nullptr) rc = OpenMultiCast();
            if (rc == 0) {
                // Ready starts the dialog numbering again, with its own package.
                CSendSlot* slot = dialog->PreparePackage(TID_ReqReady, 'S', true);
                CFldDissemination field;
                field.m_Record.ExchangID = 0;
                field.m_Record.SeqSeries = kSeriesMultiCast;
                field.m_Record.StorageSeqNo = 0;
                slot->Package().AddField(&field);
                rc = dialog->SendPackage(slot) < 0 ? ERR_NotConnected : 0;
            } else {
                // No package goes out after a failed open, so the numbering is started again on
                // its own and the dialog is left as any other Ready leaves it.
                dialog->ResetSequence();
            }
        } else {
            rc = SendReadyPackage(privateResume, marketResume);
        }
    }
    // The receiver reports its join through the host's callback inside the
    // callback lock; the reactor may hold that lock in onQuot while the host
    // there waits for the API mutex, so the start runs without the mutex.
    if (startExpress) StartExpress();
    return rc;
}

int CQuotImp::ReqTraderLogin(int requestId, CKTTraderLoginReq* record) {
    return SendLogin(requestId, record);
}

int CQuotImp::ReqTraderLogout(int requestId, CKTTraderLogoutReq* record) {
    return SendRequest<CFldTraderLogoutReq>(TID_ReqTraderLogout, requestId, record);
}

int CQuotImp::ReqTraderPwdUpd(int requestId, CKTTraderPwdUpdReq* record) {
    return SendRequest<CFldTraderPwdUpdReq>(TID_ReqTraderPwdUpd, requestId, record);
}

int CQuotImp::SubQuot(int requestId, CKTMBLQuotReq* record) {
    // Subscribing and unsubscribing carry the same record; only the tid tells them apart.
    return SendRequest<CFldMBLQuotReq>(TID_ReqSubQuot, requestId, record);
}

int CQuotImp::UnSubQuot(int requestId, CKTMBLQuotReq* record) {
    return SendRequest<CFldMBLQuotReq>(TID_ReqUnSubQuot, requestId, record);
}

void CQuotImp::OnControlLost(CSessionControl* control, char* reason) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_ApiMutex);
        // Losing the multicast channel is not a lost connection: the host gets no callback, and
        // the return skips LostStep.
        if (control == m_pMultiControl) {
            // The TCP connection and the login stay; the kernel deletes the
            // control once this returns.
            LogDrops(control);
            // The null pointer is what makes the next MultiCastTick reopen the channel. The drops
            // are logged first, while the control and its channel still exist.
            m_pMultiControl = nullptr;
            // The extra 32 bytes hold the 21 characters of the prefix and the terminator.
            char line[CSessionControl::kReasonSize + 32];
            std::snprintf(line, sizeof(line), "MlCast channel lost: %s", reason);
            WritePackageLog(line);
            return;
        }
    }
    LostStep(reason);
}

void CQuotImp::NotifyConnect() {
    if (m_pFacade != nullptr && IsRunning()) m_pFacade->onConnect();
}

void CQuotImp::NotifyChannelLost(char* reason) {
    if (m_pFacade != nullptr && IsRunning()) m_pFacade->onChannelLost(reason);
}

void CQuotImp::onConnect() { ConnectedStep(); }

void CQuotImp::onChannelLost(char* reason) { LostStep(reason); }

int CQuotImp::onRspTraderLogin(int requestId, CKTRspMsg* rspMsg, CKTTraderLoginRsp* record,
                               bool isFirst, bool isLast) {
    // Done before the host is told, and also without a facade, so the core has dealt with the
    // answer by the time the host reacts to it.
    LoginAnswered(rspMsg, record);
    return m_pFacade && IsRunning()
               ? m_pFacade->onRspTraderLogin(requestId, rspMsg, record, isFirst, isLast)
               : 0;
}

int CQuotImp::onRspTraderLogout(int requestId, CKTRspMsg* rspMsg, CKTTraderLogoutRsp* record,
                                bool isFirst, bool isLast) {
    return m_pFacade && IsRunning()
               ? m_pFacade->onRspTraderLogout(requestId, rspMsg, record, isFirst, isLast)
               : 0;
}

int CQuotImp::onRspTraderPwdUpd(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record,
                                bool isFirst, bool isLast) {
    return m_pFacade && IsRunning()
               ? m_pFacade->onRspTraderPwdUpd(requestId, rspMsg, record, isFirst, isLast)
               : 0;
}

int CQuotImp::onNtyExchStatus(CKTMktStatus* record, bool isFirst, bool isLast) {
    return m_pFacade && IsRunning() ? m_pFacade->onNtyExchStatus(record, isFirst, isLast) : 0;
}

int CQuotImp::onQuot(CKTQuot* record, bool isFirst, bool isLast) {
    if (m_pFacade == nullptr) return 0;
    // Keeps the receiver thread from calling the host at the same time. The running test has to
    // follow it, as the wait for the lock may be long.
    CQuotCallbackScope scope;
    // A Stop made while this thread waited for the lock.
    if (!IsRunning()) return 0;
    m_pFacade->onQuot(record, isFirst, isLast);
    // Still inside the scope, so the receiver cannot look up a half-written snapshot; the scope in
    // StoreSnapshot merely nests. Only the first quote of a contract is kept, and until it is in,
    // express messages for that contract are skipped.
    if (record != nullptr && m_bSeedExpress.load(std::memory_order_acquire)) m_Express.StoreSnapshot(record);
    return 0;
}

int CQuotImp::onArbiQuot(CKTArbiQuot* record, bool isFirst, bool isLast) {
    // Takes no callback lock, unlike onQuot and onDeferDeliveryQuot, so it may overlap an express
    // callback on the receiver thread.
    return m_pFacade && IsRunning() ? m_pFacade->onArbiQuot(record, isFirst, isLast) : 0;
}

int CQuotImp::onDeferDeliveryQuot(CKTDeferDeliveryQuot* record, bool isFirst, bool isLast) {
    if (m_pFacade == nullptr) return 0;
    CQuotCallbackScope scope;
    if (!IsRunning()) return 0;
    m_pFacade->onDeferDeliveryQuot(record, isFirst, isLast);
    return 0;
}

int CQuotImp::onRspSubQuot(int requestId, CKTMBLQuotReq* record, CKTRspMsg* rspMsg, bool isFirst,
                           bool isLast) {
    return m_pFacade && IsRunning()
               ? m_pFacade->onRspSubQuot(requestId, record, rspMsg, isFirst, isLast)
               : 0;
}

int CQuotImp::onRspUnSubQuot(int requestId, CKTMBLQuotReq* record, CKTRspMsg* rspMsg, bool isFirst,
                             bool isLast) {
    return m_pFacade && IsRunning()
               ? m_pFacade->onRspUnSubQuot(requestId, record, rspMsg, isFirst, isLast)
               : 0;
}

int CQuotImp::onInvalidPackage(unsigned int tid, unsigned short series, unsigned int sequenceNo,
                               unsigned short fieldCount, unsigned short bodyLength, char* body) {
    return m_pFacade && IsRunning()
               ? m_pFacade->onInvalidPackage(tid, series, sequenceNo, fieldCount, bodyLength, body)
               : 0;
}

// The receiver already holds the callback lock and has checked its own stop flag when it calls the
// forwarder, so neither is repeated in these three methods.
int CQuotImp::CExpressForwarder::OnRtnExpressConnect(int code, const char* text) {
    return m_pFacade ? m_pFacade->OnRtnExpressConnect(code, text) : 0;
}

int CQuotImp::CExpressForwarder::OnQuotIncrement(CKTQuot* quote, unsigned mask) {
    return m_pFacade ? m_pFacade->OnQuotIncrement(quote, mask) : 0;
}

int CQuotImp::CExpressForwarder::onQuot(CKTQuot* quote, bool isFirst, bool isLast) {
    // Goes straight to the facade and not through CQuotImp::onQuot, so an express quote is never
    // stored as a seed.
    return m_pFacade ? m_pFacade->onQuot(quote, isFirst, isLast) : 0;
}
