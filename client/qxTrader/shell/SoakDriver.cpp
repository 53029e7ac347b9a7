#include "shell/SoakDriver.h"

#include <glog/logging.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "boards/qxTraderView.h"
#include "core/ConditionOrder.h"
#include "core/CoreGlobals.h"
#include "core/MarketDataSpiHandler.h"
#include "core/SystemData.h"
#include "settings/Options.h"
#include "shell/DemoGallery.h"
#include "shell/FrameWindows.h"
#include "shell/MainFrm.h"
#include "trading/AccountGrids.h"
#include "trading/ArbitrageRunDlg.h"
#include "trading/OrderListPane.h"
#include "trading/PrePayDlg.h"
#include "ui/DockablePaneCtrl.h"
#include "ui/GridCtrl.h"

namespace {

using TSteady = std::chrono::steady_clock;

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }
std::int64_t SteadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(TSteady::now().time_since_epoch()).count();
}

// A file of the record: its header once, lines appended and flushed as they come, so that a
// terminal that dies still leaves what it saw.
class CRecordFile {
  public:
    CRecordFile(const QString& path, const char* header) : m_Out(path.toStdString(), std::ios::trunc) {
        m_Out << header << '\n' << std::flush;
    }
    void Line(const std::string& line) { m_Out << line << '\n' << std::flush; }

  private:
    std::ofstream m_Out;
};

std::string Join(std::initializer_list<std::string> cells) {
    std::string line;
    for (const std::string& cell : cells) {
        if (!line.empty() || &cell != cells.begin()) line += '\t';
        line += cell;
    }
    return line;
}

// Every quote the store hands over, counted on the subscriber thread; the oldest arrival the
// quote board has not painted since is kept for the latency sample.
class CQuoteCounter : public CMarketDataSpiHandler {
  public:
    ~CQuoteCounter() override { Stop(); }
    void OnMarketData(CTqxDepthMarketDataField*) override {
        m_nCount.fetch_add(1, std::memory_order_relaxed);
        m_nLastMs.store(NowMs(), std::memory_order_relaxed);
        std::int64_t none = 0;
        m_nUnpaintedUs.compare_exchange_strong(none, SteadyUs(), std::memory_order_relaxed);
    }
    std::atomic<std::uint64_t> m_nCount{0};
    std::atomic<qint64> m_nLastMs{0};
    std::atomic<std::int64_t> m_nUnpaintedUs{0};
};

// Resident memory in KB and the process's CPU time in µs.
long ResidentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}
std::int64_t CpuUs() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000000LL + use.ru_utime.tv_usec + use.ru_stime.tv_usec;
}

// A grid's column by its title; -1 when the layout hides it.
int GridColumn(CGridCtrl& grid, const char* title) {
    const QString wanted = QString::fromUtf8(title);
    for (int c = 0; c < grid.GetColumnCount(); ++c)
        if (grid.model()->headerData(c, Qt::Horizontal).toString().trimmed() == wanted) return c;
    return -1;
}
std::string Cell(CGridCtrl& grid, int row, int column) {
    return column < 0 ? std::string() : grid.GetItemText(row, column).trimmed().toStdString();
}

constexpr int kTickMs = 100;
constexpr qint64 kDataWaitMs = 120000;
// The script's pace while the market is open: one step every this many ticks.
constexpr int kStepTicks = 5;
constexpr int kGroupTicks = 10;
const char* const kInstrument = "rb2705";

class CSoakDriver : public QObject {
  public:
    CSoakDriver(CMainFrame* frame, const QString& folder)
        : QObject(frame),
          m_pFrame(frame),
          m_Folder(folder),
          m_Trades(folder + "/trades.tsv", "ms\ttrade_id\torder_sys_id\tcontract\tdirection\toffset\tprice\tvolume"),
          m_Quotes(folder + "/quotes.tsv", "ms\tcount"),
          m_Samples(folder + "/samples.tsv", "ms\trss_kb\tcpu_pct\tui_ms\tlatency_ms") {
        connect(&m_Tick, &QTimer::timeout, this, [this] { Tick(); });
        m_nStartMs = NowMs();
        m_Tick.start(kTickMs);
        m_Sampler = std::thread([this] { Sample(); });
    }
    ~CSoakDriver() override { StopSampler(); }

