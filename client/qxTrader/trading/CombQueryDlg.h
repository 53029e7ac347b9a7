#pragma once
// What the two combination query dialogs share: the exchange and account boxes, the grid, the
// request flow with its pending request id, the hand-over of the answers and the slot by which
// the trading callbacks reach the dialog.
//
// Threads: the answer handler (Receive) runs on the trading reactor thread under the slot's
// lock; it copies the record and posts it, with its request id, to the dialog. Everything else
// runs on the UI thread, which shows only the copies of the pending query, each once, in
// arrival order. The dialog leaves the slot before any of it is destroyed.

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/MainFrameService.h"
#include "core/WindowMessages.h"
#include "trading/QueryGrid.h"
#include "ui/MessageWnd.h"

class QComboBox;
class QPushButton;
class CGridCtrl;
class CSystemData;

class CCombQueryBase : public CMessageWnd<QDialog> {
  public:
    enum : int { IDC_EXCHANGE = 1215, IDC_ACCOUNT = 1070, IDC_GRID = 1100 };
    // How long "查询" stays disabled when no answer comes.
    static constexpr int kDefaultAnswerWaitMs = 30000;

    // "查询" (and Enter).
    void OnOK();
    // The exchange box's choice changed: the account box lists that exchange's accounts.
    void OnExchangeChanged();
    void SetAnswerWait(int milliseconds) { m_nAnswerWaitMs = milliseconds; }
    int PendingID() const { return m_nPendingRequestID.load(); }

    QComboBox* ExchangeBox() const { return m_pExchange; }
    QComboBox* AccountBox() const { return m_pAccount; }
    QPushButton* QueryButton() const { return m_pQuery; }
    CGridCtrl* Grid() const { return m_pGrid; }

  protected:
    // The fields every request carries.
    struct TRequest {
        char Exchange = 0;  // 0 for "全部"
        std::string MemberID;
        std::string ClientID;
        std::string TraderNo;
    };

    CCombQueryBase(CSystemData* store, const char* title, std::span<const TQueryColumn> columns, QWidget* parent);

    void accept() override { OnOK(); }

    // Sends the request under the trading wrapper's lock; 0 when sent.
    virtual int Send(int requestID, const TRequest& request) = 0;
    // The rows received for the pending query.
    virtual int RowCount() const = 0;
    virtual void FillRow(int row, int index) = 0;
    virtual void ClearRows() = 0;
    // UI thread: an answer of the pending query (0 for one without a record).
    virtual void TakeRecord(LPARAM record) = 0;
    // Frees a posted record that will not be shown.
    virtual void DropRecord(LPARAM record) = 0;

    // Frees what is still posted and not shown; the dialog must have left its slot.
    void DrainPosted();
    // The exchange's name, "未知" when the store has none.
    QString ExchangeName(char code) const;

    CSystemData* m_pSystemData;
    std::atomic<int> m_nPendingRequestID{0};

  private:
    LRESULT OnQueryResultReady(WPARAM requestID, LPARAM record);
    void FillExchanges();

    QComboBox* m_pExchange;
    QComboBox* m_pAccount;
    QPushButton* m_pQuery;
    CGridCtrl* m_pGrid;
    QTimer m_AnswerWait;
    int m_nAnswerWaitMs = kDefaultAnswerWaitMs;
    std::map<int, char> m_ExchangeIndex;  // exchange box item -> exchange code
    bool m_bDraining = false;
};

// One dialog kind over its service, answer record and slot.
template <class Service, class Record>
class CCombQueryDlg : public CCombQueryBase, public Service {
  public:
    int PendingRequestID() const override { return m_nPendingRequestID.load(); }

  protected:
    CCombQueryDlg(CQueryDialogSlot<Service>& slot, CSystemData* store, const char* title,
                  std::span<const TQueryColumn> columns, QWidget* parent)
        : CCombQueryBase(store, title, columns, parent), m_Slot(slot) {}
    ~CCombQueryDlg() override {
        Leave();
        DrainPosted();
    }

    // The final class enters once it is built and leaves first thing in its destructor, so
    // no answer reaches a half-built or half-destroyed dialog.
    void Enter() { m_Slot.Set(this); }
    void Leave() { m_Slot.Clear(this); }

    // Trading reactor thread, under the slot's lock.
    void Receive(int requestID, const Record* record) {
        std::unique_ptr<Record> copy;
        if (record != nullptr) {
            copy = std::make_unique<Record>(*record);
            ShowDisplayIDs(*copy);
        }
        if (::PostMessage(static_cast<QObject*>(this), WM_QUERY_RESULT_READY, static_cast<WPARAM>(requestID),
                          reinterpret_cast<LPARAM>(copy.get())))
            copy.release();
    }
    // Any thread: the record's leg ids as the terminal shows them.
    virtual void ShowDisplayIDs(Record& record) const = 0;

    int RowCount() const override { return static_cast<int>(m_Rows.size()); }
    void ClearRows() override { m_Rows.clear(); }
    void TakeRecord(LPARAM record) override {
        if (record != 0) m_Rows.emplace_back(reinterpret_cast<Record*>(record));
    }
    void DropRecord(LPARAM record) override { delete reinterpret_cast<Record*>(record); }

    std::vector<std::unique_ptr<Record>> m_Rows;  // UI thread

  private:
    CQueryDialogSlot<Service>& m_Slot;
};
