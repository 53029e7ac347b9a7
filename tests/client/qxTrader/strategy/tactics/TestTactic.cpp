// The test strategies, one source: TACTIC_KIND picks what it does wrong (nothing for the good
// one). With TACTIC_WINDOWS each lists the quotes it got and its own orders in its window and
// adds an item to the quote board's menu.

#include <map>
#include <stdexcept>
#include <string>

#include "TacticFixture.h"
#include "strategy/sdk/CustomTactic.h"

#if TACTIC_WINDOWS
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVBoxLayout>

#include "strategy/sdk/TacticHint.h"
#endif

// These are macros because the #if lines compare them with TACTIC_KIND; the preprocessor would
// read enumerators as 0. The pane test uses the same names for library paths, so these numbers
// must not move into a shared header.
#define TACTIC_GOOD 0
#define TACTIC_THROWS 1
#define TACTIC_BLOCKS 2
#define TACTIC_NO_INIT 3
#define TACTIC_NULL_ENGINE 4
#define TACTIC_NO_FRAME 5

// C linkage keeps the names unmangled for dlsym, and default visibility exports them even in a
// build that hides symbols.
#define TACTIC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The host's callbacks and the test meet in this one object, which lives as long as the library
// stays loaded.
CTacticFixture g_Fixture;

#if TACTIC_WINDOWS
// The bytes are decoded with the process's local 8-bit encoding, whatever that is, not with a
// fixed one.
QString Gbk(const char* text) { return QString::fromLocal8Bit(text); }

// The strategy's window: the quotes it got (one line per instrument) and its orders.
class CTacticWindow : public QWidget {
  public:
    explicit CTacticWindow(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("tacticWindow"));
        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(QStringLiteral("测试策略: 行情与委托"), this);
        layout->addWidget(title);
        m_pQuotes = new QListWidget(this);
        // The pane test finds both lists by these object names.
        m_pQuotes->setObjectName(QStringLiteral("quotes"));
        m_pOrders = new QListWidget(this);
        m_pOrders->setObjectName(QStringLiteral("orders"));
        for (QListWidget* list : {m_pQuotes, m_pOrders}) {
            // Lines wrap at the pane's width instead of scrolling out of sight.
            list->setWordWrap(true);
            list->setResizeMode(QListView::Adjust);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        title->setWordWrap(true);
        layout->addWidget(m_pQuotes, 2);
        layout->addWidget(m_pOrders, 1);
    }
    // UI thread.
    void ShowQuote(const std::string& id, double last, double bid, double ask) {
        // A last price of 50020 with a tick of 10 reads "cu2702 最新50020.0 买50010.0 卖50030.0".
        const QString line = QStringLiteral("%1 最新%2 买%3 卖%4")
                                 .arg(QString::fromStdString(id))
                                 .arg(last, 0, 'f', 1)
                                 .arg(bid, 0, 'f', 1)
                                 .arg(ask, 0, 'f', 1);
        // Lines are only appended, never removed or sorted, so a stored row number stays valid.
        auto row = m_Rows.find(id);
        if (row == m_Rows.end()) {
            m_pQuotes->addItem(line);
            m_Rows[id] = m_pQuotes->count() - 1;
        } else {
            m_pQuotes->item(row->second)->setText(line);
        }
    }
    // Each report of an order adds a line, so one order reported twice shows twice.
    void ShowOrder(const QString& line) { m_pOrders->addItem(line); }
    QSize sizeHint() const override { return {330, 300}; }

  protected:
    // The cast is valid only after the type check. The quote's pointer is recorded without a copy,
    // and a hint without a quote is recorded with an empty text. Other events must still reach
    // QWidget.
    bool event(QEvent* e) override {
        if (e->type() == CUpdateInfo::EventType()) {
            const auto* hint = static_cast<CUpdateInfo*>(e);
            g_Fixture.Record({"Hint", std::this_thread::get_id(), hint->Hint(),
                              hint->Quote() != nullptr ? hint->Quote()->ContractID : "", hint->Quote()});
            return true;
        }
        return QWidget::event(e);
    }

  private:
    QListWidget* m_pQuotes;
    QListWidget* m_pOrders;
    std::map<std::string, int> m_Rows;
};

// This turns null when the parent deletes the window, which the posted lambdas check before they
// use it.
QPointer<CTacticWindow> g_Window;

// UI thread, posted from the strategy's threads.
void ShowQuote(const CKTQuot& quote) {
    if (qApp == nullptr) return;  // a host without windows
    const std::string id = quote.ContractID;
    // The values are copied because the lambda runs later, when the caller's record may have
    // changed or gone.
    const double last = quote.LastPrice, bid = quote.BidPrice1, ask = quote.AskPrice1;
    // With qApp as context the lambda runs on the UI thread, and the queued call does not hold up
    // the strategy's thread.
    QMetaObject::invokeMethod(qApp, [id, last, bid, ask] {
        if (g_Window) g_Window->ShowQuote(id, last, bid, ask);
    }, Qt::QueuedConnection);
}

