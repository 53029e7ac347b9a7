#pragma once
// What the query dialogs' tests start from: the core logged in to the test front on loopback
// with a book of futures, spot instruments, positions and combination answers; a frame
// stand-in installed as g_pMainFrame, so the trading callbacks reach the query dialogs.

#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <vector>
#include <string>

#include "CoreDoubles.h"
#include "UiTestSupport.h"
#include "client/qxTrader/core/LoggedInCore.h"
#include "core/TqxFields.h"

class CGridCtrl;

namespace querytest {

// The grid's texts of one row (UTF-8), cells joined by '|'.
std::string RowText(const CGridCtrl& grid, int row);
// Every row below the title row, one RowText each.
std::vector<std::string> Rows(const CGridCtrl& grid);

class CQueryFixture : public ::testing::Test {
  protected:
    CQueryFixture();
    ~CQueryFixture() override;

    // Sends a limit order of account A001 (hedge '1' unless given); its reference.
    std::string Place(const char* instrument, char direction, double price, int qty, char hedge = '1');
    // A copy of the filed order, taken under the order lock; false when none is filed.
    bool Order(const std::string& ref, CTqxOrderField& out);
    // Waits until the filed order satisfies `done`.
    bool WaitOrder(const std::string& ref, const std::function<bool(const CTqxOrderField&)>& done);
    // Cancels what rests of the order and waits for the answer.
    void Cancel(const std::string& ref);
    // Waits until the store holds `count` trades.
    bool WaitTrades(int count);

    TTestAppGuard m_App;
    CMainFrameDouble m_Frame;
    CFrameInstalled m_Installed{&m_Frame};
    frametest::CLoggedInCore m_Core;
    CSystemData* m_Store = nullptr;
};

}  // namespace querytest