  private:
    // --- UI thread ---------------------------------------------------------------------

    void Tick() {
        CSystemData* store = g_pSystemData;
        if (!m_bRunning) {
            if (store != nullptr && store->m_bInitDataReady.load() != 0 && HasQuotes(store)) {
                Begin();
            } else if (NowMs() - m_nStartMs > kDataWaitMs) {
                LOG_FIRST_N(ERROR, 1) << "soak: no data from the front";
            }
            return;
        }
        ReadTrades();
        WatchParked(store);
        if (m_nTicks % kGroupTicks == 0) WatchGroups();
        CloseBoxes();
        // A step may open a box (a refused send) with its own loop: it runs outside this timer,
        // which goes on meanwhile and closes the box.
        if (++m_nTicks % kStepTicks == 0 && !m_bStepping) {
            m_bStepping = true;
            QTimer::singleShot(0, this, [this] {
                if (g_pSystemData != nullptr) Step(g_pSystemData);
                m_bStepping = false;
            });
        }
    }

    // A message box is read and closed, as a trader at the desk would.
    void CloseBoxes() {
        if (m_bStartingGroup) return;  // its own question is answered by the run view's caller
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box == nullptr || !box->isVisible()) continue;
            LOG(WARNING) << "soak: a box closed: " << box->text().toStdString();
            box->done(QMessageBox::Ok);
        }
    }

    static bool HasQuotes(CSystemData* store) {
        std::shared_lock lock(store->m_SnapshotLock);
        return store->m_Snapshots.AnyQuote();
    }

    // The boards and lists a trader keeps open; the quote board's paints time the quotes.
    void Begin() {
        m_bRunning = true;
        const int panes[] = {PANE_ORDER_ENTRY, PANE_ORDER_LIST, PANE_PUBLIC_FIRST + int{PUBLIC_POSITIONS},
                             PANE_PUBLIC_FIRST + int{PUBLIC_TRADES}, PANE_PUBLIC_FIRST + int{PUBLIC_FUNDS},
                             kArbitragePaneId};
        for (int id : panes)
            if (CDockablePaneCtrl* dock = m_pFrame->Pane(id)) dock->show();
        m_pFrame->Views()->setCurrentIndex(0);
        if (auto* board = qobject_cast<CqxTraderView*>(m_pFrame->Views()->widget(0)))
            if (auto* grid = board->findChild<CGridCtrl*>()) grid->viewport()->installEventFilter(this);
        for (QWidget* w : m_pFrame->findChildren<QWidget*>())
            if (auto* form = dynamic_cast<CAccountGridDialog*>(w)) m_pAccountGrids[form->Kind()] = form;
        m_Counter.Start();
        m_bQuotesCounted = true;
        SetStopProfit(g_pSystemData);
        // The demo's group, run from the run view as a trader runs it, outside this timer: the
        // run asks its question in a loop of its own.
        QTimer::singleShot(0, this, [this] {
            m_bStartingGroup = true;
            RunDemoGroup(*m_pFrame);
            m_bStartingGroup = false;
            WatchGroups();
        });
        LOG(INFO) << "soak: running, record in " << m_Folder.toStdString();
    }

    // The stop-profit parameters a trader files for the instrument in its dialog, then started
    // from the parameter list: every opening fill from now on makes a stop-profit order.
    void SetStopProfit(CSystemData* store) {
        auto param = std::make_shared<TStopProfitParam>();
        std::snprintf(param->InstrumentID, sizeof param->InstrumentID, "%s", kInstrument);
        param->Running = 1;
        param->FixedTick = 5;
        param->MoveTick = 3;
        param->StopTick = 4;
        param->SendTick = 1;
        store->SetStopProfitParam(std::move(param));
        store->SetStopProfitParamRunning(kInstrument, true);
        CRecordFile(m_Folder + "/stop-params.tsv", "ms\tcontract").Line(Join({std::to_string(NowMs()), kInstrument}));
    }

    // The run view's groups as the trader sees them; when each first held a volume.
    void WatchGroups() {
        CArbitrageRunDlg* run = ArbitrageRunView(*m_pFrame);
        if (run == nullptr) return;
        CGridCtrl& g = run->Grid();
        const int group = run->ColumnOf(CArbitrageRunDlg::COLUMN_GROUP);
        const int volume = run->ColumnOf(CArbitrageRunDlg::COLUMN_OPEN_VOLUME);
        for (int r = 1; r < g.GetRowCount(); ++r) {
            const std::string id = Cell(g, r, group), open = Cell(g, r, volume);
            qint64& entered = m_GroupEntered[id];
            if (entered == 0 && !open.empty() && open != "0") entered = NowMs();
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const std::int64_t arrived = m_Counter.m_nUnpaintedUs.exchange(0, std::memory_order_relaxed);
            if (arrived != 0) {
                const std::int64_t us = SteadyUs() - arrived;
                std::int64_t seen = m_nLatencyMaxUs.load(std::memory_order_relaxed);
                while (us > seen && !m_nLatencyMaxUs.compare_exchange_weak(seen, us, std::memory_order_relaxed)) {}
            }
        }
        return QObject::eventFilter(watched, event);
    }

    // Every row of the trade list, once as it appears: a row that shows a trade a second time
    // is written again, so the report sees it doubled.
    void ReadTrades() {
        CAccountGridDialog* form = m_pAccountGrids[PUBLIC_TRADES];
        if (form == nullptr || form->IsSummary()) return;
        CGridCtrl& g = form->Grid();
        std::lock_guard lock(g.Lock());
        const int rows = g.GetRowCount();
        if (rows == m_nTradeRows) return;
        m_nTradeRows = rows;
        const int id = GridColumn(g, "成交编号"), sys = GridColumn(g, "系统报单号"), contract = GridColumn(g, "合约");
        const int side = GridColumn(g, "买卖"), offset = GridColumn(g, "开平"), price = GridColumn(g, "成交价格");
        const int volume = GridColumn(g, "成交量");
        std::map<std::string, int> shown;
        for (int r = 1; r < rows; ++r) {
            const std::string trade = Cell(g, r, id);
            if (trade.empty() || ++shown[trade] <= m_TradeRows[trade]) continue;
            m_TradeRows[trade] = shown[trade];
            m_Trades.Line(Join({std::to_string(NowMs()), trade, Cell(g, r, sys), Cell(g, r, contract), Cell(g, r, side),
                                Cell(g, r, offset), Cell(g, r, price), Cell(g, r, volume)}));
        }
    }

    // The script, at a steady pace while the market is open: a resting order below the
    // market, an opening order that trades, its close, then a cancel of what rests.
    void Step(CSystemData* store) {
        // Quotes flow only while the market is open and the front speaks: the orders wait for
        // them. A silent front stops them too, so the close a parked order waits after is the
        // one the front told: its next trading-state notice is then the open.
        const bool open = NowMs() - m_Counter.m_nLastMs.load() < 1500;
        const char state = TradingState(store);
        if (state == kStateTrading) {
            m_bParkedThisClose = false;
        } else if (state == kStateClosed && !open && !m_bParkedThisClose && m_nParkedWaiting == 0) {
            m_bParkedThisClose = true;
            FileParked(store);
            return;
        }
        if (!open) return;
        CTqxDepthMarketDataField q{};
        if (!store->ReadDepthMarketData(kInstrument, q)) return;
        const CTqxInstrumentField* instrument = store->GetInstrument(kInstrument);
        const double tick = instrument != nullptr && instrument->PriceTick > 0 ? instrument->PriceTick : 1;
        switch (m_nStep++ % 4) {
            case 0: Send("buy", "open", q.BidPrice1 - 10 * tick); break;
            case 1: Send("buy", "open", q.AskPrice1); break;
            case 2: Send("sell", "closeToday", q.BidPrice1); break;
            case 3:
                // The class has no meta-object of its own: findChild would take any tab widget.
                for (QTabWidget* tabs : m_pFrame->findChildren<QTabWidget*>())
                    if (auto* lists = dynamic_cast<COrderListPaneWnd*>(tabs)) {
                        const int prompt = g_nDelPrompt;
                        g_nDelPrompt = 0;
                        lists->CancelAllOrder();
                        g_nDelPrompt = prompt;
                        break;
                    }
                break;
        }
    }

    // The instrument's trading state as the front last told it, in the store's codes.
    static constexpr char kStateTrading = '3';
    static constexpr char kStateClosed = '6';
    static char TradingState(CSystemData* store) {
        const CTqxInstrumentField* instrument = store->GetInstrument(kInstrument);
        if (instrument == nullptr) return '\0';
        const char exchange[2] = {instrument->ExchangeID[0], '\0'};
        return store->GetInstrumentStatus(exchange, kInstrument);
    }

    // Never an order from a price the quote does not give.
    static bool Priced(double price) { return std::isfinite(price) && price > 0 && price < 1e12; }

    void Send(const char* side, const char* offset, double price) {
        if (!Priced(price)) return;
        const std::string text = QString::number(price, 'f', 2).toStdString();
        // A refusal is logged, not boxed: a box would hold the script's timer in its loop.
        SendFromOrderPane(*m_pFrame, kInstrument, side, offset, "1", text.c_str(), 0, 0);
    }

    // On the close, a parked order for the next open (released by the trading-state notice),
    // filed through the order pane's "预埋/条件" dialog as a trader files one.
    void FileParked(CSystemData* store) {
        CTqxDepthMarketDataField q{};
        if (!store->ReadDepthMarketData(kInstrument, q) || !Priced(q.BidPrice1)) return;
        const std::string price = QString::number(q.BidPrice1 * 0.98, 'f', 0).toStdString();
        LOG(INFO) << "soak: a parked order at " << price << " for the next open";
        if (TypeIntoOrderPane(*m_pFrame, kInstrument, "buy", "open", "1", price.c_str()) == nullptr) return;
        ++m_nParkedWaiting;  // until the dialog is seen and filed or gone
        m_bParkedDialog = true;
        QTimer::singleShot(0, m_pFrame, [this] {
            if (auto* button = m_pFrame->findChild<QAbstractButton*>(QStringLiteral("condition"))) button->click();
            // The dialog's own loop has ended here.
            if (m_bParkedDialog) {
                m_bParkedDialog = false;
                --m_nParkedWaiting;
            }
        });
    }

    void WatchParked(CSystemData* store) {
        if (m_bParkedDialog) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<CPrePayDlg*>(w);
                if (dialog == nullptr || !dialog->isVisible()) continue;
                // Every other one a price condition that the first trade after the open meets.
                const bool condition = m_Parked.size() % 2 == 1;
                if (auto* kind = dialog->findChild<QRadioButton*>(QString::fromLatin1(condition ? "radio1043" : "radio1042")))
                    kind->click();
                if (condition) {
                    if (auto* source = dialog->findChild<QComboBox*>(QStringLiteral("combo1045"))) source->setCurrentIndex(0);
                    if (auto* test = dialog->findChild<QComboBox*>(QStringLiteral("combo1046"))) test->setCurrentIndex(0);
                    if (auto* trigger = dialog->findChild<QLineEdit*>(QStringLiteral("edit1047"))) trigger->setText("1");
                }
                for (auto* button : dialog->findChildren<QAbstractButton*>())
                    if (button->text() == QStringLiteral("确定")) button->click();
                m_bParkedDialog = false;
                if (const TConditionOrder* filed = dialog->Filed()) {
                    m_Parked.push_back({filed->OrderID, NowMs(), 0, condition ? "condition" : "parked"});
                    LOG(INFO) << "soak: " << m_Parked.back().m_Kind << " order " << filed->OrderID << " filed";
                } else {
                    LOG(ERROR) << "soak: the parked order was not filed";
                    --m_nParkedWaiting;
                }
                if (dialog->isVisible()) dialog->reject();
                break;
            }
        }
        for (TParked& p : m_Parked) {
            if (p.m_nReleasedMs != 0) continue;
            TConditionOrder copy;
            if (store->CopyConditionOrder(p.m_nId, copy) && copy.OrderStatus != CONDITION_STATUS_WAITING) {
                p.m_nReleasedMs = NowMs();
                --m_nParkedWaiting;
                LOG(INFO) << "soak: parked order " << p.m_nId << " released";
            }
        }
    }

    // The end record: the positions and funds as the lists show them, the parked orders.
    void Finish() {
        if (m_bFinished) return;
        m_bFinished = true;
        m_Tick.stop();
        ReadTrades();
        WritePositions();
        WriteFunds();
        CRecordFile parked(m_Folder + "/parked.tsv", "filed_ms\treleased_ms\tcontract\tkind");
        for (const TParked& p : m_Parked)
            parked.Line(Join({std::to_string(p.m_nFiledMs), std::to_string(p.m_nReleasedMs), kInstrument, p.m_Kind}));
        WriteStopProfit(g_pSystemData);
        WriteGroups();
        StopSampler();
        LOG(INFO) << "soak: end record written";
        QApplication::exit(0);
    }

    // Each stop-profit order: the opening order it closes and, once sent, its closing order.
    void WriteStopProfit(CSystemData* store) {
        CRecordFile out(m_Folder + "/stop-profit.tsv", "contract\topen_order_sys_id\tclose_order_ref\tstatus");
        if (store == nullptr) return;
        // The day is over: the engine sends nothing more.
        for (const std::shared_ptr<TStopProfitOrder>& o : store->GetStopProfitOrders())
            out.Line(Join({o->InstrumentID, o->OpenOrderSysID, o->CloseOrderRef, std::to_string(o->OrderStatus)}));
    }

    // The groups as the run view shows them at the end, and every order of a group as the
    // order list shows it.
    void WriteGroups() {
        CRecordFile groups(m_Folder + "/arbitrage.tsv", "group\tname\tentered_ms\tstate\topen_volume\tstop_reason");
        if (CArbitrageRunDlg* run = ArbitrageRunView(*m_pFrame)) {
            CGridCtrl& g = run->Grid();
            const auto column = [run](unsigned kind) { return run->ColumnOf(kind); };
            for (int r = 1; r < g.GetRowCount(); ++r) {
                const std::string id = Cell(g, r, column(CArbitrageRunDlg::COLUMN_GROUP));
                groups.Line(Join({id, Cell(g, r, column(CArbitrageRunDlg::COLUMN_NAME)),
                                  std::to_string(m_GroupEntered[id]), Cell(g, r, column(CArbitrageRunDlg::COLUMN_STATE)),
                                  Cell(g, r, column(CArbitrageRunDlg::COLUMN_OPEN_VOLUME)),
                                  Cell(g, r, column(CArbitrageRunDlg::COLUMN_STOP_REASON))}));
            }
        }
        CRecordFile legs(m_Folder + "/legs.tsv", "group\tlocal_id\tcontract");
        for (QTabWidget* tabs : m_pFrame->findChildren<QTabWidget*>()) {
            auto* lists = dynamic_cast<COrderListPaneWnd*>(tabs);
            if (lists == nullptr || lists->View(ORDERS_ALL) == nullptr) continue;
            CGridCtrl& g = lists->View(ORDERS_ALL)->Grid();
            std::lock_guard lock(g.Lock());
            const int group = GridColumn(g, "组合ID"), local = GridColumn(g, "本地报单编号");
            const int contract = GridColumn(g, "合约");
            for (int r = 1; r < g.GetRowCount(); ++r)
                if (const std::string id = Cell(g, r, group); !id.empty())
                    legs.Line(Join({id, Cell(g, r, local), Cell(g, r, contract)}));
            break;
        }
    }

    void WritePositions() {
        CRecordFile out(m_Folder + "/positions.tsv", "contract\tdirection\thedge\tvolume\ttoday_volume");
        CAccountGridDialog* form = m_pAccountGrids[PUBLIC_POSITIONS];
        if (form == nullptr) return;
        form->RefreshRows(0);
        CGridCtrl& g = form->Grid();
        std::lock_guard lock(g.Lock());
        const int contract = GridColumn(g, "合约"), side = GridColumn(g, "买卖"), hedge = GridColumn(g, "投保");
        const int volume = GridColumn(g, "总持仓"), today = GridColumn(g, "今持仓");
        for (int r = 1; r < g.GetRowCount(); ++r)
            out.Line(Join({Cell(g, r, contract), Cell(g, r, side), Cell(g, r, hedge), Cell(g, r, volume), Cell(g, r, today)}));
    }

    void WriteFunds() {
        CRecordFile out(m_Folder + "/funds.tsv", "account_id\tbalance\tavailable\tmargin\tfrozen\tclose_profit\tcommission");
        CAccountGridDialog* form = m_pAccountGrids[PUBLIC_FUNDS];
        if (form == nullptr) return;
        form->RefreshRows(0);
        CGridCtrl& g = form->Grid();
        std::lock_guard lock(g.Lock());
        const int account = GridColumn(g, "资金账号"), balance = GridColumn(g, "当日权益"), available = GridColumn(g, "可用资金");
        const int margin = GridColumn(g, "保证金总额"), frozen = GridColumn(g, "冻结保证金");
        const int profit = GridColumn(g, "平仓盈亏"), commission = GridColumn(g, "手续费");
        for (int r = 1; r < g.GetRowCount(); ++r) {
            const std::string id = Cell(g, r, account);
            if (id.empty() || QString::fromStdString(id).endsWith(QStringLiteral("合计"))) continue;  // a group's totals
            out.Line(Join({id, Cell(g, r, balance), Cell(g, r, available), Cell(g, r, margin), Cell(g, r, frozen),
                           Cell(g, r, profit), Cell(g, r, commission)}));
        }
    }

    // --- The sampler thread --------------------------------------------------------------

    // Every 100 ms: a post to the UI thread (the watchdog) unless the last is unanswered, and
    // the quotes of the last 100 ms; every second a sample and a look for the stop file.
    void Sample() {
        std::int64_t lastCpu = CpuUs();
        TSteady::time_point lastSample = TSteady::now();
        std::uint64_t lastCount = 0;
        std::unique_lock lock(m_SamplerLock);
        while (!m_bStop) {
            m_SamplerWake.wait_for(lock, std::chrono::milliseconds(kTickMs));
            if (m_bStop) break;
            const std::int64_t now = SteadyUs();
            const std::int64_t posted = m_nPostedUs.load();
            if (posted == 0) {
                m_nPostedUs = now;
                QMetaObject::invokeMethod(this, [this] { Answer(); }, Qt::QueuedConnection);
            } else {
                Longest(now - posted);
            }
            const std::uint64_t count = m_bQuotesCounted ? m_Counter.m_nCount.load() : 0;
            if (count != lastCount) m_Quotes.Line(Join({std::to_string(NowMs()), std::to_string(count - lastCount)}));
            lastCount = count;
            const TSteady::time_point at = TSteady::now();
            if (at - lastSample < std::chrono::seconds(1)) continue;
            const std::int64_t cpu = CpuUs();
            const double wallUs = std::chrono::duration<double, std::micro>(at - lastSample).count();
            const double uiMs = m_nUiMaxUs.exchange(0) / 1000.0;
            const double latencyMs = m_nLatencyMaxUs.exchange(0) / 1000.0;
            char line[160];
            std::snprintf(line, sizeof line, "%lld\t%ld\t%.3f\t%.1f\t%.1f", static_cast<long long>(NowMs()),
                          ResidentKb(), 100.0 * (cpu - lastCpu) / wallUs, uiMs, latencyMs);
            m_Samples.Line(line);
            lastCpu = cpu;
            lastSample = at;
            if (!m_bStopAsked && QFile::exists(m_Folder + "/stop")) {
                m_bStopAsked = true;
                QMetaObject::invokeMethod(this, [this] { Finish(); }, Qt::QueuedConnection);
            }
        }
    }

    void Answer() {
        const std::int64_t posted = m_nPostedUs.exchange(0);
        if (posted != 0) Longest(SteadyUs() - posted);
    }

    void Longest(std::int64_t us) {
        std::int64_t seen = m_nUiMaxUs.load();
        while (us > seen && !m_nUiMaxUs.compare_exchange_weak(seen, us)) {}
    }

    void StopSampler() {
        {
            std::lock_guard lock(m_SamplerLock);
            m_bStop = true;
        }
        m_SamplerWake.notify_all();
        if (m_Sampler.joinable()) m_Sampler.join();
        m_Counter.Stop();
    }

    struct TParked {
        std::uint32_t m_nId;
        qint64 m_nFiledMs;
        qint64 m_nReleasedMs;
        const char* m_Kind;
    };

    CMainFrame* m_pFrame;
    QString m_Folder;
    QTimer m_Tick;
    qint64 m_nStartMs = 0;
    bool m_bRunning = false;
    bool m_bStepping = false;
    bool m_bFinished = false;
    int m_nTicks = 0;
    int m_nStep = 0;
    std::map<int, CAccountGridDialog*> m_pAccountGrids;  // the frame's, which outlive the driver
    int m_nTradeRows = -1;
    std::map<std::string, int> m_TradeRows;  // trade id -> rows written
    bool m_bStartingGroup = false;
    std::map<std::string, qint64> m_GroupEntered;  // group -> when it first held a volume
    bool m_bParkedThisClose = false;
    int m_nParkedWaiting = 0;
    bool m_bParkedDialog = false;
    std::vector<TParked> m_Parked;
    CRecordFile m_Trades;
    // Written by the sampler thread only.
    CRecordFile m_Quotes;
    CRecordFile m_Samples;
    CQuoteCounter m_Counter;
    std::atomic<bool> m_bQuotesCounted{false};
    std::atomic<std::int64_t> m_nPostedUs{0};
    std::atomic<std::int64_t> m_nUiMaxUs{0};
    std::atomic<std::int64_t> m_nLatencyMaxUs{0};
    std::atomic<bool> m_bStopAsked{false};
    std::mutex m_SamplerLock;  // guards m_bStop
    std::condition_variable m_SamplerWake;
    bool m_bStop = false;
    std::thread m_Sampler;
};

}  // namespace

void StartSoakDriver(QMainWindow* window) {
    const char* folder = ::getenv("QX_SOAK");
    auto* frame = dynamic_cast<CMainFrame*>(window);
    if (folder == nullptr || *folder == '\0' || frame == nullptr) return;
    const QString path = QString::fromLocal8Bit(folder);
    ::unsetenv("QX_SOAK");
    QDir().mkpath(path);
    new CSoakDriver(frame, path);
}
