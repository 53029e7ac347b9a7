#include "shell/TerminalWindows.h"

#include <QMainWindow>
#include <QPointer>
#include <QShortcut>
#include <QTabWidget>
#include <glog/logging.h>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "boards/MultyLevelView.h"
#include "boards/qxArbitrageMdView.h"
#include "boards/qxOptionMdView.h"
#include "boards/qxTraderView.h"
#include "core/CoreGlobals.h"
#include "core/EventSound.h"
#include "core/SystemData.h"
#include "core/WindowMessages.h"
#include "settings/GridColumns.h"
#include "settings/Options.h"
#include "settings/OrderErrorPrompts.h"
#include "settingsdlg/OptionDlg.h"
#include "shell/AboutDlg.h"
#include "shell/BoardPrint.h"
#include "shell/CustomTacticDockablePane.h"
#include "strategy/CustomTacticApi.h"
#include "shell/MainFrameMenu.h"
#include "shell/MainFrm.h"
#include "shell/qxTrader.h"
#include "strategy/CustomArbitrageApiImpl.h"
#include "strategy/StopProfitOrderKeeper.h"
#include "trading/AccountGrids.h"
#include "trading/ArbitrageInstrDlg.h"
#include "trading/ArbitrageRunDlg.h"
#include "trading/ArbitrageSetDlg.h"
#include "trading/BilateralOfferDlg.h"
#include "trading/DeferredDeliveryDialog.h"
#include "trading/HotKeyDlg.h"
#include "trading/HotKeyEngine.h"
#include "trading/Match_Qry.h"
#include "trading/OptRFQDlg.h"
#include "trading/OrderListPane.h"
#include "trading/OrderPaneDialog.h"
#include "trading/PasswordModifyDlg.h"
#include "trading/PrePayDlg.h"
#include "trading/QryCombPositionDlg.h"
#include "trading/QryOrder.h"
#include "trading/QrySpdApplyDlg.h"
#include "trading/QryStockDlg.h"
#include "trading/SpdApplyDlg.h"
#include "trading/StopProfitOrderDialog.h"
#include "trading/TradeAuthoritySetting.h"
#include "ui/AppLook.h"
#include "ui/MessageBox.h"
#include "ui/MessageWnd.h"

namespace {

// The windows the hooks reach; guarded pointers, as the frame owns and deletes them. It is
// also what the hand-over threads feed: the order lists and account panes, set on the UI
// thread while the frame is made, before the threads start.
struct TTerminalWindows : CFrameViews {
    COrderDialog* GetOrderDialog(int mode) override {
        return orderList != nullptr ? orderList->GetView(mode) : nullptr;
    }
    CPublicDialog* GetPublicDialog(int kind) override {
        return kind >= 0 && kind < PUBLIC_DIALOG_COUNT ? publicDialogs[kind] : nullptr;
    }
    int AssignOrderRows(const CBatchQueue::Batch& batch, std::vector<TOrderRow*>& rows) override {
        return orderList != nullptr ? orderList->AssignOrderRows(batch, rows) : -1;
    }

    COrderListPane* orderList = nullptr;
    QPointer<COrderListPaneWnd> orderListWnd;
    CPublicDialog* publicDialogs[PUBLIC_DIALOG_COUNT] = {};

