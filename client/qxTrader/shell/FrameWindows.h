#pragma once
// Where the windows that later work builds plug into the main frame: one factory per view
// and pane kind and one opener per menu command. A factory or opener left empty means the
// window is not there yet: the frame shows a placeholder in its place, and its command says
// so in a small box. Each factory runs once, on the UI thread, while the frame is built; the
// frame takes over what it returns.

#include <functional>
#include <map>

class QWidget;
class CMainFrame;
class COrderListPane;
class CPublicDialog;

struct TFrameWindows {
    // The boards: tabs of the central area. Null from a set factory fails the frame's creation.
    std::function<QWidget*(CMainFrame&)> quoteBoard;
    std::function<QWidget*(CMainFrame&)> optionBoard;
    // The order entry form, hosted by the order entry pane.
    std::function<QWidget*(CMainFrame&)> orderForm;
    // The order dock pane with its order-list views.
    std::function<COrderListPane*(CMainFrame&)> orderList;
    // The form of an account pane of a TPublicDialogKind.
    std::function<CPublicDialog*(CMainFrame&, int kind)> publicForm;
    // Menu command id -> what opens its window (modal, modeless, single instance: its own
    // business).
    std::map<int, std::function<void(CMainFrame&)>> commands;
    // Run on every trade login (the first from the frame's creation): the engines and panes
    // that the trader's rights allow, each made once.
    std::function<void(CMainFrame&)> traderLoginDone;
};
