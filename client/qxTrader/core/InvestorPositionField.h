#pragma once
// A position record of the store. Its own header, since the strategy plug-ins' kit hands it
// out as it is.

// One position per account, instrument, trading code, direction and hedge flag. The block
// between the frozen volumes and the trading day belongs to the main frame's bookkeeping.
struct CTqxInvestorPositionField {
    char ExchangeID{};
    char InstrumentID[81]{};
    char BrokerID[11]{};
    char InvestorID[13]{};
    char PosiDirection{};  // '2' long, '3' short
    char HedgeFlag{};
    char PositionDate{};
    int YdPosition{};
    int TodayPosition{};
    int Position{};
    int YdFrozen{};     // yesterday's volume frozen by pending closes
    int TodayFrozen{};  // today's volume frozen by pending closes
    int OpenFrozen{};
    int OpenVolume{};
    int YdCloseVolume{};
    int TodayCloseVolume{};
    double PositionPrice{};
    double UseMargin{};
    double PositionProfit{};
    double LastPrice{};
    double OpenAmount{};
    double YdCloseAmount{};
    double TodayCloseAmount{};
    double AvgPrice{};
    double FloatRefPrice{};
    double TodayHoldAvgPrice{};
    double CloseProfit{};
    double YdCloseProfit{};
    double TodayCloseProfit{};
    double OpenPrice{};
    double TodayOpenAvgPrice{};
    char TradingDay[9]{};
    char ClientID[17]{};
};