    QPointer<CqxTraderView> board;
    QPointer<CqxOptionMdView> optionBoard;
    QPointer<COrderPaneDialog> pane;
    // Deferred delivery, neutral position: the frame's for its whole life.
    QPointer<CDeferredDeliveryDialog> declarations[2];
    std::unique_ptr<CHotKeyEngine> hotKeys;  // g_pHotKeyEngine
    // g_pArbitrageApi; released at the close, deleted with the windows.
    std::unique_ptr<CCustomArbitrageApiImpl, void (*)(CCustomArbitrageApiImpl*)> arbitrage{
        nullptr, [](CCustomArbitrageApiImpl* engine) {
            if (g_pArbitrageApi == engine) g_pArbitrageApi = nullptr;
            delete engine;
        }};
    // The arbitrage board and run view, made with the engine.
    QPointer<CqxArbitrageMdView> arbitrageBoard;
    QPointer<CArbitrageRunDlg> arbitrageRun;
    // The option board's exchange entries while a board is open; empty without one (the RFQ
    // dialog then lists the exchanges of the option index).
    std::function<TRFQExchangeList()> optionBoardExchanges;
    // The single-instance query dialogs; each deletes itself when closed.
    QPointer<CQryStockDlg> stockQuery;
    QPointer<CQryCombPositionDlg> combPositionQuery;
    QPointer<CQrySpdApplyDlg> spdApplyQuery;
    // The user strategy's pane, once the trade login made it.
    QPointer<CCustomTacticDockablePane> tactic;
    // The day's stop-profit order file, from the first trade login to the close.
    std::unique_ptr<CStopProfitOrderKeeper> stopProfitOrders;
};

// The query dialogs' commands: a new window each time, or one at most (a second command does
// nothing while it is open).
void PlugQueryDialogs(TFrameWindows& frameWindows, const std::shared_ptr<TTerminalWindows>& windows) {
    auto& commands = frameWindows.commands;
    commands[ID_QUERY_ORDER] = [](CMainFrame& frame) { (new CQryOrder(g_pSystemData, &frame))->show(); };
    commands[ID_QUERY_TRADE] = [](CMainFrame& frame) { (new cMatch_Qry(g_pSystemData, &frame))->show(); };
    commands[ID_QUERY_STOCK] = [windows](CMainFrame& frame) {
        if (windows->stockQuery) return;
        windows->stockQuery = new CQryStockDlg(g_pSystemData, &frame);
        windows->stockQuery->show();
    };
    // Nothing in the terminal sends it; whoever does refreshes the open stock query.
    frameWindows.routes.push_back({WM_STOCK_QUERY_REFRESH, [windows](CMainFrame&, WPARAM, LPARAM) -> LRESULT {
                                       if (windows->stockQuery) windows->stockQuery->RefreshStock();
                                       return 0;
                                   }});
    commands[ID_QUERY_COMB_POSITION] = [windows](CMainFrame& frame) {
        if (windows->combPositionQuery) return;
        windows->combPositionQuery = new CQryCombPositionDlg(frame.CombPositionQuerySlot(), g_pSystemData, &frame);
        windows->combPositionQuery->show();
    };
    commands[ID_QUERY_SPD_APPLY] = [windows](CMainFrame& frame) {
        if (windows->spdApplyQuery) return;
        windows->spdApplyQuery = new CQrySpdApplyDlg(frame.SpdApplyQuerySlot(), g_pSystemData, &frame);
        windows->spdApplyQuery->show();
    };
}

QWidget* MakeQuoteBoard(const std::shared_ptr<TTerminalWindows>& windows) {
    auto* board = new CqxTraderView(nullptr, g_pSystemData);
    TQuoteBoardHooks& hooks = board->Hooks();
    // Both hand-overs arrive queued on the UI thread; the pane may be gone by then.
    hooks.SelectOrderInstrument = [windows](unsigned char side, CTqxInstrumentField* instrument) {
        if (windows->pane) windows->pane->SetInstrument(side, instrument);
    };
    hooks.ShowOrderInstrument = [windows](CTqxInstrumentField* instrument) {
        if (windows->pane && instrument != nullptr) windows->pane->SetInstrument(255, instrument);
    };
    PlugHotKeyEngine(hooks, [windows]() -> COrderPaneDialog* { return windows->pane; });
    hooks.ExtendRowMenu = [windows](QMenu& menu, int side, const CTqxDepthMarketDataField* quote) {
        if (windows->tactic) windows->tactic->ExtendQuoteMenu(menu, side, quote);
    };
    windows->board = board;
    // The arbitrage board rereads its look with the own list.
    hooks.OwnListChanged = [windows] {
        if (windows->arbitrageBoard) ::PostMessage(windows->arbitrageBoard, WM_GRID_SETTINGS_CHANGED, 0, 0);
    };
    if (board->OnInitialUpdate() != 0) {
        delete board;
        return nullptr;
    }
    return board;
}

void OpenOptionRFQ(QWidget* parent, const std::shared_ptr<TTerminalWindows>& windows,
                   const std::string& optionID, int exchangeIndex);

QWidget* MakeOptionBoard(const std::shared_ptr<TTerminalWindows>& windows) {
    auto* board = new CqxOptionMdView(nullptr, g_pSystemData);
    windows->optionBoard = board;
    TOptionBoardHooks& hooks = board->Hooks();
    hooks.SelectOrderInstrument = [windows](unsigned char side, CTqxInstrumentField* option) {
        if (windows->pane) windows->pane->SetInstrument(side, option);
    };
    hooks.OpenRFQ = [windows, board](const std::string& optionID, int exchangeIndex) {
        OpenOptionRFQ(board, windows, optionID, exchangeIndex);
    };
    if (board->OnInitialUpdate() != 0) {
        delete board;
        return nullptr;
    }
    // The RFQ dialog lists the board's exchanges while the board is there.
    QPointer<CqxOptionMdView> guarded(board);
    windows->optionBoardExchanges = [guarded] {
        TRFQExchangeList list;
        if (!guarded) return list;
        const QStringList names = guarded->ExchangeNames();
        for (int i = 1; i < names.size(); ++i) list.push_back({names[i], guarded->UnderlyingsOf(i)});
        return list;
    };
    QObject::connect(board, &QObject::destroyed, [windows] { windows->optionBoardExchanges = nullptr; });
    return board;
}

QWidget* MakeOrderPane(const std::shared_ptr<TTerminalWindows>& windows) {
    auto* pane = new COrderPaneDialog;
    windows->pane = pane;
    PlugHotKeyEngine(pane->Hooks());
    pane->Hooks().addOrderErrorPrompt = AddOrderErrorPrompt;
    pane->Hooks().selectTradingCode = [windows](const CTqxTradingCodeField* code) {
        if (windows->tactic && windows->tactic->Api() != nullptr && code != nullptr)
            windows->tactic->Api()->SelectTradingCode(*code);
    };
    pane->Hooks().conditionOrder = [pane](TConditionOrder& order, double tick, const char* format) {
        RunPrePayDlg(order, tick, format, pane);
    };
    pane->OnInitialUpdate();
    return pane;
}

// The order lists and the five account panes, which the hand-over threads feed.
void PlugOrderLists(TFrameWindows& frameWindows, TAppHooks& hooks, const std::shared_ptr<TTerminalWindows>& windows) {
    TFramePane* orders = frameWindows.Pane(PANE_ORDER_LIST);
    orders->make = [windows](CMainFrame&) -> QWidget* {
        auto* pane = new COrderListPaneWnd(g_pSystemData);
        KeepTabTitlesWhole(pane->tabBar());
        windows->orderListWnd = pane;
        windows->orderList = pane;
        return pane->Window();
    };
    // The order-list view that shows each grid kind.
    orders->gridTarget = [windows](int kind) -> QObject* {
        static const std::map<int, int> modes = {
            {GRID_UNTRADED_ORDERS, ORDERS_UNTRADED},     {GRID_ALL_ORDERS, ORDERS_ALL},
            {GRID_CONDITION_ORDERS, ORDERS_CONDITION},   {GRID_STOP_PROFIT_PARAMS, ORDERS_STOP_PROFIT},
            {GRID_STOP_PROFIT_ORDERS, ORDERS_STOP_PROFIT}, {GRID_QUOTE_ORDERS, ORDERS_QUOTE},
            {GRID_RFQ_RECORDS, ORDERS_RFQ}};
        const auto mode = modes.find(kind);
        return mode != modes.end() ? dynamic_cast<QObject*>(windows->GetOrderDialog(mode->second)) : nullptr;
    };
    hooks.cancelAllOrder = [windows] {
        if (windows->orderListWnd) windows->orderListWnd->CancelAllOrder();
    };
    // A condition order filed, changed, sent or failed: its row in the condition list.
    frameWindows.routes.push_back({WM_CONDITION_ORDER_CHANGED, [windows](CMainFrame&, WPARAM wParam, LPARAM) -> LRESULT {
                                       COrderListDialog* view =
                                           windows->orderListWnd ? windows->orderListWnd->View(ORDERS_CONDITION) : nullptr;
                                       return view != nullptr ? view->UpdateConditionOrder(
                                                                    reinterpret_cast<const TConditionOrder*>(wParam))
                                                              : 0;
                                   }});
    // A stop-profit parameter (0) or order (1) filed or changed: the list of that index.
    frameWindows.routes.push_back({WM_STOP_PROFIT_ORDER_CHANGED, [windows](CMainFrame&, WPARAM wParam, LPARAM lParam) -> LRESULT {
                                       COrderListDialog* view =
                                           windows->orderListWnd ? windows->orderListWnd->View(ORDERS_STOP_PROFIT) : nullptr;
                                       CStopProfitOrderDialog* list =
                                           view != nullptr ? view->StopProfitList(static_cast<int>(lParam)) : nullptr;
                                       return list != nullptr ? list->OnStopProfitChanged(wParam, lParam) : 0;
                                   }});
    for (int kind = 0; kind < PUBLIC_DIALOG_COUNT; ++kind) {
        TFramePane* pane = frameWindows.Pane(PANE_PUBLIC_FIRST + kind);
        pane->make = [windows, kind](CMainFrame&) -> QWidget* {
            AccountFeed::Options feed;
            if (kind == PUBLIC_FUNDS) {
                LoadRtdCfg();
                feed.Address = g_strRtdAddress;
                feed.Port = static_cast<uint16_t>(g_nRtdPort);
                feed.AllowOtherUsers = g_bRtdAllowOtherUsers;
            }
            auto* dialog = new CAccountGridDialog(kind, g_pSystemData, feed);
            dialog->orderFromPosition = [windows](const CTqxInvestorPositionField& position) {
                if (windows->pane) windows->pane->LoadPosition(&position);
            };
            windows->publicDialogs[kind] = dialog;
            return dialog->Form();
        };
        pane->gridTarget = [windows, kind](int) -> QObject* {
            CPublicDialog* dialog = windows->GetPublicDialog(kind);
            return dialog != nullptr && dialog->HasWindow() ? dialog->Form() : nullptr;
        };
    }
}

void OpenOptions(CMainFrame& frame, const std::shared_ptr<TTerminalWindows>& windows) {
    TOptionWindows pages;
    pages.store = g_pSystemData;
    pages.userId = g_pSystemData->UserID;
    if (windows->pane) {
        pages.depthLadder = windows->pane->Ladder();
        pages.applyOrderTypeOption = [windows](bool hide) {
            if (windows->pane) windows->pane->ApplyOrderTypeOption(hide ? 1 : 0);
        };
    }
    pages.setAutoCancel = [](int mode, int seconds, int priceType, int ticks) {
        g_pSystemData->SetAutoCancel(mode, seconds, priceType, ticks);
    };
    pages.playSound = [](const std::string& path) { PlaySoundFile(path); };
    COptionDlg options(std::move(pages), &frame);
    options.exec();
}

// The option dialogs, modal over the frame. The board's "询价" cell opens the RFQ dialog with
// its option and exchange index; the menu with neither.
void OpenOptionRFQ(QWidget* parent, const std::shared_ptr<TTerminalWindows>& windows,
                   const std::string& optionID, int exchangeIndex) {
    TRFQExchangeList board;
    if (windows->optionBoardExchanges) board = windows->optionBoardExchanges();
    COptRFQDlg dialog(g_pSystemData, windows->optionBoardExchanges ? &board : nullptr, optionID,
                      exchangeIndex, parent);
    dialog.exec();
}

void PointOptionDialogsAt(TFrameWindows& frameWindows,
                          const std::shared_ptr<TTerminalWindows>& windows) {
    frameWindows.commands[ID_SPD_APPLY] = [](CMainFrame& frame) {
        CSpdApplyDlg dialog(g_pSystemData, &frame);
        dialog.exec();
    };
    frameWindows.commands[ID_BILATERAL_OFFER] = [](CMainFrame& frame) {
        CBilateralOfferDlg dialog(g_pSystemData, nullptr, &frame);
        dialog.exec();
    };
    frameWindows.commands[ID_RFQ] = [windows](CMainFrame& frame) {
        OpenOptionRFQ(&frame, windows, {}, 0);
    };
}

void PointKeysAt(TAppHooks& hooks, const std::shared_ptr<TTerminalWindows>& windows) {
    hooks.orderPaneExists = [windows] { return !windows->pane.isNull(); };
    hooks.newOrder = [windows] {
        if (windows->pane) windows->pane->NewOrder();
    };
    hooks.addPrice = [windows] {
        if (windows->pane) windows->pane->AddPrice();
    };
    hooks.subPrice = [windows] {
        if (windows->pane) windows->pane->SubPrice();
    };
    hooks.addVolume = [windows] {
        if (windows->pane) windows->pane->AddVolume();
    };
    hooks.subVolume = [windows] {
        if (windows->pane) windows->pane->SubVolume();
    };
    hooks.boardHotKey = [](char key) { return CqxTraderView::HotKeyOrder(key) != 0; };
    hooks.cancelLastOrder = [] { CancelLastOrder(); };
}

// Keyboard ordering: the engine once the trade login is done, its settings dialog, and F1,
// which brings the quote board to the front and switches keyboard ordering.
void PlugKeyboardOrdering(TFrameWindows& frameWindows, const std::shared_ptr<TTerminalWindows>& windows) {
    frameWindows.loginSteps.push_back({STEP_KEYS, [windows](CMainFrame&) {
                                           if (windows->hotKeys) return;
                                           windows->hotKeys = std::make_unique<CHotKeyEngine>();
                                           g_pHotKeyEngine = windows->hotKeys.get();
                                           g_pHotKeyEngine->LoadKeys();
                                       }});
    frameWindows.commands[ID_HOTKEY_SETTINGS] = [](CMainFrame& frame) {
        if (g_pHotKeyEngine == nullptr) return;
        CHotKeyDlg dialog(&frame);
        dialog.exec();
    };
}

// The arbitrage board as the third tab and the run view "套利组合" in its dock, on the engine
// just made: 1, or -1 when either has no place (neither is kept).
int CreateArbitrageWindows(CMainFrame& frame, const std::shared_ptr<TTerminalWindows>& windows) {
    CCustomArbitrageApiImpl* engine = windows->arbitrage.get();
    auto* board = new CqxArbitrageMdView(engine);
    auto* run = new CArbitrageRunDlg(engine);
    run->SetBoard(board);
    TArbitrageBoardHooks& hooks = board->Hooks();
    hooks.OpenInstrumentDialog = [&frame, board, engine](const std::string& name, const std::vector<std::string>& names) {
        CArbitrageInstrDlg dialog(name, names, board, engine, g_pSystemData, &frame);
        dialog.exec();
    };
    hooks.AddGroup = [&frame, windows, engine](const std::string& name) {
        CArbitrageSetDlg dialog(name, windows->arbitrageRun, engine, g_pSystemData, &frame);
        dialog.exec();
    };
    board->OnInitialUpdate();
    run->OnInitialUpdate();
    if (frame.OpenPane(kArbitragePaneId, run) == nullptr) {  // the run view is gone with it
        delete board;
        LOG(ERROR) << "未能创建“套利组合”窗口";
        return -1;
    }
    windows->arbitrageRun = run;
    if (!frame.PlaceBoard(QStringLiteral("套利行情"), board)) {
        delete board;
        return -1;
    }
    windows->arbitrageBoard = board;
    return 1;
}

// The arbitrage engine: made once at the trade login with its windows, released at the close,
// before the core's queues stop; its groups' changes go to the run view.
void PlugArbitrage(TFrameWindows& frameWindows, const std::shared_ptr<TTerminalWindows>& windows) {
    frameWindows.loginSteps.push_back({STEP_ARBITRAGE, [windows](CMainFrame& frame) {
                                           if (windows->arbitrage) return;
                                           windows->arbitrage.reset(new CCustomArbitrageApiImpl(g_pSystemData));
                                           g_pArbitrageApi = windows->arbitrage.get();
                                           // The application's hooks keep `windows` past the core: the
                                           // engine leaves the store while it is there, also when the
                                           // frame goes without its close steps.
                                           QObject::connect(&frame, &QObject::destroyed,
                                                            [windows] { windows->arbitrage.reset(); });
                                           if (g_pArbitrageApi->Init() != 0) {
                                               LOG(ERROR) << "初始化套利交易api失败";
                                           } else {
                                               LOG(INFO) << "初始化套利交易api成功。";
                                               if (CreateArbitrageWindows(frame, windows) > 0) return;
                                               LOG(ERROR) << "创建套利合约行情窗体和套利组合运行窗体失败。";
                                           }
                                           // The windows' run view goes with the engine it shows.
                                           if (windows->arbitrageRun) delete windows->arbitrageRun;
                                           g_pArbitrageApi->Release();
                                           windows->arbitrage.reset();
                                       }});
    frameWindows.closeSteps.push_back({STEP_ARBITRAGE, [windows](CMainFrame&) {
                                           if (windows->arbitrage) windows->arbitrage->Release();
                                       }});
    frameWindows.routes.push_back({WM_ARBITRAGE_GROUP_CHANGED, [windows](CMainFrame&, WPARAM groupID, LPARAM) -> LRESULT {
                                       if (windows->arbitrageRun) windows->arbitrageRun->RefreshGroup(static_cast<int>(groupID));
                                       return 0;
                                   }});
}

// The user strategy: its pane "用户策略" once the trade login is done, when the strategy
// library starts and has a window; released at the close, before the core's queues stop.
void PlugUserStrategy(TFrameWindows& frameWindows, const std::shared_ptr<TTerminalWindows>& windows) {
    TFramePane pane;
    pane.id = PANE_USER_STRATEGY;
    pane.title = QStringLiteral("用户策略");
    // A tab of "套利组合" beside the order lists; on its own, docked on the right.
    pane.area = Qt::RightDockWidgetArea;
    pane.tabOf = kArbitragePaneId;
    pane.atLogin = true;
    frameWindows.panes.push_back(pane);
    frameWindows.loginSteps.push_back({STEP_USER_STRATEGY, [windows](CMainFrame& frame) {
        if (windows->tactic) return;
        auto* form = new CCustomTacticDockablePane;
        if (form->CreateTacticApi(TacticLibraryPath()) != 0) {
            LOG(INFO) << "初始化用户策略API失败。不创建用户策略面板窗体。";
            delete form;
            return;
        }
        LOG(INFO) << "初始化用户策略API成功。创建用户策略显示面板窗体。";
        if (form->CreateTacticWindow() != 0) {
            LOG(ERROR) << "创建用户策略显示窗体失败";
            ::PostMessageBox(QStringLiteral("创建用户策略显示窗体失败"));
            delete form;
            return;
        }
        windows->tactic = form;
        frame.OpenPane(PANE_USER_STRATEGY, form);
    }});
    frameWindows.closeSteps.push_back({STEP_USER_STRATEGY, [windows](CMainFrame&) {
        if (windows->tactic) windows->tactic->ReleaseTacticApi();
    }});
}

// The day's stop-profit orders: read at the first trade login, kept on disk after each change
// and written at the close, whether or not the order lists show them.
void PlugStopProfitOrders(TFrameWindows& frameWindows, const std::shared_ptr<TTerminalWindows>& windows) {
    frameWindows.loginSteps.push_back({STEP_STOP_PROFIT_ORDERS, [windows](CMainFrame& frame) {
        if (windows->stopProfitOrders || g_pSystemData == nullptr) return;
        windows->stopProfitOrders = std::make_unique<CStopProfitOrderKeeper>(
            *g_pSystemData, "customize/", g_pSystemData->UserID, g_pSystemData->TradingDay);
        windows->stopProfitOrders->Start();
        // The application's hooks keep `windows` past the core; the last write comes while
        // the store is there, when the frame goes without its close steps too.
        QObject::connect(&frame, &QObject::destroyed, [windows] { windows->stopProfitOrders.reset(); });
    }});
    frameWindows.closeSteps.push_back({STEP_STOP_PROFIT_ORDERS, [windows](CMainFrame&) {
        if (windows->stopProfitOrders) windows->stopProfitOrders->Close();
    }});
}

void PlugF1(CMainFrame& frame, const std::shared_ptr<TTerminalWindows>& windows) {
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), &frame);
    f1->setContext(Qt::ApplicationShortcut);
    QObject::connect(f1, &QShortcut::activated, &frame, [&frame, windows] {
        if (g_pHotKeyEngine == nullptr || !windows->board) return;
        frame.Views()->setCurrentWidget(windows->board);
        CqxTraderView::ToggleKeyboardOrder();
    });
}

