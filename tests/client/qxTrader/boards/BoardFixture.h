#pragma once
// The boards' tests start from a logged-in quote account on the test front, a store that
// knows a few instruments with Chinese names, and a working folder with "customize/".

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "TestFront.h"
#include "client/qxTrader/ui/UiTestSupport.h"
#include "common/WorkFolder.h"
#include "core/CoreOwner.h"
#include "core/TqxFields.h"
#include "records/KTAPIStruct.h"

class CMdApi;
class CSystemData;
class CqxTraderView;

namespace boardtest {

struct TInstrument {
    const char* id;
    char exchange;
    const char* name;  // UTF-8
    double tick;
};

// cu2702, au2706, IF2703, m2705, SR705, sc2708, in that order on the own list.
extern const std::vector<TInstrument> kInstruments;

// A full quote of `id` with the given last price; the other members are plain values.
CKTQuot Quote(const char* id, char exchange, double last, double preSettlement = 0);

class CBoardFixture {
  public:
    CBoardFixture();
    ~CBoardFixture();

    // Logs the quote account in and waits for its Ready; false when that failed.
    bool Login();
    // Writes the own list file with these ids in this order.
    void WriteOwnList(const std::vector<std::string>& ids);
    // A board made, shown and first updated.
    std::unique_ptr<CqxTraderView> OpenBoard();
    // The text the board's view shows at grid row `row`, column `column`.
    static QString Shown(CqxTraderView& board, int row, int column);
    static QRgb ShownColour(CqxTraderView& board, int row, int column);

    TTestAppGuard m_App;
    qxtest::CWorkFolder m_Folder{"boards"};
    CTestFront m_Front;
    CCoreOwner m_Owner;
    CMdApi* m_pQuotes = nullptr;
    CSystemData* m_pStore = nullptr;
};

}  // namespace boardtest
