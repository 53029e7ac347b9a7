#pragma once
// The front's orders and trades. A limit order that crosses the current
// price of its instrument trades in full; any other order rests until it is
// cancelled or the price moves through it.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "records/KTAPIStruct.h"

// Order status codes as our peers read them.
inline constexpr char kStatusQueued = '4';
inline constexpr char kStatusFilled = '5';
inline constexpr char kStatusCancelled = '8';
inline constexpr char kStatusPartCancelled = '7';

class CMatchBook {
  public:
    struct TOrder {
        std::string m_Trader;
        CKTOrderStatus m_Status;
        // What a resting closing order holds frozen of its position.
        int m_nFrozenToday = 0;
        int m_nFrozenYd = 0;
    };
    struct TTrade {
        std::string m_Trader;
        CKTMatch m_Match;
        bool m_bHidden = false;  // booked, but its notice never went out: no query shows it
    };

    // Files an accepted order in status queued; it keeps its address.
    TOrder& Add(const std::string& trader, const CKTOrderStatus& status);

    // The order named by a cancel: by system number, or else by the local
    // number of the same trader.
    TOrder* Find(const std::string& trader, std::string_view sysOrderNo,
                 std::string_view localOrderNo);

    // A buy ('1') at or above the price, or a sell at or below it.
    static bool Crosses(const CKTOrderStatus& order, double price) noexcept;
    // A delivery ('4') or neutral-position ('5') declaration: it has no price and never trades.
    template <class TRecord>
    static bool IsDeclaration(const TRecord& order) noexcept {
        return order.ShFlag == '4' || order.ShFlag == '5';
    }

    // Queued orders of an instrument, oldest first.
    std::vector<TOrder*> Queued(std::string_view contractId);

    // Fills qty lots of the order at price (the whole rest when qty is 0 or
    // not below it; a part leaves the rest queued); returns the trade, also filed.
    const TTrade& Fill(TOrder& order, double price, const std::string& matchNo,
                       const std::string& date, const std::string& time, int qty = 0);

    std::vector<const TOrder*> OrdersOf(const std::string& trader) const;
    // Queued orders of a trader, oldest first.
    std::vector<TOrder*> QueuedOf(const std::string& trader);
    // The trader's trades a query shows (not the hidden ones).
    std::vector<const TTrade*> TradesOf(const std::string& trader) const;

    // Every order and trade, oldest first (the saved book and the record).
    std::deque<TOrder>& AllOrders() noexcept { return m_Orders; }
    const std::deque<TOrder>& AllOrders() const noexcept { return m_Orders; }
    std::deque<TTrade>& AllTrades() noexcept { return m_Trades; }
    const std::deque<TTrade>& AllTrades() const noexcept { return m_Trades; }

  private:
    std::deque<TOrder> m_Orders;
    std::deque<TTrade> m_Trades;
};
