#pragma once
// "递延交割申报" / "中立仓申报": declarations of gold deferred contracts (exchange '7') for
// delivery (hedge flag '4') or for the neutral position (hedge flag '5'), the exchange's
// declaration quotes, the declaration orders sent since the start, and their cancels.
//
// The frame owns one dialog of each mode for its whole life and shows it modelessly. While it
// is shown, a worker thread takes the queued quotes and orders and writes them into the grids'
// models (under the grids' locks); the detail texts and everything else belong to the UI
// thread. Closing stops and joins the worker; the order map outlives the window, so orders of
// a closed dialog appear when it is shown again.
//
// Threads: OnOrderData on the trade-data worker, OnDeferDeliveryQuot on the quote thread,
// HasWindow on any; every other member on the UI thread.

#include <QDialog>
#include <QString>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/BatchQueue.h"
#include "core/MainFrameService.h"
#include "records/KTAPIStruct.h"

class CGridCtrl;
class CSystemData;
struct CTqxOrderField;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDeferredDeliveryDialog : public QDialog, public CDeferredDeliveryService {
    Q_OBJECT

  public:
    static constexpr int kQuoteKind = 5;
    // The contracts of the instrument box, in its order.
    static constexpr const char* kInstruments[] = {"Au(T+D)", "Au(T+N1)", "Au(T+N2)", "mAu(T+D)",
                                                   "Ag(T+D)"};

    // Mode '4' (deferred delivery) when deferredDelivery is non-zero, else '5' (neutral
    // position). store: the core (g_pSystemData when null).
    explicit CDeferredDeliveryDialog(int deferredDelivery, CSystemData* store = nullptr,
                                     QWidget* parent = nullptr);
    // Stops the worker when it still runs.
    ~CDeferredDeliveryDialog() override;

    char Mode() const { return m_chMode; }

    // Shows the dialog, building its grids from the order map and the core's quotes and
    // starting the worker; one already shown is raised.
    void Open();
    // The close sequence: the worker stopped and joined, both grids emptied, the window
    // hidden. Nothing happens on a closed dialog.
    void CloseDialog() override;

    // --- CDeferredDeliveryService ----------------------------------------------------------
    bool HasWindow() const override { return m_bAlive.load(); }
    void OnDeferDeliveryQuot(CKTDeferDeliveryQuot* record) override;
    void OnOrderData(void* order, int type) override;

    CGridCtrl* QuoteGrid() const { return m_pQuoteGrid; }
    CGridCtrl* OrderGrid() const { return m_pOrderGrid; }
    QString CurrentInstrument() const { return m_CurrentInstrument; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    // A quote as the dialog keeps it: written by the quote thread, read by the worker and the
    // UI thread, always under m_QuoteLock.
    struct TQuote {
        CKTDeferDeliveryQuot Record;
    };

    void OnInitDialog();
    void FillAccounts();
    void SetUpGrids();
    void WorkerProc();
    // Worker: one quote or one order into its grid.
    void ShowQuote(TQuote* quote);
    void ShowOrder(CTqxOrderField* order);
    // Under the grid's lock: the order's cells in its row.
    void FillOrderRow(int row, int sequence, const CTqxOrderField& order, bool whole);
    // The two volumes of the mode.
    void ModeVolumes(const CKTDeferDeliveryQuot& quote, int& receive, int& deliver) const;
    // Row of the instrument in the quote grid (from the last row up), or -1.
    int FindQuoteRow(const QString& instrument) const;
    // UI thread.
    void RefreshDetails();
    void OnInstrumentChosen(int index);
    void OnQuoteClicked(int row);
    void OnDeclare();
    void OnCancelOrder();
    void Box(const QString& text);

    const char m_chMode;
    CSystemData* m_pSystemData;
    QString m_CurrentInstrument;  // UI thread
    int m_nSelectedQuoteRow = -1;  // UI thread

    // Order record -> sequence number (1 for the first order seen), for the store's life.
    std::mutex m_csOrders;  // guards m_Orders and the alive flag's changes
    std::map<const CTqxOrderField*, int> m_Orders;
    std::mutex m_QuoteLock;  // guards m_Quotes' records
    std::map<std::string, TQuote, std::less<>> m_Quotes;

    CBatchQueue m_Queue;
    std::thread m_Worker;
    std::atomic<bool> m_bAlive{false};
    std::atomic<bool> m_bDetailsPosted{false};

    QComboBox* m_pAccount;
    QComboBox* m_pInstrument;
    QComboBox* m_pDirection;
    QLineEdit* m_pVolume;
    QPushButton* m_pDeclare;
    QPushButton* m_pCancel;
    QPushButton* m_pExit;
    CGridCtrl* m_pQuoteGrid;
    CGridCtrl* m_pOrderGrid;
    QLabel* m_pDetailInstrument;
    QLabel* m_pDetailReceive;
    QLabel* m_pDetailDeliver;
    QLabel* m_pDetailPayment;
    QLabel* m_pDetailRate;
};
