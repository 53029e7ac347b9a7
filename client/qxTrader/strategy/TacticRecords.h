#pragma once
// The records a user strategy is handed, built from the store's own: quotes, orders, trades,
// cancels, trading codes and instruments, with the flag conversions between the two.

#include "core/TqxFields.h"
#include "records/KTAPIStruct.h"

class CSystemData;

// The exchange code of a record handed to a strategy: the core's own one-character code
// unchanged; an exchange name ("SHFE", "CFFEX", "CZCE", "DCE") as that
// exchange's code; empty: the code of the instrument (store may be null); else '0'.
char TacticExchangeCode(const char* exchange, const char* instrumentID = nullptr,
                        CSystemData* store = nullptr);

// Direction '0' / '1' -> '1' / '3'; offset '0', '1', '3', '4' -> '1', '2', '3', '4'; hedge
// '1', '3', '4', '5' kept, else '2'. Anything else gives 0.
char TacticBsFlag(char direction);
char TacticEoFlag(char offsetFlag);
char TacticShFlag(char hedgeFlag);

void FillKTQuot(CKTQuot& out, const CTqxDepthMarketDataField& quote);
CKTOrder MakeKTOrder(const CTqxOrderField& order, CSystemData* store);
CKTMatch MakeKTMatch(const CTqxTradeField& trade, CSystemData* store);
CKTOrderAction MakeKTOrderAction(const CTqxOrderField& order, CSystemData* store);
CKTCltAccountID MakeKTCltAccountID(const CTqxTradingCodeField& code);
CKTFtrContract MakeKTFtrContract(const CTqxInstrumentField& instrument, double marginRate);