// Turning to the option board's tab shows the T of the quote board's current instrument.
void PlugOptionBoardFollowsQuoteBoard(CMainFrame& frame, const std::shared_ptr<TTerminalWindows>& windows) {
    QTabWidget* views = frame.Views();
    QObject::connect(views, &QTabWidget::currentChanged, &frame, [views, windows](int index) {
        if (index < 0 || !windows->board || !windows->optionBoard) return;
        if (!views->tabText(index).contains(QStringLiteral("期权T型报价行情"))) return;
        CqxOptionMdView::SelectUnderlying(windows->board->SelectedInstrument());
    });
}

// The print commands act on the board of the active tab.
void PlugBoardPrinting(TFrameWindows& frameWindows) {
    frameWindows.commands[ID_FILE_PRINT] = [](CMainFrame& frame) { PrintBoard(frame.Views()->currentWidget(), &frame); };
    frameWindows.commands[ID_FILE_PRINT_DIRECT] = [](CMainFrame& frame) {
        PrintBoardDirect(frame.Views()->currentWidget(), &frame);
    };
    frameWindows.commands[ID_FILE_PRINT_PREVIEW] = [](CMainFrame& frame) {
        PreviewBoard(frame.Views()->currentWidget(), &frame);
    };
}

// Made before the frame's handler runs, so that they see every declaration order of the day.
void MakeDeclarationDialogs(CMainFrame& frame, const std::shared_ptr<TTerminalWindows>& windows) {
    for (int which = 0; which < 2; ++which) {
        auto* dialog = new CDeferredDeliveryDialog(which == 0 ? 1 : 0, g_pSystemData, &frame);
        windows->declarations[which] = dialog;
        frame.SetDeferredDeliveryDialog(which, dialog);
    }
}

