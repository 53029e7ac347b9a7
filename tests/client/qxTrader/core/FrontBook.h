#pragma once
// What the core's tests against the test front start from: one trader and one contract.

#include <cstddef>
#include <cstring>

#include "TestFront.h"
#include "core/FixedString.h"

namespace coretest {

template <std::size_t N>
void Set(char (&field)[N], const char* text) {
    CopyFixedString<N - 1>(field, text);
}

// Trader `traderNo` (password "secret", member "M01") and cu2702 on exchange '3' at 50000;
// a test adds what it needs to the contract or the book.
inline CBook OneTraderBook(const char* traderNo) {
    CBook book;
    book.m_TradingDay = "20261221";
    TBookTrader trader;
    trader.m_TraderNo = traderNo;
    trader.m_Pwd = "secret";
    trader.m_MemberID = "M01";
    book.m_Traders.push_back(trader);
    TBookContract contract;
    contract.m_Record.ExchangID = '3';
    std::strcpy(contract.m_Record.ContractID, "cu2702");
    contract.m_dPrice = 50000;
    book.m_Contracts.push_back(contract);
    return book;
}

}  // namespace coretest
