#pragma once
// What the order pane's tests start from: the core logged in to the test front on loopback
// with the terminal's own trading callbacks, and the pane shown offscreen on that store.

#include <gtest/gtest.h>

#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestFront.h"
#include "UiTestSupport.h"
#include "common/WorkFolder.h"
#include "core/CoreOwner.h"
#include "trading/OrderPaneDialog.h"

class CSystemData;
class CTraderApi;
class CQuoteApiWrapper;
class QWidget;

namespace panetest {

// One modal box the answerer met.
struct TSeenBox {
    QString Title;
    QString Text;  // a message box's text, or the confirmation box's text as built
};

// Answers every modal box that opens while it lives: records it and presses `button`
// (QMessageBox::Ok, Yes, No, Cancel; for the confirmation box Ok or Cancel), ticking the
// confirmation box's "不再提示" first when `noPrompt` is set.
class CBoxAnswerer {
  public:
    explicit CBoxAnswerer(int button, bool noPrompt = false);
    const std::vector<TSeenBox>& Seen() const { return m_Seen; }

  private:
    void Poll();
    int m_nButton;
    bool m_bNoPrompt;
    QTimer m_Timer;
    std::vector<TSeenBox> m_Seen;
};

class CPaneFixture : public ::testing::Test {
  protected:
    // book: the test front's book text; null for the pane's own book.
    explicit CPaneFixture(const char* book = nullptr);
    // The pane's own book, for a fixture that adds lines to it.
    static const char* PaneBook();
    ~CPaneFixture() override;

    // Every order insert the front received, in arrival order.
    std::vector<CKTOrder> Inserts() const;
    // Waits until the front received at least n inserts.
    bool WaitInserts(std::size_t n) const;
    // A good buy order sent after a refused one: once it arrived, any insert the refused one
    // had sent would have arrived before it. Its order reference.
    std::string SendMarker();
    // Sends the marker and waits until the front has it: one connection keeps the order, so
    // every insert sent before it has arrived too. Those inserts, in arrival order. Counting
    // arrivals instead would stop early at an insert still on its way.
    std::vector<CKTOrder> InsertsBeforeMarker();
    static constexpr double kMarkerPrice = 49990;

    // Feeds the store a quote of the instrument as the quote thread does; limits of 0 are none.
    void Quote(const char* contract, char exchange, double last, double bid, double ask,
               double preSettlement, double upperLimit = 0, double lowerLimit = 0);

    // Typing into the pane.
    void Type(const char* objectName, const QString& text);
    void Click(const char* objectName);
    template <typename T>
    T* Find(const char* objectName) const {
        return m_Pane->findChild<T*>(QString::fromLatin1(objectName));
    }
    QString Text(const char* objectName) const;
    // A limit order as the trader types it: instrument, side, offset radio, price, volume.
    void Enter(const char* instrument, bool buy, const char* offset, const QString& price,
               int volume);

    TTestAppGuard m_AppGuard;
    qxtest::CWorkFolder m_Folder{"trading_pane"};
    CTestFront m_Front;
    CCoreOwner m_Owner;
    CTraderApi* m_Trader = nullptr;
    CSystemData* m_Store = nullptr;
    std::unique_ptr<COrderPaneDialog> m_Pane;
};

}  // namespace panetest
