#include "shell/FrameWindows.h"

#include "core/FrameViews.h"
#include "settings/GridColumns.h"

TFrameBoard* TFrameWindows::Board(const QString& name) {
    for (TFrameBoard& board : boards)
        if (board.name == name) return &board;
    return nullptr;
}

TFramePane* TFrameWindows::Pane(int id) {
    for (TFramePane& pane : panes)
        if (pane.id == id) return &pane;
    return nullptr;
}

TFrameWindows TerminalPlaces() {
    TFrameWindows places;
    // The boards' tab captions end in six blanks; the quote board is the active one.
    places.boards.push_back({QStringLiteral("自定义行情      "), QStringLiteral("自定义行情"),
                             QStringLiteral("创建主行情显示界面失败！"), {GRID_CUSTOM_QUOTE}, {}});
    places.boards.push_back({QStringLiteral("期权T型报价行情      "), QStringLiteral("期权T型报价行情"),
                             QStringLiteral("创建期权行情显示界面失败！"),
                             {GRID_OPTION_T_QUOTE, GRID_OPTION_RISK}, {}});

    // Along the bottom: order entry, the order lists, the account panes as tabs of one dock.
    TFramePane entry;
    entry.id = PANE_ORDER_ENTRY;
    entry.title = QStringLiteral("委托下单板");
    entry.minimumWidth = 376;
    entry.minimumHeight = 249;
    entry.failure = QStringLiteral("创建委托下单板失败");
    places.panes.push_back(entry);

    TFramePane orders;
    orders.id = PANE_ORDER_LIST;
    orders.title = QStringLiteral("委托单");
    orders.besideOf = PANE_ORDER_ENTRY;
    orders.gridKinds = {GRID_UNTRADED_ORDERS,    GRID_ALL_ORDERS,         GRID_CONDITION_ORDERS, GRID_STOP_PROFIT_PARAMS,
                        GRID_STOP_PROFIT_ORDERS, GRID_QUOTE_ORDERS,       GRID_RFQ_RECORDS};
    places.panes.push_back(orders);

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
