#pragma once
// The terminal's main window: the registered boards as tabs of the central area, the
// registered panes as docks (shell/FrameWindows.h), the menu bar and the six-pane status bar. It is
// the core's main frame (CMainFrameService, reached through g_pMainFrame), the main handler of
// the trade-return queue, and the owner of the hand-over threads that feed the lists.
//
// Threads: every member that touches a widget runs on the UI thread and checks it. The
// CMainFrameService and CFrameViews members are called from any thread and touch no widget;
// OnTradeData runs on the trade-return queue's worker.

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <atomic>
#include <functional>
#include <vector>

#include "core/FrameViews.h"
#include "core/MainFrameService.h"
#include "core/THandler.h"
#include "core/TradeData.h"
#include "shell/FrameWindows.h"
#include "shell/HandOverThreads.h"
#include "shell/PositionBook.h"
#include "ui/MessageWnd.h"

class QAction;
class QMessageBox;
class QTabWidget;
class CDockablePaneCtrl;
class CHalvexDockablePane;
class CMainStatusBar;
class CSystemData;

// The frame's title and texts.
inline constexpr const char* FRAME_TITLE = "岚隼综合交易终端";
inline constexpr const char* FRAME_CLOSE_QUESTION = "确定要退出交易终端？";
inline constexpr const char* FRAME_CLOSE_CAPTION = "退出提示";
// "“<window>”窗口尚未提供。": a command or pane whose window is not built yet.
QString NotThereYetText(const QString& window);

