/*
 * Doubles that let the core run in a test without a real frame, dialog, trading front or sound
 * device. A call from the core lands in an override, which stores it or counts it and answers with
 * a value the test can foresee; the test then reads the results back as copies. Pointers to
 * dialogs, frames and players are borrowed, so the test keeps those objects alive for as long as
 * they are installed. The two scoped installers at the process-wide hooks put a double in place
 * when constructed and clear the hook when destroyed.
 */
#pragma once
// Stand-ins for what the core calls outside itself: the main frame and the quote wrapper.
// Each records what it was asked, under a lock, so a test on any thread can look.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/ApiWrapper.h"
#include "core/BatchQueue.h"
#include "core/EventSound.h"
#include "core/MainFrameService.h"
#include "core/RefreshSlots.h"
#include "core/TqxFields.h"

// Keeps the record pointers exactly as handed over and neither copies nor frees what they point
// to. A test can compare addresses at any time, but may read through them only while the record's
// owner keeps it alive.
class CDeferredDialogDouble : public CDeferredDeliveryService {
  public:
    explicit CDeferredDialogDouble(bool hasWindow) : m_HasWindow(hasWindow) {}
    bool HasWindow() const override { return m_HasWindow; }
    void OnDeferDeliveryQuot(CKTDeferDeliveryQuot* record) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Records.push_back(record);
    }
    std::vector<CKTDeferDeliveryQuot*> Records() {
        // The return value is copied before the guard releases the lock, so the caller can walk
        // the list while another thread still delivers.
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Records;
    }

  private:
    const bool m_HasWindow;
    std::mutex m_Lock;
    std::vector<CKTDeferDeliveryQuot*> m_Records;
};

class CMainFrameDouble : public CMainFrameService {
  public:
    struct Call {
        std::string what;  // the operation's name
        std::uintptr_t first;
        std::intptr_t second;
        // Compares all three fields, so a test can check a whole list of calls, order included,
        // with one equality.
        bool operator==(const Call&) const = default;
    };

    bool PostMessage(unsigned message, WPARAM wParam, LPARAM lParam) override {
        // Both number fields are taken by the parameters, so the message number goes into the
        // name: message 1025 is recorded as "PostMessage:1025". Nothing is delivered to a window.
        Record("PostMessage:" + std::to_string(message), wParam, lParam);
        return true;
    }
    void PostMessageBox(const char* text) override {
        // Takes the lock itself instead of calling Record, so that the text and the call entry are
        // added in one step. The entry carries no text: the second PostMessageBox entry in Calls
        // belongs to the second string in Boxes. The text must not be null, as a string is built
        // from it.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Boxes.emplace_back(text);
        m_Calls.push_back({"PostMessageBox", 0, 0});
    }
    std::vector<std::string> Boxes() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Boxes;
    }
    void PushOrderUpdate(void* record, int kind) override {
        // Only the address is kept, as a number, so the entry stays usable after the record is
        // gone.
        Record("PushOrderUpdate", reinterpret_cast<std::uintptr_t>(record), kind);
    }
    void SetMsgInfoCount(int count) override { Record("SetMsgInfoCount", count, 0); }
    void SetFundsCount(int count) override { Record("SetFundsCount", count, 0); }
    void SetRfqNoticeCount(int count) override { Record("SetRfqNoticeCount", count, 0); }
    void NotifyStopProfitOrder(WPARAM record, LPARAM kind) override {
        Record("NotifyStopProfitOrder", record, kind);
    }
    // Hands out the frame's own member, so every caller works on the same queue for the life of
    // the double. Access through this and the slot getters is not recorded in Calls.
    CBatchQueue& RfqQueue() override { return m_RfqQueue; }
    CRefreshSlots& RefreshSlots() override { return m_Slots; }
    CDeferredDeliveryService* DeferredDeliveryDialog(int which) override {
        // Only 0 and 1 name a dialog. Another index gives null, and so does a valid one whose
        // dialog has not been set.
        return which >= 0 && which < 2 ? m_Dialogs[which] : nullptr;
    }
    CQueryDialogSlot<CQrySpdApplyService>& SpdApplyQuerySlot() override { return m_SpdApply; }
    CQueryDialogSlot<CQryCombPositionService>& CombPositionQuerySlot() override {
        return m_CombPosition;
    }
    // Null leaves a slot empty.
    void SetQueryDialogs(CQrySpdApplyService* spdApply, CQryCombPositionService* combPosition) {
        m_SpdApply.Set(spdApply);
        m_CombPosition.Set(combPosition);
    }

    void SetDialogs(CDeferredDeliveryService* first, CDeferredDeliveryService* second) {
        m_Dialogs[0] = first;
        m_Dialogs[1] = second;
    }
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Calls;
    }

  private:
    // Takes m_Lock, which is not recursive, so a method that already holds it must append to
    // m_Calls directly.
    void Record(std::string what, std::uintptr_t first, std::intptr_t second) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Calls.push_back({std::move(what), first, second});
    }

    std::mutex m_Lock;
    std::vector<Call> m_Calls;
    std::vector<std::string> m_Boxes;
    CBatchQueue m_RfqQueue;
    CRefreshSlots m_Slots;
    CDeferredDeliveryService* m_Dialogs[2]{};
    CQueryDialogSlot<CQrySpdApplyService> m_SpdApply;
    CQueryDialogSlot<CQryCombPositionService> m_CombPosition;
};

