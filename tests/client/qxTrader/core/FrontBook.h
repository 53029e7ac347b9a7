#pragma once
// What the core's tests against the test front start from: one trader and one contract.

#include <cstddef>
#include <cstring>

#include "TestFront.h"
#include "core/FixedString.h"
#include "core/TqxFields.h"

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

// Account A001's trading code C001 on exchange '3'.
inline void AddTradingCode(CBook& book) {
    CKTCltAccountID code;
    code.ExchangID = '3';
    std::strcpy(code.ClientID, "C001");
    std::strcpy(code.AccountID, "A001");
    book.m_TradingCodes.push_back(code);
}

// Account A001's funds on exchange '3': `balance`, all of it available.
inline void AddFunds(CBook& book, double balance) {
    CKTAccountCap funds;
    funds.ExchangID = '3';
    std::strcpy(funds.AccountID, "A001");
    std::strcpy(funds.MemberID, "M01");
    funds.Balance = balance;
    funds.Avail = balance;
    book.m_Funds.push_back(funds);
}

// A limit order of trader T001 for account A001 in cu2702, good for the day.
inline CTqxInputOrderField LimitOrder(const char* ref, char direction, char offset, double price, int qty) {
    CTqxInputOrderField in{};
    Set(in.InvestorID, "A001");
    Set(in.InstrumentID, "cu2702");
    Set(in.OrderRef, ref);
    Set(in.UserID, "T001");
    in.OrderPriceType = '2';
    in.Direction = direction;
    in.CombOffsetFlag[0] = offset;
    in.CombHedgeFlag[0] = '1';
    in.LimitPrice = price;
    in.VolumeTotalOriginal = qty;
    in.TimeCondition = '3';
    in.VolumeCondition = '1';
    return in;
}

// The cancel of a filed order of that trader and account.
inline CTqxInputOrderActionField CancelOf(const CTqxOrderField& order) {
    CTqxInputOrderActionField cancel{};
    Set(cancel.OrderRef, order.OrderRef);
    Set(cancel.ExchangeID, order.ExchangeID);
    Set(cancel.OrderSysID, order.OrderSysID);
    Set(cancel.InvestorID, "A001");
    Set(cancel.UserID, "T001");
    Set(cancel.InstrumentID, "cu2702");
    cancel.SessionID = order.SessionID;
    cancel.FrontID = order.FrontID;
    return cancel;
}

}  // namespace coretest
