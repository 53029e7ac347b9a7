#pragma once
// The keyboard-order engine: a key of its table places an order on the quote of the selected
// board row, at the last, bid or ask price moved by N ticks or at the opposite best level for
// its whole volume, and chooses the close-today, close and open volumes from the position.
// The main frame makes it once the trade login is done; F1 switches keyboard ordering.
//
// Threads: UI thread only (the keys, the boxes). Position records are read under the store's
// position lock, orders under g_OrderMutex; neither is held while a box is open.

#include <QString>
#include <functional>
#include <string>
#include <utility>

#include "trading/HotKeySettings.h"

class CSystemData;
class COrderPaneDialog;
struct CTqxDepthMarketDataField;
struct CTqxInputOrderField;
struct TOrderPaneHooks;
struct TQuoteBoardHooks;

// A volume split against the closable position: close = min(Q, T + Y) when anything can be
// closed, close today = min(Q, T) when T > 0, open = Q - close.
struct TSplitVolume {
    int close = 0;
    int closeToday = 0;
    int open = 0;
};
TSplitVolume SplitVolume(int volume, int closableToday, int closableYesterday);

class CHotKeyEngine {
  public:
    // The store of g_pSystemData, an empty table, the file of the store's user; switched off.
    CHotKeyEngine();
    ~CHotKeyEngine();
    CHotKeyEngine(const CHotKeyEngine&) = delete;
    CHotKeyEngine& operator=(const CHotKeyEngine&) = delete;

    // The order of a bound key on the snapshot, for the account, hedge flag and volume the
    // order pane chose: 0 sent (or nothing to send), -1 when the key is not bound or the
    // order was refused or cancelled, another negative result for a failed send.
    int OnKey(char key, const CTqxDepthMarketDataField* snapshot, const char* accountID,
              char hedgeFlag, int volume);
    bool IsKeyBound(char key) const;

    // Replaces the table by the file's; a missing or unreadable file leaves it empty. 0 when
    // read.
    int LoadKeys();
    const TKeysPlaceOrderMap& Keys() const { return m_Keys; }
    void SetKeys(TKeysPlaceOrderMap keys) { m_Keys = std::move(keys); }
    const std::string& FileName() const { return m_FileName; }

    // Keyboard ordering on or off (F1).
    bool IsOn() const { return m_bOn; }
    void SetOn(bool on) { m_bOn = on; }

  private:
    int PlaceOrder(const CTqxDepthMarketDataField& snapshot);
    // Action '1' (buy = true) and '2'.
    int TakeBestVolume(const CTqxDepthMarketDataField& snapshot, bool buy);
    void BuildInputOrder(CTqxInputOrderField& order, const CTqxDepthMarketDataField& snapshot,
                         char direction) const;
    // The closable volumes of the position a side closes (0 without one).
    void ClosableVolumes(const CTqxDepthMarketDataField& snapshot, char direction, int& today,
                         int& yesterday) const;
    bool Confirm(const QString& text);
    // Sends close today, the rest of the close and the open part in that order, each above 0;
    // the part whose send failed, or SEND_OK.
    enum TSendResult { SEND_OK, SEND_CLOSE_TODAY_FAILED, SEND_CLOSE_FAILED, SEND_OPEN_FAILED };
    TSendResult SendParts(const CTqxInputOrderField& order, const TSplitVolume& parts, bool splitToday);
    bool SendOne(const CTqxInputOrderField& order, char offset, int volume);

    CSystemData* m_pStore;
    boost::shared_ptr<const TKeysPlaceOrder> m_pCurrentKey;  // the binding being executed
    TKeysPlaceOrderMap m_Keys;
    std::string m_FileName;
    char m_szAccount[13]{};
    char m_cHedgeFlag = 0;
    int m_nVolume = 0;
    bool m_bOn = false;
};

// The engine once made (by the frame after the trade login), null before and after.
extern CHotKeyEngine* g_pHotKeyEngine;

// The cancel-last-order key: cancels the newest order that still rests ('4' or '6'). 0 when the
// trader cancelled the box, 1 when no order rests (nothing sent, no box), -2 when the store holds
// no order at all ("没有委托单"), else the result of the cancel request.
int CancelLastOrder();

// The hooks that reach the engine, as the terminal plugs them: the board asks it whether
// keyboard ordering is on and a key is bound, and hands a bound key's quote to the order pane
// that `pane` gives (null: none); the pane hands the key, with its account, hedge flag and
// volume, to the engine.
void PlugHotKeyEngine(TQuoteBoardHooks& board, std::function<COrderPaneDialog*()> pane);
void PlugHotKeyEngine(TOrderPaneHooks& pane);