void PlugTradingDialogs(TFrameWindows& frameWindows, const std::shared_ptr<TTerminalWindows>& windows) {
    frameWindows.commands[ID_PASSWORD_MODIFY] = [](CMainFrame& frame) {
        CPasswordModifyDlg dialog(g_pSystemData, &frame);
        dialog.exec();
    };
    frameWindows.commands[ID_TRADE_AUTHORITY] = [](CMainFrame& frame) {
        CTradeAuthoritySetting dialog(g_pSystemData, nullptr, &frame);
        dialog.exec();
    };
    frameWindows.commands[ID_DEFERRED_DECLARATION] = [windows](CMainFrame&) {
        if (windows->declarations[0]) windows->declarations[0]->Open();
    };
    frameWindows.commands[ID_NEUTRAL_DECLARATION] = [windows](CMainFrame&) {
        if (windows->declarations[1]) windows->declarations[1]->Open();
    };
}

}  // namespace

TFrameWindows TerminalPlaces() {
    TFrameWindows places;
    // The boards' tab captions end in six blanks; the quote board is the active one.
    places.boards.push_back({QStringLiteral("自定义行情      "), QStringLiteral("自定义行情"),
                             QStringLiteral("创建主行情显示界面失败！"), {GRID_CUSTOM_QUOTE}, {}});
    places.boards.push_back({QStringLiteral("期权T型报价行情      "), QStringLiteral("期权T型报价行情"),
                             QStringLiteral("创建期权行情显示界面失败！"),
                             {GRID_OPTION_T_QUOTE, GRID_OPTION_RISK}, {}});

    // Order entry on the right, the whole height; along the bottom the order lists and the
    // account panes as tabs of one dock.
    TFramePane entry;
    entry.id = PANE_ORDER_ENTRY;
    entry.title = QStringLiteral("委托下单板");
    entry.area = Qt::RightDockWidgetArea;
    entry.minimumWidth = 376;
    entry.minimumHeight = 249;
    entry.failure = QStringLiteral("创建委托下单板失败");
    places.panes.push_back(entry);

    TFramePane orders;
    orders.id = PANE_ORDER_LIST;
    orders.title = QStringLiteral("委托单");
    orders.gridKinds = {GRID_UNTRADED_ORDERS,    GRID_ALL_ORDERS,         GRID_CONDITION_ORDERS, GRID_STOP_PROFIT_PARAMS,
                        GRID_STOP_PROFIT_ORDERS, GRID_QUOTE_ORDERS,       GRID_RFQ_RECORDS};
    orders.raised = true;  // in front of the panes that join it as tabs
    places.panes.push_back(orders);

    // The arbitrage board and run view, made with the engine at the trade login: the third tab,
    // and a tab beside the order lists that the user strategy's pane joins.
    TFrameBoard arbitrageBoard{QStringLiteral("套利行情      "), QStringLiteral("套利行情"), {}, {}, {}};
    arbitrageBoard.atLogin = true;
    places.boards.push_back(arbitrageBoard);
    TFramePane arbitrage;
    arbitrage.id = kArbitragePaneId;
    arbitrage.title = QStringLiteral("套利组合");
    arbitrage.tabOf = PANE_ORDER_LIST;
    arbitrage.atLogin = true;
    places.panes.push_back(arbitrage);

    const char* const titles[PUBLIC_DIALOG_COUNT] = {"持仓", "成交记录", "资金", "交易信息", "询价通知"};
    const int gridKinds[PUBLIC_DIALOG_COUNT] = {GRID_POSITIONS, GRID_TRADES, GRID_FUNDS, GRID_MESSAGES,
                                                GRID_RFQ_NOTICES};
    for (int kind = 0; kind < PUBLIC_DIALOG_COUNT; ++kind) {
        TFramePane pane;
        pane.id = PANE_PUBLIC_FIRST + kind;
        pane.title = QString::fromUtf8(titles[kind]);
        if (kind == 0) {
            pane.besideOf = PANE_ORDER_LIST;
            pane.raised = true;
        } else {
            pane.tabOf = PANE_PUBLIC_FIRST;
        }
        pane.hidden = kind == PUBLIC_RFQ_NOTICES;
        pane.failure = QStringLiteral("创建浮动窗体失败");
        pane.gridKinds = {gridKinds[kind]};
        places.panes.push_back(pane);
    }
    return places;
}

