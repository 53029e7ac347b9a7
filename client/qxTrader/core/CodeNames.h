#pragma once
// Texts of the code values that the terminal's records carry, as every grid shows them.
// Each function returns a constant GBK text and never fails: an unknown value gives the
// "unknown" text.

const char* GetDirectionName(char direction);
const char* GetOffsetFlagName(char offsetFlag);
const char* GetHedgeFlagName(char hedgeFlag);
const char* GetOrderTypeName(char orderType);
const char* GetOrderStatusName(char orderStatus);
const char* GetTradeTypeName(char tradeType);
const char* GetOrderPriceTypeName(char orderPriceType);
const char* GetMsgLevelName(int level);
const char* GetMsgTypeName(int type);