class CMainFrame : public CMessageWnd<QMainWindow>,
                   public CMainFrameService,
                   public CTHandler<TTradeData>,
                   public CFrameViews {
    Q_OBJECT

  public:
    // Asks a Yes / No question; true for Yes. The default is a modal box.
    using Question = std::function<bool(const QString& text, const QString& caption)>;

    // UI thread. The hand-over threads' times are for tests; the defaults are the terminal's.
    // The steps of `windows` run in their order (at the close, in reverse).
    CMainFrame(CSystemData* store, TFrameWindows windows,
               CHandOverThreads::TTimes times = CHandOverThreads::TTimes{});
    ~CMainFrame() override;

    // UI thread: builds the frame in the order the core needs (handler, initial data, Ready,
    // boards, layout); 0, or -1 when a window it needs could not be made.
    int Create();
    // UI thread, once the frame is shown (the frame calls it on its first show).
    void StartWorkerThreads();

    // --- CMainFrameService (any thread) --------------------------------------------------
    bool PostMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    void PostMessageBox(const char* text) override;
    void PushOrderUpdate(void* record, int kind) override;
    void SetMsgInfoCount(int count) override;
    void SetFundsCount(int count) override;
    void SetRfqNoticeCount(int count) override;
    void NotifyStopProfitOrder(WPARAM record, LPARAM kind) override;
    CBatchQueue& RfqQueue() override;
    CRefreshSlots& RefreshSlots() override;
    CDeferredDeliveryService* DeferredDeliveryDialog(int which) override;
    CQueryDialogSlot<CQrySpdApplyService>& SpdApplyQuerySlot() override { return m_SpdApplyQuery; }
    CQueryDialogSlot<CQryCombPositionService>& CombPositionQuerySlot() override {
        return m_CombPositionQuery;
    }
    void PushRfqUpdate(void* record, int kind);
    void SetPositionCount(int count);
    void SetTradesCount(int count);

    // The windows of later work set this while they are open (null when closed).
    void SetDeferredDeliveryDialog(int which, CDeferredDeliveryService* dialog);

    // --- Trade-return queue (its worker) -------------------------------------------------
    int OnTradeData(TTradeData* data) override;

    // --- CFrameViews (any thread) --------------------------------------------------------
    COrderDialog* GetOrderDialog(int mode) override;
    CPublicDialog* GetPublicDialog(int kind) override;
    int AssignOrderRows(const CBatchQueue::Batch& batch, std::vector<TOrderRow*>& rows) override;

    // --- UI thread -------------------------------------------------------------------------
    // A menu command by id.
    void OnCommand(int id);
    LRESULT OnTradeConnectStatus(WPARAM connected, LPARAM);
    LRESULT OnQuoteConnectStatus(WPARAM connected, LPARAM);
    LRESULT OnTraderLoginDone(WPARAM, LPARAM);
    LRESULT OnOrderErrorPrompt(WPARAM, LPARAM);
    // Passes a changed column layout on to the window that shows that grid kind.
    LRESULT OnGridSettingsChanged(WPARAM kind, LPARAM lParam);
    // From a login step: the board into the tab registered for it (atLogin), where its
    // registration puts it among the tabs there are. False when no such place waits for one.
    bool PlaceBoard(const QString& name, QWidget* view);
    // Applies g_bPaneFloat to every pane.
    void ApplyPaneLock();
    // Replaces the modal question boxes (tests).
    void SetQuestion(Question question) { m_Question = std::move(question); }

    CMainStatusBar* StatusBar() const { return m_pStatusBar; }
    QTabWidget* Views() const { return m_pViews; }
    QAction* CommandAction(int id) const { return m_Actions.value(id); }
    // The dock of a registered pane by id; null for an id not registered (or a login step's
    // pane not made).
    CDockablePaneCtrl* Pane(int id) const;
    // From a login step: the dock of the registered login-step pane `id` around `form` (taken
    // over), placed as registered; the dock already made, when there is one (form deleted).
    // Null for another id (form deleted).
    CDockablePaneCtrl* OpenPane(int id, QWidget* form);
    CDockablePaneCtrl* OrderPane() const { return Pane(PANE_ORDER_ENTRY); }
    CHalvexDockablePane* OrderListPane() const;
    CDockablePaneCtrl* PublicPane(int kind) const;
    CHandOverThreads& HandOverThreads() { return m_Threads; }
    int ApplicationLook() const { return m_nLook; }
    // True once the close sequence has run.
    bool IsClosed() const { return m_bClosed; }

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void BuildMenus();
    int CreatePanes();
    int OpenBoards();
    void DockPanes();
    void DockPane(std::size_t index);
    CDockablePaneCtrl* MakeDock(const TFramePane& pane, QWidget* form);
    void WaitForInitialData();
    void OnClock();
    void CloseTerminal();
    void RouteMessages();
    void SetLook(int id);
    void ShowLatestMessage();
    void SaveLayout();
    void RestoreLayout();
    bool Ask(const QString& text, const QString& caption);
    QWidget* Placeholder(const QString& window);

    CSystemData* m_pSystemData;
    TFrameWindows m_Windows;
    CHandOverThreads m_Threads;
    CPositionBook m_PositionBook;

    // UI thread.
    QTabWidget* m_pViews = nullptr;
    CMainStatusBar* m_pStatusBar = nullptr;
    QMenu* m_pPaneMenu = nullptr;
    QHash<int, QAction*> m_Actions;
    std::vector<CDockablePaneCtrl*> m_Panes;  // by the index of its registration
    std::vector<QPointer<QWidget>> m_Boards;  // likewise; null once closed
    std::vector<QPointer<QMessageBox>> m_ErrorBoxes;
    QTimer m_ClockTimer;
    Question m_Question;
    int m_nLook = 209;
    bool m_bHandlerRegistered = false;
    bool m_bWorkersStarted = false;
    bool m_bPanesDocked = false;  // DockPanes has run: a pane made later is docked at once
    bool m_bClosed = false;

    // Set by the dialogs on the UI thread, read by the core's threads.
    std::array<std::atomic<CDeferredDeliveryService*>, 2> m_DeferredDialogs{};
    CQueryDialogSlot<CQrySpdApplyService> m_SpdApplyQuery;
    CQueryDialogSlot<CQryCombPositionService> m_CombPositionQuery;
    std::atomic<bool> m_bMessagePending{false};
};