QMainWindow* CreateTerminalFrame(TAppHooks& hooks) {
    if (g_pSystemData == nullptr) {
        auto* plain = new QMainWindow;
        plain->setWindowTitle(QString::fromUtf8(FRAME_TITLE));
        plain->setWindowIcon(ProgramIcon());
        plain->resize(1280, 800);
        return plain;
    }
    auto windows = std::make_shared<TTerminalWindows>();
    static_assert(ID_VIEW_OPTIONS == ID_OPTIONS);
    TFrameWindows frameWindows = TerminalPlaces();
    frameWindows.views = windows;
    frameWindows.Board(QStringLiteral("自定义行情"))->make = [windows](CMainFrame&) { return MakeQuoteBoard(windows); };
    frameWindows.Board(QStringLiteral("期权T型报价行情"))->make = [windows](CMainFrame&) {
        return MakeOptionBoard(windows);
    };
    TFramePane* entry = frameWindows.Pane(PANE_ORDER_ENTRY);
    entry->make = [windows](CMainFrame&) { return MakeOrderPane(windows); };
    entry->ready = [](QWidget* form) { ::PostMessage(form, WM_ORDERPANE_FILL_ACCOUNTS); };
    PlugOrderLists(frameWindows, hooks, windows);
    frameWindows.commands[ID_VIEW_OPTIONS] = [windows](CMainFrame& frame) { OpenOptions(frame, windows); };
    PlugTradingDialogs(frameWindows, windows);
    PlugKeyboardOrdering(frameWindows, windows);
    PlugArbitrage(frameWindows, windows);
    PlugUserStrategy(frameWindows, windows);
    PlugStopProfitOrders(frameWindows, windows);
    PointOptionDialogsAt(frameWindows, windows);
    PlugQueryDialogs(frameWindows, windows);
    PlugBoardPrinting(frameWindows);
    auto* frame = new CMainFrame(g_pSystemData, std::move(frameWindows));
    MakeDeclarationDialogs(*frame, windows);
    if (frame->Create() != 0) {
        delete frame;
        return nullptr;
    }
    PointKeysAt(hooks, windows);
    PlugF1(*frame, windows);
    PlugOptionBoardFollowsQuoteBoard(*frame, windows);
    return frame;
}
