#pragma once
// What trades do to the book: each trader's positions (by direction and
// hedge flag; yesterday's volume as the book gives it, today's opens and
// closes, volumes frozen by resting closing orders) and funds (margin,
// commission, close profit, available). Margin and commission are the
// instrument's rates on price x volume x unit; close profit comes from the
// average open price of the volume closed (yesterday's or today's). Runs
// under the loop's mutex.

#include <cstddef>
#include <string>
#include <vector>

#include "Book.h"
#include "MatchBook.h"
#include "records/KTAPIStruct.h"

class CAccountBook {
  public:
    explicit CAccountBook(CBook& book) : m_Book(book) {}

    // Exchanges where closing today's volume needs the close-today flag and a
    // plain close takes only yesterday's volume.
    static bool IsCloseTodayExchange(char exchange) noexcept;
    // The order closes a position for EoFlag '2' (close), '3' (close today),
    // '4' (close yesterday) and '5' to '7' (forced closes); any other opens one.
    static bool Opens(const CKTOrderStatus& order) noexcept;

    // Freezes the volume a closing order will close; false (nothing frozen)
    // when the position has not enough free volume of the kind it closes.
    // An opening order freezes nothing.
    bool Freeze(CMatchBook::TOrder& order);
    // Gives back what the order still holds frozen; true when it held any.
    bool Release(CMatchBook::TOrder& order);
    // Books a trade of the order: the position and the account's funds.
    void ApplyTrade(CMatchBook::TOrder& order, double price, int qty,
                    const TBookContract& contract);

    // The order's position and funds, as notices carry them (floating profit
    // at the instrument's current price); made empty when the book has none.
    const CKTCltPosi& PositionOf(const CKTOrderStatus& order);
    const CKTAccountCap& FundsOf(const CKTOrderStatus& order);

    // Every position and funds record at the instruments' current prices.
    void MarkAll();

    // What is held of each leg at its open prices (x unit), yesterday's and
    // today's apart; one per book position, by its index (made as positions are first used).
    struct TOpenAmounts {
        double m_dYd[2][2] = {};
        double m_dToday[2][2] = {};
    };
    std::vector<TOpenAmounts>& Amounts() noexcept { return m_Amounts; }

  private:

    // The order's position in the book: its index, the count when it has none.
    size_t FindPosition(const CKTOrderStatus& order) const;
    // The same, made when the book has none.
    size_t PositionIndex(const CKTOrderStatus& order);
    CKTCltPosi& Position(const CKTOrderStatus& order);
    CKTAccountCap& Funds(const CKTOrderStatus& order);
    void Mark(CKTCltPosi& position);
    // The account's floating profit: its positions' as last marked.
    void SumFloating(CKTAccountCap& funds) const;

    CBook& m_Book;
    std::vector<TOpenAmounts> m_Amounts;
};
