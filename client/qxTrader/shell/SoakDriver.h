#pragma once
// What scripts/soak asks of the program, through its environment:
//   QX_SOAK=DIR  once logged in with data, the terminal trades as a trader who leaves it on
//                all day: the boards and lists open, orders placed and cancelled from the order
//                pane at a steady rate while the market is open, a parked order filed on each
//                close the front tells, for the next open, a stop-profit parameter started for
//                the instrument it trades and the demo's arbitrage group run from the run view.
//                It records into DIR what tools/soak/qxSoakReport compares with the front
//                (tools/soak/SoakCompare.h names the files): every
//                trade row as it appears in the trade list, quote arrivals, one sample a second
//                (resident memory, CPU, the UI thread's answer to a post made every 100 ms, the
//                time from a quote's arrival to the quote board's next paint), each parked
//                order's filing and release, and at the end the positions and funds as shown,
//                the stop-profit orders, the groups as the run view shows them and their orders.
//                When the file DIR/stop appears it writes the end record and the program ends.

class QMainWindow;

// UI thread, after the main window is shown; nothing without QX_SOAK.
void StartSoakDriver(QMainWindow* window);