// An open query dialog waiting for the answers of one request id; counts what it was handed.
template <typename Service, typename Record>
class CQueryDialogDouble : public Service {
  public:
    explicit CQueryDialogDouble(int requestID) : m_nRequestID(requestID) {}
    int PendingRequestID() const override { return m_nRequestID; }
    int Records() const { return m_nRecords.load(); }

  protected:
    void Count(Record* record) {
        // A null record is not counted: three answers of which one carries null leave the count at
        // 2. The counter is atomic, so the test can read it while another thread delivers.
        if (record != nullptr) ++m_nRecords;
    }

  private:
    const int m_nRequestID;
    std::atomic<int> m_nRecords{0};
};

class CSpdApplyDialogDouble : public CQueryDialogDouble<CQrySpdApplyService, CKTQryRspSpdApply> {
  public:
    using CQueryDialogDouble::CQueryDialogDouble;
    void OnRspQryZCESpdApply(int, CKTQryRspSpdApply* record) override { Count(record); }
};

class CCombPositionDialogDouble
    : public CQueryDialogDouble<CQryCombPositionService, CKTCombPositionLegDetail> {
  public:
    using CQueryDialogDouble::CQueryDialogDouble;
    void OnRspCombPositionLegDetail(int, CKTCombPositionLegDetail* record) override { Count(record); }
};

// Sets g_pMainFrame for the life of the object.
class CFrameInstalled {
  public:
    // Declare this after the frame it installs, so that it is destroyed first and the global never
    // points at a dead frame. The destructor stores null, not the frame that was there before, so
    // these objects do not nest.
    explicit CFrameInstalled(CMainFrameService* frame) { g_pMainFrame.store(frame); }
    ~CFrameInstalled() { g_pMainFrame.store(nullptr); }
};

// What a wrapper double was asked to log in and to change the password with.
class CLoginRecorder {
  public:
    void RecordLogin(const CTqxReqUserLoginField& login, int requestID) {
        std::lock_guard<std::mutex> lock(m_RecordLock);
        // The whole login field is copied, so the caller may reuse or drop its struct once the
        // call returns.
        m_Logins.push_back({login, requestID});
    }
    void RecordPwdUpdate(int requestID) {
        std::lock_guard<std::mutex> lock(m_RecordLock);
        m_PwdUpdates.push_back(requestID);
    }
    std::vector<std::pair<CTqxReqUserLoginField, int>> Logins() {
        std::lock_guard<std::mutex> lock(m_RecordLock);
        return m_Logins;
    }
    std::vector<int> PwdUpdates() {
        std::lock_guard<std::mutex> lock(m_RecordLock);
        return m_PwdUpdates;
    }

  private:
    // Separate from the m_Lock of the derived doubles. RecordLogin and RecordPwdUpdate release it
    // before they return, so the two locks are not held together.
    std::mutex m_RecordLock;
    std::vector<std::pair<CTqxReqUserLoginField, int>> m_Logins;
    std::vector<int> m_PwdUpdates;
};

class CQuoteApiDouble : public CQuoteApiWrapper, public CLoginRecorder {
  public:
    // One subscribe or unsubscribe call. Entries match by index: flags[1] is the flag passed for
    // ids[1].
    struct Batch {
        std::vector<std::string> ids;
        std::string flags;
    };

