#include "shell/TerminalWindows.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <string>

#include "boards/MultyLevelView.h"
#include "boards/qxTraderView.h"
#include "core/CoreGlobals.h"
#include "core/EventSound.h"
#include "core/SystemData.h"
#include "shell/AboutDlg.h"
#include "shell/MainFrameMenu.h"
#include "shell/MainFrm.h"
#include "shell/OptionDlg.h"
#include "shell/qxTrader.h"
#include "trading/OrderPaneDialog.h"
#include "trading/PrePayDlg.h"

namespace {

// The windows the hooks reach; guarded pointers, as the frame owns and deletes them.
struct TTerminalWindows {
    QPointer<CqxTraderView> board;
    QPointer<COrderPaneDialog> pane;
};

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
    windows->board = board;
    if (board->OnInitialUpdate() != 0) {
        delete board;
        return nullptr;
    }
    return board;
}

QWidget* MakeOrderPane(const std::shared_ptr<TTerminalWindows>& windows) {
    auto* pane = new COrderPaneDialog;
    windows->pane = pane;
    pane->Hooks().conditionOrder = [pane](TConditionOrder& order, double tick, const char* format) {
        RunPrePayDlg(order, tick, format, pane);
    };
    pane->OnInitialUpdate();
    return pane;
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
}

}  // namespace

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
    TFrameWindows frameWindows;
    frameWindows.quoteBoard = [windows](CMainFrame&) { return MakeQuoteBoard(windows); };
    frameWindows.orderForm = [windows](CMainFrame&) { return MakeOrderPane(windows); };
    frameWindows.commands[ID_VIEW_OPTIONS] = [windows](CMainFrame& frame) { OpenOptions(frame, windows); };
    auto* frame = new CMainFrame(g_pSystemData, std::move(frameWindows));
    if (frame->Create() != 0) {
        delete frame;
        return nullptr;
    }
    PointKeysAt(hooks, windows);
    return frame;
}
