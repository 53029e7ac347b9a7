#pragma once
// The user-strategy plug-in kit: what the terminal hands a strategy and what it calls in it.
//
// A strategy is a shared library named "libCustomTactic.so" placed beside the terminal's
// executable. It exports, with C linkage, the entry points below. The terminal loads it after
// the trade login, calls InitTacticEngine once with its IMarket, and feeds the returned
// ITacticEngine quotes, the strategy's own orders, trades and cancels, and the quote board's
// menu. The library is built with the same compiler and C++ library as the terminal (the maps
// below are handed over as they are).
//
// Threads (none of the calls below is made under a lock of the terminal):
//   OnQuot                           the host's quote thread
//   OnTrade, OnOrder, OnOrderAction  the host's queue worker
//   OnQuoteMenu, OnMenuCommand, the widget factory   the UI thread
//   IMarket                          any thread, from inside the callbacks too
// A callback that throws is logged and the strategy is called no more. A callback that does
// not return within 2 s of the terminal's close is given up on: ShutTacticEngine is then not
// called and the library stays loaded.
//
// The strategy's threads (and the callbacks above that are not on the UI thread) touch no
// widget: they post to the UI thread (QMetaObject::invokeMethod, queued). What they posted
// before the terminal's close runs before the library is unloaded.
//
// Texts are zero-terminated GBK. What IMarket returns is owned by the terminal and stays valid
// until ShutTacticEngine is called.

#include <map>
#include <string>

#include "core/InvestorPositionField.h"
#include "records/KTAPIStruct.h"

class QMenu;
class QWidget;

// The command ids a strategy may give the items it adds to the quote board's menu.
constexpr int kTacticMenuFirst = 33000;
constexpr int kTacticMenuLast = 33099;

// Exchange trading code -> the account that trades under it.
using TTacticTradingCodes = std::map<std::string, CKTCltAccountID>;
// Instrument id -> instrument.
using TTacticContracts = std::map<std::string, CKTFtrContract>;

class IMarket {
  public:
    // One information line "策略日志,级别:<level>,内容:<text>" in the terminal's log.
    virtual void WriteLog(int level, const char* text) = 0;
    // Subscribes the instrument's quotes. The record is the host's, refilled by every quote of
    // the instrument: read it directly only inside OnQuot; elsewhere take a copy with
    // CopyQuot. Null when the subscription failed.
    virtual const CKTQuot* SubscribeQuot(const char* instrumentID) = 0;
    // A limit order. orderRef receives its reference (at least 21 bytes). direction '1' buys,
    // '3' sells; offset '1' opens, '2' closes, '3' closes today, '4' closes yesterday; the
    // price is finite, above 0, on the instrument's tick and within its limits; the volume is
    // 1 to the instrument's maximum; the account is the user's; timeFlag '0' is good for the
    // day, any other good for now. False (logged, nothing sent) for anything else or when the
    // send failed.
    virtual bool InsertOrder(char* orderRef, const char* remark, const char* account,
                             const char* instrumentID, char direction, char offset, double price,
                             int volume, char timeFlag) = 0;
    // Cancels an order of this run by exchange code ("3" or "SHFE") and order system id.
    virtual bool CancelOrderBySysID(const char* exchange, const char* orderSysID) = 0;
    // Cancels an order of this run by its reference.
    virtual bool CancelOrderByRef(const char* orderRef) = 0;
    // Every trading code of the user, rebuilt now; an earlier map stays valid.
    virtual const TTacticTradingCodes* GetTradingCodes() = 0;
    // Every instrument, as at the login.
    virtual const TTacticContracts* GetContracts() = 0;
    // The store's position record ('2' long, '3' short), or null. Its figures change as
    // trades come in.
    virtual const CTqxInvestorPositionField* GetPosition(const char* account,
                                                         const char* instrumentID,
                                                         const char* clientID, char direction,
                                                         char hedgeFlag) = 0;
    // The account's exchange trading code ("" when none); the exchange as its code ("3") or
    // its name ("SHFE", or "S").
    virtual const char* GetClientID(const char* exchange, const char* account) = 0;
    virtual const char* GetUserID() = 0;
    // InsertOrder; `reserved` is not looked at.
    virtual bool InsertOrderEx(char* orderRef, const char* remark, const char* account,
                               const char* instrumentID, char direction, char offset,
                               double price, int volume, int reserved, char timeFlag) = 0;
    // A consistent copy of a record SubscribeQuot returned, from any thread; false for a
    // record that is not one.
    virtual bool CopyQuot(const CKTQuot* record, CKTQuot& out) = 0;

  protected:
    ~IMarket() = default;
};

class ITacticEngine {
  public:
    // Never called.
    virtual void Reserved() {}
    // An item the strategy added to the quote board's menu was chosen.
    virtual void OnMenuCommand(int commandID) = 0;
    // The quote board's row menu before it shows: add items whose data() is a command id from
    // kTacticMenuFirst to kTacticMenuLast. side 3: a bid column was clicked, 1: an ask column,
    // 0: another.
    virtual void OnQuoteMenu(QMenu* menu, int side) = 0;
    // Every quote the terminal receives, subscribed or not.
    virtual void OnQuot(const CKTQuot* quote) = 0;
    // The strategy's own orders' trades, notices ('0' error: accepted) and cancels.
    virtual void OnTrade(const CKTMatch* match) = 0;
    virtual void OnOrder(int errorID, const CKTOrder* order) = 0;
    virtual void OnOrderAction(int errorID, const CKTOrderAction* action) = 0;

  protected:
    ~ITacticEngine() = default;
};

// Makes the strategy's window inside `parent` (UI thread); null for none.
using TTacticFrameFactory = QWidget* (*)(QWidget* parent);

extern "C" {
// "InitTacticEngine": once after loading; null fails the start.
using TInitTacticEngine = ITacticEngine* (*)(IMarket* market);
// "ShutTacticEngine": once before the library is unloaded.
using TShutTacticEngine = void (*)();
// "GetTacticFrameClass": the factory of the strategy's window, or null.
using TGetTacticFrameClass = TTacticFrameFactory (*)();
}