    bool HasApi() const override { return m_HasApi; }
    int Release() override {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Counts each call, also when the API is already gone, so a test can notice a second
        // release. HasApi stays false from the first one on.
        ++m_Releases;
        m_HasApi = false;
        return 0;
    }
    int SubQuot(char** ids, int count, const char* flags) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        Batch batch;
        for (int i = 0; i < count; ++i) {
            // The id is copied before the refusal below can null the caller's pointer, so the
            // batch lists what was asked for, including what was refused.
            batch.ids.emplace_back(ids[i]);
            batch.flags.push_back(flags[i]);
            // Compares by content and reports the refusal through the caller's own array. With
            // "m2705" refused, a request for cu2702 and m2705 leaves the array as cu2702, null,
            // while the return value is still 0; the null entry is the only sign.
            if (m_Refused == ids[i]) ids[i] = nullptr;  // did not go out
        }
        m_Batches.push_back(std::move(batch));
        return m_Result;
    }

    // Leaves the caller's array as it is and ignores the refused id. These batches go to a list of
    // their own, so Batches shows subscriptions only.
    int UnSubQuot(char** ids, int count, const char* flags) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        Batch batch;
        for (int i = 0; i < count; ++i) {
            batch.ids.emplace_back(ids[i]);
            batch.flags.push_back(flags[i]);
        }
        m_Unsubscribed.push_back(std::move(batch));
        return 0;
    }

    int ReqTraderLogin(CTqxReqUserLoginField* login, int requestID) override {
        RecordLogin(*login, requestID);
        return 0;
    }
    int ReqTraderPwdUpd(CTqxUserPasswordUpdateField*, int requestID) override {
        RecordPwdUpdate(requestID);
        return 0;
    }

    // Holds one id at a time: a new call replaces the earlier one, and the id stays refused for
    // every later SubQuot until then.
    void Refuse(std::string id) { m_Refused = std::move(id); }
    std::vector<Batch> Batches() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Batches;
    }
    int Releases() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Releases;
    }
    std::vector<Batch> Unsubscribed() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Unsubscribed;
    }

  private:
    std::mutex m_Lock;
    // Atomic because HasApi is const and reads it without taking m_Lock.
    std::atomic<bool> m_HasApi{true};
    int m_Releases = 0;
    int m_Result = 0;
    std::string m_Refused;
    std::vector<Batch> m_Batches;
    std::vector<Batch> m_Unsubscribed;
};

// The trading wrapper's stand-in: records each request and answers with a set result.
class CTradeApiDouble : public CTradeApiWrapper, public CLoginRecorder {
  public:
    bool HasApi() const override { return true; }
    // Does not change HasApi, which stays true here, unlike in the quote double.
    int Release() override { return 0; }
    int ReqTraderLogin(CTqxReqUserLoginField* login, int requestID) override {
        // Recorded before the result is looked up, so a login answered with an error code still
        // shows in Logins.
        RecordLogin(*login, requestID);
        return Result();
    }
    int ReqTraderPwdUpd(CTqxUserPasswordUpdateField*, int requestID) override {
        RecordPwdUpdate(requestID);
        return Result();
    }
    int ReqTraderInsertOrders(CTqxInputOrderField* order, int requestID) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Orders.push_back({*order, requestID});
        // Reads m_Result directly, since Result() would lock m_Lock a second time and hang.
        return m_Result;
    }
    int ReqTraderCancelOrder(CTqxInputOrderActionField* action, const char* clientID,
                             int requestID) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        // A null client ID is stored as an empty string, so a test cannot tell the two apart.
        m_Cancels.push_back({*action, clientID != nullptr ? clientID : "", requestID});
        return m_Result;
    }

    int ReqTraderInsertRFQ(int requestID, CKTRFQ*) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_RFQs.push_back(requestID);
        return m_Result;
    }
    int ReqTraderInsertRFQOrders(int requestID, CKTRFQOrder*) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Shares the list with ReqTraderInsertRFQ: RFQs gives the request ids of both kinds in
        // call order, without their records.
        m_RFQs.push_back(requestID);
        return m_Result;
    }
    std::vector<int> RFQs() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_RFQs;
    }

    struct Cancel {
        CTqxInputOrderActionField action;
        std::string clientID;
        int requestID;
    };
    // Holds for every later request, logins and password changes included, until it is set again.
    // The start value is 0.
    void SetResult(int result) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Result = result;
    }
    std::vector<std::pair<CTqxInputOrderField, int>> Orders() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Orders;
    }
    std::vector<Cancel> Cancels() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Cancels;
    }

  private:
    int Result() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Result;
    }

    std::mutex m_Lock;
    int m_Result = 0;
    std::vector<std::pair<CTqxInputOrderField, int>> m_Orders;
    std::vector<Cancel> m_Cancels;
    std::vector<int> m_RFQs;
};

// A sound player that records the files it was asked to play.
class CRecordingSoundPlayer : public CSoundPlayer {
  public:
    int Play(const std::string& path) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        // A path played twice is listed twice, so the list also shows how often a sound was asked
        // for.
        m_Played.push_back(path);
        return 0;
    }
    std::vector<std::string> Played() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Played;
    }

  private:
    std::mutex m_Lock;
    std::vector<std::string> m_Played;
};

// Installs a player and the options for the life of the object; then no player and the
// default options again.
class CSoundsInstalled {
  public:
    CSoundsInstalled(CSoundPlayer* player, const TSoundOptions& options) {
        // The options go in first, so the new player is not yet installed while the earlier
        // options still hold. The destructor undoes this in reverse, removing the player before
        // the options fall back to their defaults.
        SetSoundOptions(options);
        SetSoundPlayer(player);
    }
    ~CSoundsInstalled() {
        SetSoundPlayer(nullptr);
        SetSoundOptions(TSoundOptions{});
    }
};