// The line is built on the calling thread and starts with the order's reference, which the pane
// test relies on. A flag other than '1' is shown as a sell.
void ShowOrder(const CKTOrder& order) {
    if (qApp == nullptr) return;
    const QString line = QStringLiteral("%1 %2 %3 %4 x%5")
                             .arg(Gbk(order.LocalOrderNo), Gbk(order.ContractID),
                                  order.BsFlag == '1' ? QStringLiteral("买") : QStringLiteral("卖"))
                             .arg(order.Price, 0, 'f', 1)
                             .arg(order.Qty);
    QMetaObject::invokeMethod(qApp, [line] {
        if (g_Window) g_Window->ShowOrder(line);
    }, Qt::QueuedConnection);
}

void AddMenuItem(QMenu* menu) {
    QAction* item = menu->addAction(QStringLiteral("测试策略下单"));
    item->setData(kTacticMenuFirst);
}

// The parent owns the window. The build without a frame factory never calls this, hence
// maybe_unused.
[[maybe_unused]] QWidget* MakeWindow(QWidget* parent) {
    g_Window = new CTacticWindow(parent);
    return g_Window;
}
#else
// Empty versions let the engine below call these without any #if of its own.
void ShowQuote(const CKTQuot&) {}
void ShowOrder(const CKTOrder&) {}
void AddMenuItem(QMenu*) {}
[[maybe_unused]] QWidget* MakeWindow(QWidget*) { return nullptr; }
#endif

// Each callback records itself before anything else, so a test sees the call even when the
// strategy then throws or blocks.
class CTestEngine : public ITacticEngine {
  public:
    void OnMenuCommand(int id) override { g_Fixture.Record({"OnMenuCommand", std::this_thread::get_id(), id}); }
    void OnQuoteMenu(QMenu* menu, int side) override {
        g_Fixture.Record({"OnQuoteMenu", std::this_thread::get_id(), side});
        AddMenuItem(menu);
    }
    void OnQuot(const CKTQuot* quote) override {
        g_Fixture.Record({"OnQuot", std::this_thread::get_id(), 0, quote->ContractID, quote});
#if TACTIC_KIND == TACTIC_THROWS
        throw std::runtime_error("test strategy fails on a quote");
#endif
        ShowQuote(*quote);
    }
    void OnTrade(const CKTMatch* match) override {
        g_Fixture.Record({"OnTrade", std::this_thread::get_id(), 0, match->LocalOrderNo, match});
    }
    void OnOrder(int error, const CKTOrder* order) override {
        g_Fixture.Record({"OnOrder", std::this_thread::get_id(), error, order->LocalOrderNo, order});
#if TACTIC_KIND == TACTIC_BLOCKS
        // The calling thread stays here until the test calls Unblock; that flag is never reset, so
        // later orders pass straight through.
        g_Fixture.WaitUnblocked();
#endif
        ShowOrder(*order);
        // Only an accepted order is cancelled, and only while the host's market is set, which is
        // between init and shutdown.
        if (error == 0 && g_Fixture.CancelsOnAccept() && g_Fixture.market != nullptr)
            g_Fixture.market->CancelOrderByRef(order->LocalOrderNo);
    }
    void OnOrderAction(int error, const CKTOrderAction* action) override {
        g_Fixture.Record({"OnOrderAction", std::this_thread::get_id(), error, action->LocalOrderNo, action});
    }
};

// A static object: the host gets a pointer to it but must not delete it.
CTestEngine g_Engine;

}  // namespace

TACTIC_EXPORT CTacticFixture* TacticFixture() { return &g_Fixture; }

#if TACTIC_KIND != TACTIC_NO_INIT
TACTIC_EXPORT ITacticEngine* InitTacticEngine(IMarket* market) {
    // The market is stored before the call is recorded, so a test that waited for this record
    // finds it set.
    g_Fixture.market = market;
    g_Fixture.Record({"InitTacticEngine", std::this_thread::get_id()});
#if TACTIC_KIND == TACTIC_NULL_ENGINE
    return nullptr;
#else
    return &g_Engine;
#endif
}
#endif

TACTIC_EXPORT void ShutTacticEngine() {
    g_Fixture.Record({"ShutTacticEngine", std::this_thread::get_id()});
    // The recorded calls are kept, so a test can still count them after the shutdown.
    g_Fixture.market = nullptr;
}

#if TACTIC_KIND != TACTIC_NO_FRAME
// The host gets the factory's address and creates the window itself; in a build without windows
// that factory returns null.
TACTIC_EXPORT TTacticFrameFactory GetTacticFrameClass() { return &MakeWindow; }
#endif
