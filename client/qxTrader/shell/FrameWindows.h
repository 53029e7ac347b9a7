#pragma once
// Where the windows and engines plug into the main frame: the boards as tabs, the panes as
// docks, the steps at the trade login and at the close, the routes of the window messages
// they handle, and one opener per menu command. The frame names none of them; it makes and
// places what is registered here. A board or pane without a maker is not built yet: the frame
// shows a placeholder in its place. Makers and steps run on the UI thread; the frame takes
// over what a maker returns.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ui/MessageBase.h"

class QObject;
class QWidget;
class CMainFrame;
class CFrameViews;

// The panes' ids; a pane's id names its dock in the saved layout ("pane<id>").
enum : int {
    PANE_ORDER_LIST = 310,
    PANE_ORDER_ENTRY = 314,
    PANE_PUBLIC_FIRST = 316,  // + TPublicDialogKind
};
// The arbitrage run view's pane ("套利组合").
constexpr int kArbitragePaneId = 159;

// A tab of the central area.
struct TFrameBoard {
    QString title;    // the tab's caption
    QString name;     // the window's name, for the placeholder
    QString failure;  // the box shown when `make` returns null, which fails the frame
    // The column layouts it shows (grid kinds): a changed layout is passed on to it.
    std::vector<int> gridKinds;
    std::function<QWidget*(CMainFrame&)> make;
    // Made by a login step, which hands it to CMainFrame::PlaceBoard: no tab until then.
    bool atLogin = false;
};

// A docking pane. Placed in `area`, beside the pane `besideOf` (split to its right), or as a
// tab of the pane `tabOf`; ids of panes registered before it, 0 for none.
struct TFramePane {
    int id = 0;
    QString title;
    Qt::DockWidgetArea area = Qt::BottomDockWidgetArea;
    int besideOf = 0;
    int tabOf = 0;
    bool hidden = false;  // hidden by default
    // Made by a login step through CMainFrame::OpenPane, not with the frame; until then (and
    // when the step makes none) the pane does not exist.
    bool atLogin = false;
    bool raised = false;  // the shown tab of its group
    int minimumWidth = 0;
    int minimumHeight = 0;
    QString failure;  // the box shown when `make` returns null, which fails the frame
    std::function<QWidget*(CMainFrame&)> make;
    // Runs once with what `make` returned, when the core's initial data and the boards are
    // there (before the first login steps).
    std::function<void(QWidget* form)> ready;
    // The column layouts it shows and, per kind, the window inside it that takes the change
    // (null: none now).
    std::vector<int> gridKinds;
    std::function<QObject*(int gridKind)> gridTarget;
};

// The order of the steps at the trade login; at the close they run the other way round.
enum TFrameStepOrder : int {
    STEP_STOP_PROFIT_ORDERS = 5,  // read before anything trades, written after all has stopped
    STEP_USER_STRATEGY = 10,
    STEP_ARBITRAGE = 20,
    STEP_KEYS = 30,
};

// A step at every trade login (the first from the frame's creation), or at the close between
// the stop of the market data and the stop of the core's queues.
struct TFrameStep {
    int order = 0;
    std::function<void(CMainFrame&)> run;
};

// A window message the frame passes on; every route of a number gets it, in order.
struct TFrameRoute {
    UINT message = 0;
    std::function<LRESULT(CMainFrame&, WPARAM, LPARAM)> handle;
};

struct TFrameWindows {
    std::vector<TFrameBoard> boards;
    std::vector<TFramePane> panes;
    std::vector<TFrameStep> loginSteps;
    std::vector<TFrameStep> closeSteps;
    std::vector<TFrameRoute> routes;
    // Menu command id -> what opens its window (modal, modeless, single instance: its own
    // business).
    std::map<int, std::function<void(CMainFrame&)>> commands;
    // What the hand-over threads feed (the order lists, the account panes); null: nothing.
    std::shared_ptr<CFrameViews> views;

    // The registered board of that name or pane of that id; null when there is none.
    TFrameBoard* Board(const QString& name);
    TFramePane* Pane(int id);
};
