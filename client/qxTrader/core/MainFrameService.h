#pragma once
// What the core asks of the main frame and of the windows it owns. The shell's main frame and
// dialogs implement these classes; the core calls them only through g_pMainFrame, which is
// null while there is no frame, so every caller loads it once and checks it.

#include <atomic>
#include <boost/noncopyable.hpp>
#include <mutex>

#include "core/CoreMessages.h"

class CBatchQueue;
class CRefreshSlots;
struct CKTDeferDeliveryQuot;
struct CKTQryRspSpdApply;
struct CKTCombPositionLegDetail;

// Slots of the frame's CRefreshSlots, one per account pane.
enum : int {
    REFRESH_SLOT_POSITIONS = 0,
    REFRESH_SLOT_TRADES = 1,
    REFRESH_SLOT_FUNDS = 2,
    REFRESH_SLOT_MSG_INFO = 3,
    REFRESH_SLOT_RFQ_NOTICE = 4,
};

// Kinds of the frame's RFQ batch queue.
enum : int {
    TRADE_DATA_RFQ_INSERT = 14,            // TRFQRecord*
    TRADE_DATA_RFQ_RSP = 15,               // TRFQRecord*
    TRADE_DATA_RFQ_ORDER_INSERT = 16,      // TRFQOrderRecord*
    TRADE_DATA_RFQ_ORDER_RSP = 18,         // TRFQOrderRecord*
    TRADE_DATA_RFQ_ORDER_CANCEL_RSP = 19,  // TRFQOrderRecord*
};

// Kinds of NotifyStopProfitOrder.
enum : int {
    STOP_PROFIT_PARAM_CHANGED = 0,  // record is a TStopProfitParam*
    STOP_PROFIT_ORDER_CHANGED = 1,  // record is a TStopProfitOrder*
};

// A deferred-delivery or neutral-position declaration dialog.
class CDeferredDeliveryService : private boost::noncopyable {
  public:
    virtual ~CDeferredDeliveryService() = default;
    // Any thread. False until the dialog's window exists and after it is gone.
    virtual bool HasWindow() const = 0;
    // Quote thread. Pushes {record, 5} into the dialog's batch queue; the record stays the
    // store's and lives as long as the store. Later quotes of the contract change its four
    // quantities in place as relaxed atomic stores: read them with std::atomic_ref.
    virtual void OnDeferDeliveryQuot(CKTDeferDeliveryQuot* record) = 0;
    // Trade-data worker. An order of the dialog's declaration kind changed (its trade-data
    // type); the record stays the store's.
    virtual void OnOrderData(void* order, int type) {
        (void)order;
        (void)type;
    }
    // UI thread. The frame's close: the dialog closes and its worker is joined before the
    // frame stops the queues and the libraries that feed it.
    virtual void CloseDialog() {}
};

// The open spread-application query dialog.
class CQrySpdApplyService : private boost::noncopyable {
  public:
    virtual ~CQrySpdApplyService() = default;
    // Any thread.
    virtual int PendingRequestID() const = 0;
    // Trading reactor thread, under the dialog's slot lock; the record (null for an answer
    // without one) is valid only during the call. Must not wait for the UI thread.
    virtual void OnRspQryZCESpdApply(int requestID, CKTQryRspSpdApply* record) = 0;
};

// The open combination-position query dialog.
class CQryCombPositionService : private boost::noncopyable {
  public:
    virtual ~CQryCombPositionService() = default;
    virtual int PendingRequestID() const = 0;
    // As OnRspQryZCESpdApply.
    virtual void OnRspCombPositionLegDetail(int requestID, CKTCombPositionLegDetail* record) = 0;
};

// Where a query dialog is reached from the trading callbacks. The callback runs the dialog's
// handler under the slot's lock, and the dialog leaves the slot under the same lock before it
// is destroyed, so no answer ever runs into a dialog that is gone.
template <class Service>
class CQueryDialogSlot : private boost::noncopyable {
  public:
    // UI thread: the dialog enters once it is built.
    void Set(Service* dialog) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_pDialog = dialog;
    }
    // UI thread: the dialog leaves (only when it is the one in the slot). When this returns,
    // no handler of it runs and none will.
    void Clear(Service* dialog) {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_pDialog == dialog) m_pDialog = nullptr;
    }
    // Any thread: call(dialog) under the lock when a dialog is in; false when none is.
    template <class Call>
    bool With(Call&& call) {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_pDialog == nullptr) return false;
        call(*m_pDialog);
        return true;
    }
    bool IsSet() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_pDialog != nullptr;
    }

  private:
    std::mutex m_Lock;
    Service* m_pDialog = nullptr;
};

class CMainFrameService : private boost::noncopyable {
  public:
    virtual ~CMainFrameService() = default;

    // Any thread. Posts (message, wParam, lParam) to the frame's window and returns at once;
    // false when the window does not exist (the message is then dropped).
    virtual bool PostMessage(unsigned message, WPARAM wParam, LPARAM lParam) = 0;

    // Any thread. Shows the text (UTF-8) in a message box on the UI thread and returns at
    // once; the caller never waits for the user.
    virtual void PostMessageBox(const char* text) = 0;

    // Any thread. Appends {record, kind} to the order-update batch queue.
    virtual void PushOrderUpdate(void* record, int kind) = 0;
    // Any thread. Set their refresh slot to count and wake the refresh thread.
    virtual void SetMsgInfoCount(int count) = 0;
    virtual void SetFundsCount(int count) = 0;
    virtual void SetRfqNoticeCount(int count) = 0;
    // Any thread. Posts WM_STOP_PROFIT_ORDER_CHANGED to the stop-profit list when it exists.
    virtual void NotifyStopProfitOrder(WPARAM record, LPARAM kind) = 0;

    // The frame's RFQ batch queue ({TRFQRecord* or TRFQOrderRecord*, kind 14..19}) and its
    // refresh slots; each has one consumer thread of the frame.
    virtual CBatchQueue& RfqQueue() = 0;
    virtual CRefreshSlots& RefreshSlots() = 0;

    // The two declaration dialogs (0 deferred delivery, 1 neutral position) and the two query
    // dialogs; null while closed.
    virtual CDeferredDeliveryService* DeferredDeliveryDialog(int which) = 0;
    virtual CQueryDialogSlot<CQrySpdApplyService>& SpdApplyQuerySlot() = 0;
    virtual CQueryDialogSlot<CQryCombPositionService>& CombPositionQuerySlot() = 0;
};

// Null until the frame has been created and has seen the store's initial data, and again
// from the start of the frame's destruction.
extern std::atomic<CMainFrameService*> g_pMainFrame;

// The request id of every margin query of the frame's position thread, 0 until its first; the
// trading callbacks tell margin answers apart by it.
extern std::atomic<int> g_nMarginQueryRequestID;
