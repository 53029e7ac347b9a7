/*
 * Hosts a user strategy, and the window it makes, inside a pane. CreateTacticApi comes first, then
 * CreateTacticWindow, which needs the object the first one made. Quotes picked elsewhere reach the
 * strategy's window as events, and the quote menu is extended with the strategy's own entries.
 * ReleaseTacticApi takes everything down in a fixed order, both before a new strategy and in the
 * destructor.
 */
#include "shell/CustomTacticDockablePane.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QVBoxLayout>
#include <glog/logging.h>

#include "core/CoreGlobals.h"
#include "strategy/CustomTacticApi.h"
#include "strategy/sdk/TacticHint.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

// The default path is worked out on first use; SetTacticLibraryPath replaces it for later readers
// and does not touch a strategy already created.
std::string& LibraryPath() {
    static std::string path = CCustomTacticApi::DefaultLibraryPath();
    return path;
}

}  // namespace

const std::string& TacticLibraryPath() { return LibraryPath(); }
void SetTacticLibraryPath(std::string path) { LibraryPath() = std::move(path); }

void CCustomTacticDockablePane::TDeleteApi::operator()(CCustomTacticApi* api) const {
    CCustomTacticApi::Delete(api);
}

CCustomTacticDockablePane::CCustomTacticDockablePane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("userStrategy"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

CCustomTacticDockablePane::~CCustomTacticDockablePane() { ReleaseTacticApi(); }

int CCustomTacticDockablePane::CreateTacticApi(const std::string& libraryPath) {
    AssertOnUiThread("CCustomTacticDockablePane::CreateTacticApi");
    // The old strategy goes before the new object is made, so the pane never holds two.
    ReleaseTacticApi();
    m_pApi.reset(new CCustomTacticApi(libraryPath, g_pSystemData));
    // The object stays in m_pApi whatever Init returns, until the next release.
    return m_pApi->Init();
}

int CCustomTacticDockablePane::CreateTacticWindow() {
    AssertOnUiThread("CCustomTacticDockablePane::CreateTacticWindow");
    // Without a strategy object the window stays null, which takes the same failure path as a
    // strategy that made none.
    if (m_pApi) m_pTacticWindow = m_pApi->CreateTacticFrame(this);
    if (m_pTacticWindow == nullptr) {
        LOG(ERROR) << "创建用户策略显示界面失败";
        ::PostMessageBox(QStringLiteral("创建用户策略显示界面失败"));
        return -1;
    }
    layout()->addWidget(m_pTacticWindow);
    return 0;
}

void CCustomTacticDockablePane::ReleaseTacticApi() {
    // The window first: it may still ask the strategy while it goes.
    delete m_pTacticWindow;
    // Clearing the pointer makes SelectInstrument return early if an event handled below calls it.
    m_pTacticWindow = nullptr;
    if (!m_pApi) return;
    m_pApi->Release();
    // What the strategy's threads posted to this thread runs while its code is still loaded.
    if (!m_pApi->GaveUp()) QCoreApplication::sendPostedEvents();
    m_pApi.reset();
}

void CCustomTacticDockablePane::SelectInstrument(const CTqxDepthMarketDataField& quote) {
    AssertOnUiThread("CCustomTacticDockablePane::SelectInstrument");
    if (m_pTacticWindow == nullptr || !m_pApi) return;
    // An instrument the strategy has no record of is passed over without an event.
    const CKTQuot* record = m_pApi->GetQuot(quote.InstrumentID);
    if (record == nullptr) return;
    CUpdateInfo hint(record);
    // sendEvent delivers before it returns, so the hint can live on the stack.
    QCoreApplication::sendEvent(m_pTacticWindow, &hint);
}

void CCustomTacticDockablePane::ExtendQuoteMenu(QMenu& menu, int side, const CTqxDepthMarketDataField* quote) {
    AssertOnUiThread("CCustomTacticDockablePane::ExtendQuoteMenu");
    if (!m_pApi || !m_pApi->HasEngine()) return;
    // The strategy sees the instrument under the menu before it is asked for entries.
    if (quote != nullptr) SelectInstrument(*quote);
    // Only actions added after this count are connected. If the menu held 4 and the strategy adds
    // 2, the loop visits indexes 4 and 5.
    const int before = static_cast<int>(menu.actions().size());
    m_pApi->OnQuoteMenu(&menu, side);
    const QList<QAction*> actions = menu.actions();
    for (int i = before; i < actions.size(); ++i) {
        bool number = false;
        const int id = actions[i]->data().toInt(&number);
        // Entries without a numeric id, or with one outside the inclusive range, get no command
        // from here.
        if (!number || id < kTacticMenuFirst || id > kTacticMenuLast) continue;
        QObject::connect(actions[i], &QAction::triggered, this, [this, id] {
            // The strategy may have been released between building the menu and the click.
            if (m_pApi) m_pApi->OnMenuCommand(id);
        });
    }
}
