/*
 * Receives the trading library's answers and notices and turns them into store records, log
 * messages, sounds and messages to the main frame. The first login starts a chain in which the
 * last record of one answer sends the next query: trading codes, contracts, positions, funds, and
 * then the ready flag; an error answer ends it. A login after a lost channel skips the chain and
 * only renews readiness and funds. Order, trade and cancel notices go to the store as they arrive,
 * and a cancelled opening order may leave a stop-profit for its traded part. Records that several
 * threads use are touched under the store's position lock, the order mutex or the volume lock.
 */
#include "core/FrontText.h"
#include "core/KTraderApi.h"

#include <glog/logging.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/CoreGlobals.h"
#include "core/CoreMessages.h"
#include "core/EventSound.h"
#include "core/FixedString.h"
#include "core/MainFrameService.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"

namespace {

// The library passes the response message with the first record of a package only.
int ErrorOf(const CKTRspMsg* rsp) { return rsp != nullptr ? rsp->ErrCode : 0; }
// The text as it came, in GBK, for store calls that take the front's own message. Text for the
// message log goes through FrontTextOf instead. A missing response gives an empty text, so callers
// need no check of their own.
const char* TextOf(const CKTRspMsg* rsp) { return rsp != nullptr ? rsp->RspMsg : ""; }
// For the message log and the log file.
CFrontText FrontTextOf(const CKTRspMsg* rsp) {
    // The size is passed along because RspMsg is a fixed array that may be filled to its end
    // without a terminator.
    return rsp != nullptr ? CFrontText(rsp->RspMsg, sizeof rsp->RspMsg) : CFrontText("");
}

// The global pointer is loaded once, so the null test and the call use the same frame. Without a
// frame the message is dropped.
void PostToFrame(unsigned message, WPARAM wParam) {
    CMainFrameService* frame = g_pMainFrame.load();
    if (frame != nullptr) frame->PostMessage(message, wParam, 0);
}

struct TExchangeName {
    const char* Code;
    const char* Name;
};

// The names are records' text, so GBK.
constexpr TExchangeName kExchanges[] = {
    {"1", "\xB4\xF3\xC1\xAC\xC9\xCC\xC6\xB7\xBD\xBB\xD2\xD7\xCB\xF9"},  // 大连商品交易所
    {"2", "\xD6\xA3\xD6\xDD\xC9\xCC\xC6\xB7\xBD\xBB\xD2\xD7\xCB\xF9"},  // 郑州商品交易所
    {"3", "\xC9\xCF\xBA\xA3\xC6\xDA\xBB\xF5\xBD\xBB\xD2\xD7\xCB\xF9"},  // 上海期货交易所
    {"4", "\xD6\xD0\xB9\xFA\xBD\xF0\xC8\xDA\xC6\xDA\xBB\xF5\xBD\xBB\xD2\xD7\xCB\xF9"},  // 中国金融期货交易所
    {"7", "\xC9\xCF\xBA\xA3\xBB\xC6\xBD\xF0\xBD\xBB\xD2\xD7\xCB\xF9"},  // 上海黄金交易所
    {"A", "CME"},
    {"B", "LME"},
    {"C", "\xC9\xCF\xBA\xA3\xB9\xFA\xBC\xCA\xC4\xDC\xD4\xB4\xBD\xBB\xD2\xD7\xD6\xD0\xD0\xC4"},  // 上海国际能源交易中心
};

}  // namespace

// Files the fixed exchange table in the store, one new shared record per row. A row that cannot be
// filed is logged and the others still go in. Exchange '3' enters the multicast set only after its
// record was filed.
void CKTraderApi::InitExchanges(CSystemData* store) {
    for (const TExchangeName& e : kExchanges) {
        auto exchange = std::make_shared<CTqxExchangeField>();
        CopyFixedString<8>(exchange->ExchangeID, e.Code);
        CopyFixedString<30>(exchange->ExchangeName, e.Name);
        const int r = store->AddExchange(exchange);
        if (r != 0) {
            LOG(ERROR) << "保存交易所信息数据失败:ExchangeID=" << r << ",ExchangeName=" << e.Code;
        } else if (e.Code[0] == '3') {
            store->m_MultiCastExchanges.insert('3');
        }
    }
}

// --- Connection -----------------------------------------------------------------------------

void CKTraderApi::onConnect() {
    m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, m_nConnectRequestID.load(), 0,
                              "连接交易前置成功");
    PostToFrame(WM_TRADE_CONNECT_STATUS, 1);
    // The count is raised by onChannelLost, so it is above 0 only when a channel was lost before.
    // The first connection therefore sends no login from here, while a later one repeats the login
    // by itself.
    if (m_nReconnectCount.load() > 0) {
        const int r = m_pSystemData->ReLoginTrader();
        m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, r == 0 ? MSG_LEVEL_NORMAL : MSG_LEVEL_ERROR, -2,
                                  r, "%s",
                                  r == 0 ? "重新发送登录交易前置请求成功"
                                         : "重新发送登录交易前置请求失败");
    }
}

// Raising the count is what turns the next onConnect into a re-login and sends onRspTraderLogin
// down its short path. It comes first, before the message and the frame's status change.
void CKTraderApi::onChannelLost(char* reason) {
    ++m_nReconnectCount;
    m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_ERROR, 0, -1, "与交易前置连接断开：%s",
                              CFrontText(reason).c_str());
    PostToFrame(WM_TRADE_CONNECT_STATUS, 0);
}

// --- Login and the basic-data chain ---------------------------------------------------------

int CKTraderApi::onRspTraderLogin(int requestId, CKTRspMsg* rsp, CKTTraderLoginRsp* login, bool,
                                  bool) {
    // The record is logged before the error check, so a refused login that still brings one leaves
    // its data in the log.
    if (login != nullptr) {
        LOG(INFO) << "用户登录信息:TradingDay=" << login->TradingDay
                  << ",LoginTime1=" << login->LoginTime1 << ",BrokerID=" << login->MemberID
                  << ",UserID=" << login->TraderNo << ",MaxOrderRef=" << login->LatestOrderNo
                  << ",SHFETime=" << login->SfeLoginTime << ",DCETime=" << login->DceLoginTime
                  << ",CZCETime=" << login->ZceLoginTime
                  << ",FFEXTime=" << login->CffexLoginTime;
    }
    CSystemData* store = m_pSystemData;
    if (ErrorOf(rsp) != 0) {
        store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_ERROR, requestId, ErrorOf(rsp),
                          "收到登录交易前置应答：%s", FrontTextOf(rsp).c_str());
        return 0;
    }
    store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, requestId, 0, "登录交易前置成功");
    // After a reconnection the basic data is already in the store, so the query chain is not
    // started again. The library is only told that the terminal is ready, and a failure of that
    // call is logged without holding back the funds query.
    if (m_nReconnectCount.load() >= 1) {
        const int r = Ready(1, 2);
        if (r == 0) {
            LOG(INFO) << "发送就绪指令到交易前置成功";
        } else {
            LOG(ERROR) << "发送就绪指令到交易前置失败:" << r;
        }
        // The funds notices of the away time went with the old dialog stream.
        SendFundsQuery();
        return 0;
    }
    if (login == nullptr) return 0;  // a success without its record: nothing to file
    // Everything the login tells is filed before the first query goes out, because the answers to
    // that query and to the ones after it are handled against this data. UserID, for instance,
    // stands in for a missing trader number in order notices.
    store->SetTradingDay(login->TradingDay);
    CopyFixedString<15>(store->UserID, login->TraderNo);
    store->FrontID = 0;
    // Comes from the same call that onPriRspTraderInsertOrders makes for the user of each order.
    // Keep both on one source, with FrontID 0 in both places, or the session of an order no longer
    // agrees with the session of the login.
    store->SessionID = store->GetUserSessionID(login->TraderNo);
    store->SetMaxOrderRef(login->LatestOrderNo);
    CopyFixedString<8>(store->SHFETime, login->SfeLoginTime);
    CopyFixedString<8>(store->DCETime, login->DceLoginTime);
    CopyFixedString<8>(store->CZCETime, login->ZceLoginTime);
    CopyFixedString<8>(store->FFEXTime, login->CffexLoginTime);

    // First query of the chain, sent with no field filled in. If it cannot be sent, no answer
    // arrives and the chain ends here, but the rights below are still merged and the frame still
    // hears that the login is done.
    CKTCltAccountID all;
    const int id = store->NextRequestID();
    const int r = ReqCltAccountID(id, &all);
    if (r != 0) {
        store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_ERROR, id, r, "查询交易编码请求发送失败：%d", r);
    } else {
        store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, id, 0, "查询交易编码请求发送成功。");
    }
    // The rights are merged with OR, so a bit already set in m_Rights stays set even if this login
    // does not bring it.
    for (int i = 9; i >= 0; --i) store->m_Rights[i] |= login->Info[i];
    PostToFrame(WM_TRADER_LOGIN_DONE, 0);
    return 0;
}

// Reports the answer in the message log at normal level even when it carries an error; the error
// code in the message is what tells the two apart.
int CKTraderApi::onRspTraderPwdUpd(int requestId, CKTRspMsg* rsp, CKTTraderPwdUpdReq*, bool,
                                   bool) {
    // Applied before the answer is filed: whoever sees the answer can rely on the new password.
    m_pSystemData->OnPasswordUpdateAnswer(requestId, ErrorOf(rsp));
    m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, requestId, ErrorOf(rsp), "%s",
                              FrontTextOf(rsp).c_str());
    return 0;
}

int CKTraderApi::onRsqLoginCommand(int requestId, CKTRspMsg* rsp, CKTLoginCommand*, bool, bool) {
    m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, requestId, ErrorOf(rsp), "%s",
                              FrontTextOf(rsp).c_str());
    return 0;
}

// Second step of the chain, started by the last trading code, and also by the last record of a
// client query. The request id comes from the store and is logged with the request, so the
// answer's messages can be matched to it. A failed send is reported and not repeated, and nothing
// further in the chain follows.
void CKTraderApi::SendContractQuery() {
    CKTContractQryReq all;
    const int id = m_pSystemData->NextRequestID();
    const int r = ReqQryFtrContract(id, &all);
    if (r != 0) {
        m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_ERROR, id, r,
                                  "查询合约请求发送失败：%d", r);
    } else {
        m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, id, 0, "查询合约请求发送成功。");
    }
}

// Third step of the chain, sent once the last contract is filed. The order matters: FilePosition
// looks up the contract of each position and drops most positions whose contract is not in the
// store.
void CKTraderApi::SendPositionQuery() {
    CKTCltPosiQryReq all;
    const int id = m_pSystemData->NextRequestID();
    const int r = ReqTraderQryCltPosi(id, &all);
    if (r != 0) {
        m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_ERROR, id, r,
                                  "查询持仓请求发送失败：%d", r);
    } else {
        m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, id, 0, "查询持仓请求发送成功。");
    }
}

// Last query of the chain, and also sent alone after a re-login. In both cases the answer ends in
// onRspTraderQryCap, which brings known accounts up to date and files new ones.
void CKTraderApi::SendFundsQuery() {
    CKTAccountCapQryReq all;
    const int id = m_pSystemData->NextRequestID();
    const int r = ReqTraderQryCap(id, &all);
    if (r != 0) {
        m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_ERROR, id, r,
                                  "资金账户信息查询请求发送失败：%d", r);
    } else {
        m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, id, 0,
                                  "资金账户信息查询请求发送成功。");
    }
}

// Reached from the last funds answer only. After a re-login it sets the flag again, which changes
// nothing if the first chain was completed.
void CKTraderApi::FinishChain() { m_pSystemData->m_bInitDataReady = 1; }

// Called once per trading code. Each record is filed as it comes, and only the call marked last
// moves the chain on to the contracts. An error returns before that, so the ready flag is not set
// by this chain.
int CKTraderApi::onRspCltAccountID(int requestId, CKTRspMsg* rsp, CKTCltAccountID* record, bool,
                                   bool isLast) {
    if (ErrorOf(rsp) != 0) {
        m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_ERROR, requestId, ErrorOf(rsp),
                                  "查询交易编码失败：%d - %s", ErrorOf(rsp), FrontTextOf(rsp).c_str());
        return -1;
    }
    if (record != nullptr) {
        LOG(INFO) << "交易编码信息:ExchangeID=" << record->ExchangID
                  << ",ClientID=" << record->ClientID << ",AccountID=" << record->AccountID;
        // A new record for every call, because the store is handed a shared pointer and the
        // library's record belongs to the callback.
        auto code = std::make_shared<CTqxTradingCodeField>();
        CopyFixedString<12>(code->InvestorID, record->AccountID);
        code->ExchangeID[0] = record->ExchangID;
        CopyFixedString<16>(code->ClientID, record->ClientID);
        m_pSystemData->AddTradingCode(code);
    }
    if (!isLast) return 0;
    // A last call without a record means there are no trading codes. The chain stops here without
    // contracts, positions or funds.
    if (record == nullptr) {
        LOG(ERROR) << "查不到交易编码。";
        return 0;
    }
    m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, requestId, 0, "查询交易编码完成。");
    SendContractQuery();
    return 0;
}

// Files one contract per call and sends the position query after the last one. Options and futures
// take different ways into the store, told apart by CpFlag.
int CKTraderApi::onRspQryFtrContract(int requestId, CKTRspMsg* rsp, CKTFtrContract* c, bool,
                                     bool isLast) {
    CSystemData* store = m_pSystemData;
    if (ErrorOf(rsp) != 0) {
        store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_ERROR, requestId, ErrorOf(rsp),
                          "查询合约失败：%d - %s", ErrorOf(rsp), FrontTextOf(rsp).c_str());
        return -1;
    }
    if (c != nullptr) {
        LOG(INFO) << "合约查询响应信息：InstrumentID=" << c->ContractID
                  << ",ExchangeID=" << c->ExchangID << ",InstrumentName=" << c->ContractName
                  << ",ExchangeInstID=" << c->ContractID << ",ProductID=" << c->VarietyID
                  << ",DeliveryMonth=" << c->DeliveryMonth << ",VolumeMultiple=" << c->Unit
                  << ",PriceTick=" << c->Tick << ",ExpireDate=" << c->EndTradeDate
                  << ",InstLifePhase=" << c->Status << ",IsTrading=" << c->TradeRights
                  << ",MktID=" << c->MktID;
        auto in = std::make_shared<CTqxInstrumentField>();
        CopyFixedString<80>(in->InstrumentID, c->ContractID);
        in->ExchangeID[0] = c->ExchangID;
        CopyFixedString<20>(in->InstrumentName, c->ContractName);
        CopyFixedString<30>(in->ProductID, c->VarietyID);
        // The month comes as text; atoi gives 0 for a text that does not start with a number.
        in->DeliveryMonth = std::atoi(c->DeliveryMonth);
        in->MaxLimitOrderVolume = c->MaxHand;
        in->MinLimitOrderVolume = c->MinHand;
        in->VolumeMultiple = c->Unit;
        // For exchange '9' the tick that came with the contract is not used: contract type '8'
        // gets 0.001 and the other types 0.01. Elsewhere the contract's own tick is taken.
        in->PriceTick = c->ExchangID == '9' ? (c->ContractType == '8' ? 0.001 : 0.01) : c->Tick;
        CopyFixedString<8>(in->CreateDate, c->StartTradeDate);
        CopyFixedString<8>(in->OpenDate, c->StartTradeDate);
        CopyFixedString<8>(in->ExpireDate, c->EndTradeDate);
        CopyFixedString<8>(in->StartDelivDate, c->StartDeliveryDate);
        CopyFixedString<8>(in->EndDelivDate, c->EndDeliveryDate);
        in->InstLifePhase = c->Status;
        CopyFixedString<10>(in->MktID, c->MktID);
        in->OptionsType = c->CpFlag;
        // A set CpFlag marks an option, which also needs its underlying and strike price.
        // UnderlyingInstrID points into the callback's record at this moment, so it has to be
        // assigned before AddInstrument, which makes the copy.
        if (c->CpFlag != '\0') {
            in->UnderlyingInstrID = c->SeriesID;  // the store files its own copy
            in->StrikePrice = c->StrikePrice;
            store->AddInstrument(in);
        } else if (store->AddFutureInstrument(in) != 0) {
            LOG(ERROR) << "合约信息保存失败";
        }
    }
    if (!isLast) return 0;
    // Unlike positions, contracts are required: an empty answer stops the chain.
    if (c == nullptr) {
        LOG(ERROR) << "查不到合约。";
        return 0;
    }
    store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, requestId, 0, "查询合约完成。");
    SendPositionQuery();
    return 0;
}

// Serves two queries, the chain's position query and the main frame's margin refresh, and tells
// them apart by request id. The first files positions and goes on to the funds; the second changes
// only the margin of positions already filed.
int CKTraderApi::onRspTraderQryCltPosi(int requestId, CKTRspMsg* rsp, CKTCltPosi* p, bool,
                                       bool isLast) {
    CSystemData* store = m_pSystemData;
    // The frame's margin refresh shares this answer; it is not part of the chain.
    if (requestId == g_nMarginQueryRequestID.load()) {
        // The refresh branch stands before the error check and always returns, so its answer can
        // neither stop nor advance the chain. Without a record there is nothing to write, and
        // m_bMarginUpdated is left alone.
        if (p == nullptr) return 0;
        LOG(INFO) << "查询占用保证金响应信息：ExchangID=" << p->ExchangID
                  << ",AccountID=" << p->AccountID << ",ClientID=" << p->ClientID
                  << ",ContractID=" << p->ContractID << ",BuySpecMargin=" << p->BuySpecMargin
                  << ",SellSpecMargin=" << p->SellSpecMargin
                  << ",BuyHedgeMargin=" << p->BuyHedgeMargin
                  << ",SellHedgeMargin=" << p->SellHedgeMargin;
        const char* d = store->GetDisplayInstrumentID(p->ContractID);
        // One answer carries the margins of four positions. Direction '2' is long and '3' short;
        // hedge flag '1' goes with the Spec fields and '3' with the Hedge fields, the same pairs
        // FilePosition uses, so each margin lands on the position filed from the same side.
        const struct {
            char Direction, Hedge;
            double Margin;
        } sides[] = {{'2', '1', p->BuySpecMargin},
                     {'2', '3', p->BuyHedgeMargin},
                     {'3', '1', p->SellSpecMargin},
                     {'3', '3', p->SellHedgeMargin}};
        {
            // FindInvestorPosition returns a pointer to the store's own record, so the lock is
            // held from the lookup through the write. A side that is not held has no record and is
            // passed over.
            std::lock_guard<std::recursive_mutex> lock(store->m_PositionLock);
            for (const auto& side : sides) {
                CTqxInvestorPositionField* filed = store->FindInvestorPosition(
                    p->AccountID, d, p->ClientID, side.Direction, side.Hedge);
                if (filed != nullptr) filed->UseMargin = side.Margin;
            }
        }
        // Set after each record of the refresh, not just after the last one, and after the lock is
        // released.
        store->m_bMarginUpdated = 1;
        return 0;
    }
    if (ErrorOf(rsp) != 0) {
        store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_ERROR, requestId, ErrorOf(rsp),
                          "查询持仓失败：%d - %s", ErrorOf(rsp), FrontTextOf(rsp).c_str());
        return -1;
    }
    // An empty last answer is normal here, since an account may hold no positions, so the chain
    // goes on to the funds. The empty answers of the trading code and contract queries end it
    // instead.
    if (p != nullptr) FilePosition(*p);
    if (!isLast) return 0;
    store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, requestId, 0, "查询持仓完成。");
    SendFundsQuery();
    return 0;
}

// Splits one library record, which holds four quantities for a contract, into up to four store
// records, one for each pair of direction and hedge flag. The store's display id is used as the
// instrument key, so later lookups must use it as well.
void CKTraderApi::FilePosition(const CKTCltPosi& p) {
    CSystemData* store = m_pSystemData;
    LOG(INFO) << "查询持仓响应信息：ExchangID=" << p.ExchangID << ",AccountID=" << p.AccountID
              << ",MemberID=" << p.MemberID << ",ClientID=" << p.ClientID
              << ",ContractID=" << p.ContractID << ",TradeDate=" << p.TradeDate
              << ",YdBuyHedgeQty=" << p.YdBuyHedgeQty << ",YdBuySpecQty=" << p.YdBuySpecQty
              << ",YdSellHedgeQty=" << p.YdSellHedgeQty << ",YdSellSpecQty=" << p.YdSellSpecQty
              << ",LastPrice=" << p.LastPrice;
    const char* d = store->GetDisplayInstrumentID(p.ContractID);
    // Exchange 'B' is exempt: its positions are filed even when the store has no contract for
    // them. On other exchanges a position without its contract is logged and dropped.
    if (store->GetInstrument(d) == nullptr && p.ExchangID != 'B') {
        LOG(ERROR) << "获取持仓合约的合约信息失败:" << p.ExchangID << "," << p.ContractID;
        return;
    }
    // These exchanges tell yesterday's positions apart; elsewhere all are today's.
    const bool yesterday = p.ExchangID == '3' || p.ExchangID == 'C' || p.ExchangID == '9';
    // The quantity fields are named for yesterday but hold the whole position on exchanges that
    // make no such difference. With YdBuySpecQty 5, exchange '3' gives YdPosition 5 and
    // TodayPosition 0, while exchange '1' gives YdPosition 0 and TodayPosition 5; Position is 5 in
    // both cases.
    const struct {
        int Qty;
        char Direction, Hedge;
        double Margin;
        const char* Failure;
    } rows[] = {{p.YdBuySpecQty, '2', '1', p.BuySpecMargin, "保存持仓信息失败"},
                {p.YdBuyHedgeQty, '2', '3', p.BuyHedgeMargin, "保存持仓信息失败"},
                {p.YdSellSpecQty, '3', '1', p.SellSpecMargin, "保存持仓信息失败"},
                {p.YdSellHedgeQty, '3', '3', p.SellHedgeMargin, "保存投资者持仓信息失败"}};
    for (const auto& row : rows) {
        // Empty sides get no record, so an account that is only long has no short one filed from
        // here.
        if (row.Qty == 0) continue;
        auto position = std::make_shared<CTqxInvestorPositionField>();
        position->ExchangeID = p.ExchangID;
        CopyFixedString<80>(position->InstrumentID, d);
        CopyFixedString<12>(position->InvestorID, p.AccountID);
        position->PosiDirection = row.Direction;
        position->HedgeFlag = row.Hedge;
        (yesterday ? position->YdPosition : position->TodayPosition) = row.Qty;
        position->Position = row.Qty;
        position->PositionPrice = p.LastPrice;
        position->UseMargin = row.Margin;
        CopyFixedString<8>(position->TradingDay, p.TradeDate);
        CopyFixedString<16>(position->ClientID, p.ClientID);
        if (store->UpdateInvestorPosition(position) != 0) LOG(ERROR) << row.Failure;
    }
}

// Builds a new account record: the two ids are copied here and FillFunds supplies the rest from
// the same library record.
static std::shared_ptr<CTqxTradingAccountField> FundsRecord(const CKTAccountCap& c) {
    auto a = std::make_shared<CTqxTradingAccountField>();
    CopyFixedString<10>(a->BrokerID, c.MemberID);
    CopyFixedString<12>(a->AccountID, c.AccountID);
    FillFunds(*a, c);
    return a;
}

// Files an account seen for the first time or brings a known one up to date, then ends the chain
// on the last record. Only an error keeps the ready flag from being set; an answer without an
// account posts a message box and still finishes.
int CKTraderApi::onRspTraderQryCap(int requestId, CKTRspMsg* rsp, CKTAccountCap* record, bool,
                                   bool isLast) {
    CSystemData* store = m_pSystemData;
    if (ErrorOf(rsp) != 0) {
        store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_ERROR, requestId, ErrorOf(rsp),
                          "查询资金账户失败：%d - %s", ErrorOf(rsp), FrontTextOf(rsp).c_str());
        return -1;
    }
    if (record != nullptr) {
        if (store->HasTradingAccount(*record)) {
            // A re-login's answer: the filed record is brought up to date in place.
            store->UpdateAccountCap(record);
        } else if (store->UpdateTradingAccount(FundsRecord(*record)) != 0) {
            LOG(ERROR) << "保存资金账户信息失败";
        } else {
            // The account's exchange is noted only once its record is filed. The map is written
            // under m_PositionLock, so its readers need that lock too. strnlen bounds the key at
            // 13 characters in case the id has no terminator within them.
            std::lock_guard<std::recursive_mutex> lock(store->m_PositionLock);
            store->m_AccountExchange[std::string(record->AccountID,
                                                 strnlen(record->AccountID, 13))] =
                record->ExchangID;
        }
    } else {
        // Posted, not shown here: a modal box would hold the reactor thread.
        CMainFrameService* frame = g_pMainFrame.load();
        if (frame != nullptr) frame->PostMessageBox("查询资金错误：无资金账号记录。");
    }
    if (!isLast) return 0;
    store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, requestId, 0, "查询资金账户完成。");
    FinishChain();
    return 0;
}

// Funds notices arrive unasked and update the filed account through the same store call that a
// re-login's answer uses; no chain step depends on them.
int CKTraderApi::onNtyAccountCap(int, CKTAccountCap* record, bool, bool) {
    if (record != nullptr && m_pSystemData->UpdateAccountCap(record) != 0) {
        LOG(ERROR) << "更新客户资金数据失败";
    }
    return 0;
}

// --- Orders, trades and notices -------------------------------------------------------------

int CKTraderApi::onRspTraderInsertOrders(int, CKTRspMsg* rsp, CKTOrder* o, bool, bool) {
    // This answer is only logged. The order is filed by onPriRspTraderInsertOrders, so filing it
    // here too would handle the same order twice.
    if (rsp != nullptr) LOG(INFO) << "报单录入响应：" << rsp->ErrCode << "-" << FrontTextOf(rsp).c_str();
    if (o != nullptr) {
        LOG(INFO) << "报单录入响应信息：ExchangeID=" << o->ExchangID << ",AccountID=" << o->AccountID
                  << ",SysOrderNo=" << o->SysOrderNo << ",LocalOrderNo=" << o->LocalOrderNo
                  << ",ContractID=" << o->ContractID << ",Qty=" << o->Qty;
    }
    return 0;
}

// Turns the notice of a new order, accepted or refused, into a store order. The steps run in a
// fixed order: fill the identifying fields, ask the store whether this order was already handled,
// find the account, report a failure, and only then translate the remaining fields and hand the
// order over.
int CKTraderApi::onPriRspTraderInsertOrders(CKTRspMsg* rsp, CKTOrder* o, bool, bool) {
    const int error = ErrorOf(rsp);
    // Played before the record is looked at, so the user hears the outcome even when no order
    // record comes with it.
    PlayEventSound(error == 0 ? SOUND_INSERT_SUCCESS : SOUND_INSERT_FAILED);
    if (o == nullptr) return 0;
    CSystemData* store = m_pSystemData;
    LOG(INFO) << "报单通知信息：" << error << "-" << FrontTextOf(rsp).c_str() << ",ExchangeID=" << o->ExchangID
              << ",AccountID=" << o->AccountID << ",SysOrderNo=" << o->SysOrderNo
              << ",LocalOrderNo=" << o->LocalOrderNo << ",TraderNo=" << o->TraderNo
              << ",MemberID=" << o->MemberID << ",ClientID=" << o->ClientID
              << ",ContractID=" << o->ContractID << ",BsFlag=" << o->BsFlag
              << ",EoFlag=" << o->EoFlag << ",ShFlag=" << o->ShFlag << ",Qty=" << o->Qty
              << ",OrderStatus=" << o->OrderStatus << ",MatchQty=" << o->MatchQty;
    // A failed order on exchange '4' whose local number starts with 'C' is dropped before it
    // reaches the store: no message, no record.
    if (error != 0 && o->ExchangID == '4' && o->LocalOrderNo[0] == 'C') {
        LOG(ERROR) << "错误报单，不再进行后续处理";
        return -1;
    }
    // Zeroed at the start, so fields that are not set below are empty or 0. Reference, system id,
    // exchange, user, session and front must be set before IsOrderProcessed, which gets nothing
    // else to go by.
    CTqxOrderField r{};
    CopyFixedString<20>(r.OrderRef, o->LocalOrderNo);
    CopyFixedString<20>(r.OrderSysID, o->SysOrderNo);
    r.ExchangeID[0] = o->ExchangID;
    // A notice may come without a trader number; the user who logged in is taken instead. The
    // session below is derived from this result, so the two lines cannot be swapped.
    CopyFixedString<15>(r.UserID, o->TraderNo[0] != '\0' ? o->TraderNo : store->UserID);
    r.SessionID = store->GetUserSessionID(r.UserID);
    r.FrontID = 0;
    if (store->IsOrderProcessed(&r)) {
        LOG(INFO) << "此报单已经处理过，不再进行后续处理";
        return 0;
    }
    if (o->AccountID[0] != '\0') {
        CopyFixedString<12>(r.InvestorID, o->AccountID);
    } else {
        // ExchangID is a single character without a terminator, while the lookup takes a text,
        // hence the small array.
        const char exchange[2] = {o->ExchangID, '\0'};
        CopyFixedString<12>(r.InvestorID, store->GetAccountIDByClientID(exchange, o->ClientID));
    }
    if (error != 0) {
        store->AddMsgInfo(MSG_TYPE_ORDER, MSG_LEVEL_ERROR, 0, error,
                          "交易员：%s,本地报单号：%s,委托失败: %s", r.UserID, r.OrderRef,
                          FrontTextOf(rsp).c_str());
        // The failure has been reported by now, but without an account the refused order is not
        // filed. An accepted order goes on even with an empty account.
        if (r.InvestorID[0] == '\0') return -1;
    }
    CopyFixedString<10>(r.BrokerID, o->MemberID);
    const char* display = store->GetDisplayInstrumentID(o->ContractID);
    CopyFixedString<80>(r.InstrumentID, display != nullptr ? display : o->ContractID);
    // Translation into the store's codes: order type '0' becomes '2', '1' stays '1' and anything
    // else becomes 'G'.
    r.OrderPriceType = o->OrderType == '0' ? '2' : o->OrderType == '1' ? '1' : 'G';
    // Orders and trades use '0' and '1' for the direction, whereas positions use '2' and '3'. Do
    // not compare the two without converting.
    r.Direction = o->BsFlag == '1' ? '0' : '1';
    r.CombHedgeFlag[0] = OrderHedgeFlag(o->ShFlag);
    r.OrderType = '0';  // the terminal's orders are plain ones
    // Hedge flag '4' forces offset '1' whatever EoFlag says. Such an order is therefore not an
    // opening one, and neither NoteOpeningOrder below nor StopProfitAfterCancel takes it up.
    // CombHedgeFlag has to be set first.
    r.CombOffsetFlag[0] = r.CombHedgeFlag[0] == '4' ? '1' : ApiOffsetFlagToClient(o->EoFlag);
    r.VolumeTotalOriginal = o->Qty;
    r.LimitPrice = o->Price;
    // OrderAttr decides two fields. '0' gives time condition '3' with volume condition '1'; '1'
    // gives time '1' with volume '3'; any other value gives '1' for both.
    r.TimeCondition = o->OrderAttr == '0' ? '3' : '1';
    CopyFixedString<8>(r.GTDDate, o->ValidThrough);
    r.VolumeCondition = o->OrderAttr == '1' ? '3' : '1';
    r.MinVolume = 1;
    r.ContingentCondition = '1';
    r.ForceCloseReason = '0';
    r.StopPrice = o->StopPrice;
    CopyFixedString<20>(r.OrderLocalID, o->LocalOrderNo);
    CopyFixedString<10>(r.ParticipantID, o->MemberID);
    CopyFixedString<16>(r.ClientID, o->ClientID);
    CopyFixedString<20>(r.TraderID, o->MemberID);
    CopyFixedString<80>(r.ArbiContractID, o->ArbiContractID);
    r.OrderSource = '0';
    // A refused order gets submit status '4' and order status '1', an accepted one '0' and '4'. In
    // both cases the whole quantity is still open, as trades are told by notices of their own.
    r.OrderSubmitStatus = error != 0 ? '4' : '0';
    r.OrderStatus = error != 0 ? '1' : '4';
    r.VolumeTotal = o->Qty;
    CopyFixedString<8>(r.InsertTime, o->OrderTime);
    // The converted text lives in a temporary that ends with this statement, so it has to be
    // copied here and cannot be kept as a pointer.
    CopyFixedString<80>(r.StatusMsg, FrontTextOf(rsp).c_str());
    // The order is passed as a pointer to a local variable, valid until this method returns. The
    // message goes along as raw GBK text, while StatusMsg above holds the converted one.
    store->OnRtnOrder(&r, error, TextOf(rsp));
    // The store counts an opening order's trades from the trade notices themselves.
    if (r.CombOffsetFlag[0] == '0') store->NoteOpeningOrder(o->SysOrderNo, o->Qty, r.OrderStatus);
    return 0;
}

// The store does all the work of a trade; here it is only announced and logged. The sound comes
// before the null check, as with orders.
int CKTraderApi::onPriNtyTraderMatch(CKTMatch* m, bool, bool) {
    PlayEventSound(SOUND_ORDER_FILLED);
    if (m == nullptr) return 0;
    LOG(INFO) << "成交通知信息：ExchangeID=" << m->ExchangID << ",AccountID=" << m->AccountID
              << ",ContractID=" << m->ContractID << ",MatchNo=" << m->MatchNo
              << ",Qty=" << m->Qty << ",SysOrderNo=" << m->SysOrderNo
              << ",LocalOrderNo=" << m->LocalOrderNo;
    m_pSystemData->OnRtnTrade(m);
    return 0;
}

// The dialog answer to a cancel request. It updates the store through OnRtnOrderAction and ignores
// the order returned; the sound and the stop-profit step belong to onPriRspTraderCancelOrder, so
// neither happens twice.
int CKTraderApi::onRspTraderCancelOrder(int, CKTRspMsg* rsp, CKTOrderAction* a, bool, bool) {
    if (ErrorOf(rsp) != 0) LOG(INFO) << "撤单请求失败：" << rsp->ErrCode << "-" << FrontTextOf(rsp).c_str();
    if (a == nullptr) return 0;
    LOG(INFO) << "撤单响应信息：ExchangeID=" << a->ExchangID << ",MemberID=" << a->MemberID
              << ",ClientID=" << a->ClientID << ",OrderBatchNo=" << a->OrderBatchNo
              << ",LocalOrderNo=" << a->LocalOrderNo << ",ContractID=" << a->ContractID
              << ",CancelQty=" << a->CancelQty;
    m_pSystemData->OnRtnOrderAction(rsp, a);
    return 0;
}

// The notice of a cancel, which may come before or after the dialog answer. Both call
// OnRtnOrderAction, and this one then needs the cancelled order itself, because the traded part of
// an opening order may call for a stop-profit.
int CKTraderApi::onPriRspTraderCancelOrder(CKTRspMsg* rsp, CKTOrderAction* a, bool, bool) {
    PlayEventSound(ErrorOf(rsp) == 0 ? SOUND_ACTION_SUCCESS : SOUND_ACTION_FAILED);
    if (a == nullptr) return 0;
    LOG(INFO) << "撤单通知信息：" << ErrorOf(rsp) << "-" << FrontTextOf(rsp).c_str()
              << ",ExchangeID=" << a->ExchangID << ",OrderBatchNo=" << a->OrderBatchNo
              << ",LocalOrderNo=" << a->LocalOrderNo << ",CancelQty=" << a->CancelQty;
    CSystemData* store = m_pSystemData;
    CTqxOrderField* order = store->OnRtnOrderAction(rsp, a);
    // A refused cancel leaves the order working, so no stop-profit is due yet.
    if (ErrorOf(rsp) != 0) return 0;
    if (order == nullptr) {
        // The dialog answer usually comes first and has cancelled the order already.
        const char exchange[2] = {a->ExchangID, '\0'};
        order = store->FindOrderBySysID(exchange, a->OrderBatchNo);
        // OrderStatus is read under g_OrderMutex, as other threads may change it. Only an order in
        // status '7' or '8' counts as cancelled by the earlier answer; with any other status the
        // pointer is dropped and the stop-profit step is left out.
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        if (order != nullptr && order->OrderStatus != '7' && order->OrderStatus != '8') {
            order = nullptr;
        }
    }
    if (order != nullptr) StopProfitAfterCancel(*a, order);
    return 0;
}

// An opening order that was partly filled and then cancelled gets a stop-profit for the part that
// was traded. With 10 lots ordered and 4 traded, the fill handed over has Traded 4 and the
// turnover of those 4.
void CKTraderApi::StopProfitAfterCancel(const CKTOrderAction& a, CTqxOrderField* order) {
    CSystemData* store = m_pSystemData;
    // The order is copied under g_OrderMutex so that the steps below see one unchanging state
    // without holding the mutex. The two locks in this method are taken one after the other, not
    // nested, so they impose no lock order.
    CTqxOrderField o;
    {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        o = *order;
    }
    // Offset '0' is an opening order. A closing order builds no new position to protect.
    if (o.CombOffsetFlag[0] != '0') return;
    // Filled only by the trade notices; once removed, a second answer finds nothing traded.
    TOrderVolume* v = store->GetOrderVolume(o.OrderSysID);
    int traded;
    double turnover;
    {
        // Volume and turnover are read under one lock so that they belong to the same set of
        // trades. Read separately, a trade arriving in between would make the price derived from
        // them wrong.
        std::lock_guard<std::mutex> lock(store->m_OrderVolumeLock);
        traded = v->TradedVolume;
        turnover = v->Turnover;
    }
    if (traded > 0) {
        const char* display = store->GetDisplayInstrumentID(a.ContractID);
        // The text members point into the local copy o, the cancel record a or the store's display
        // id, so the fill may be used only while this call runs.
        CSystemData::TOpeningFill fill{};
        fill.Exchange = a.ExchangID;
        fill.Direction = o.Direction;
        fill.HedgeFlag = o.CombHedgeFlag[0];
        fill.AccountID = o.InvestorID;
        fill.ClientID = a.ClientID;
        // The order's own instrument id is the fallback when the store has no display id or an
        // empty one.
        fill.InstrumentID = display != nullptr && display[0] != '\0' ? display : o.InstrumentID;
        fill.OrderRef = o.OrderLocalID;
        fill.OrderSysID = o.OrderSysID;
        fill.UserID = o.UserID;
        fill.Traded = traded;
        fill.Turnover = turnover;
        store->AddOpeningStopProfit(fill);
    }
    // Done even when nothing was traded, so the entry does not outlive the cancelled order.
    store->RemoveOrderVolume(a.OrderBatchNo);
}

// A change of market status is passed to the store, and a failure there is logged without ending
// the handling. The notice for a single contract below is only logged.
int CKTraderApi::onPriNtyExchStatus(CKTMktStatus* s, bool, bool) {
    if (s == nullptr) return 0;
    if (m_pSystemData->OnRtnInstrumentStatus(s) != 0) LOG(ERROR) << "更新本地合约状态失败";
    LOG(INFO) << "市场状态改变通知：ExchangID=" << s->ExchangID << ",MktID=" << s->MktID
              << ",MktStatusID=" << s->MktStatusID << ",BroadcastSeqNo=" << s->BroadcastSeqNo;
    return 0;
}

int CKTraderApi::onPriNtyContractStatus(CKTContractStatus* s, bool, bool) {
    if (s == nullptr) return 0;
    LOG(INFO) << "合约状态改变通知：ExchangID=" << s->ExchangID << ",MktID=" << s->MktID
              << ",ContractID=" << s->ContractID << ",Status=" << s->Status;
    return 0;
}

// --- Positions of CME and LME -----------------------------------------------------------------

int CKTraderApi::onNtyCltPosi(int, CKTCltPosi* p, bool, bool) {
    // The other exchanges' positions are kept by the trades themselves.
    if (p == nullptr || (p->ExchangID != 'A' && p->ExchangID != 'B')) return 0;
    CSystemData* store = m_pSystemData;
    // Only the Spec quantities are read, and the buy quantity comes first: when it is not 0 the
    // sell quantity is ignored. Every lookup below accordingly uses hedge flag '1'.
    int q = p->BuySpecQty;
    char side = '2';
    if (q == 0) {
        q = p->SellSpecQty;
        side = '3';
    }
    const char* shown = store->GetDisplayInstrumentID(p->ContractID);
    // Falls back to the exchange's own id when there is no display id. The same text serves for
    // lookups and for a new record, so that the record can be found again.
    const char* d = shown != nullptr && shown[0] != '\0' ? shown : p->ContractID;
    // Held to the end, so that no other thread sees one side changed and the other not yet. The
    // mutex is recursive, so a store call made below may lock it again on this thread.
    std::lock_guard<std::recursive_mutex> lock(store->m_PositionLock);
    CTqxInvestorPositionField* same =
        store->FindInvestorPosition(p->AccountID, d, p->ClientID, side, '1');
    // A position already held on this side simply grows; the opposite side is then not looked at.
    if (same != nullptr && same->Position > 0) {
        same->TodayPosition += q;
        same->Position += q;
        return 0;
    }
    CTqxInvestorPositionField* opposite =
        store->FindInvestorPosition(p->AccountID, d, p->ClientID, side == '2' ? '3' : '2', '1');
    // The quantity is set off against the opposite side first. With 5 held short, a buy of 2
    // leaves 3 short and returns; a buy of 8 sets the short side to 0 and goes on with the 3 left
    // over.
    if (opposite != nullptr && opposite->Position > 0) {
        const int held = opposite->Position;
        if (q <= held) {
            opposite->TodayPosition -= q;
            opposite->Position -= q;
            return 0;
        }
        opposite->TodayPosition = 0;
        opposite->Position = 0;
        q -= held;
    }
    // There is a record of this side already if it was held before and went down to 0; it is then
    // used again. Otherwise a new one is filed with zero volumes, which are set at the end.
    if (same == nullptr) {
        auto fresh = std::make_shared<CTqxInvestorPositionField>();
        fresh->ExchangeID = p->ExchangID;
        CopyFixedString<12>(fresh->InvestorID, p->AccountID);
        CopyFixedString<80>(fresh->InstrumentID, d);
        fresh->PosiDirection = side;
        fresh->HedgeFlag = '1';
        fresh->PositionDate = '1';
        fresh->PositionPrice = p->LastPrice;
        fresh->LastPrice = p->LastPrice;
        CopyFixedString<8>(fresh->TradingDay, p->TradeDate);
        CopyFixedString<16>(fresh->ClientID, p->ClientID);
        store->UpdateInvestorPosition(fresh);
        // The volumes must go into the record the store holds, so it is looked up again rather
        // than written through fresh. Null means it was not filed, and the notice is given up.
        same = store->FindInvestorPosition(p->AccountID, d, p->ClientID, side, '1');
        if (same == nullptr) return 0;
    }
    // Assigned, not added: this point is reached only when the side held nothing, and q is what
    // remained after the set-off.
    same->TodayPosition = q;
    same->Position = q;
    return 0;
}

// --- Answers to queries the terminal does not send ------------------------------------------

int CKTraderApi::onRspTraderQryClient(int requestId, CKTRspMsg* rsp, CKTClient* c, bool,
                                      bool isLast) {
    CSystemData* store = m_pSystemData;
    // An error is only logged here; a record is still filed and the last call still sends the
    // contract query.
    if (ErrorOf(rsp) != 0) LOG(ERROR) << "查询投资者失败：" << ErrorOf(rsp) << "," << FrontTextOf(rsp).c_str();
    if (c != nullptr) {
        auto investor = std::make_shared<CTqxInvestorField>();
        CopyFixedString<12>(investor->InvestorID, c->ClientID);
        CopyFixedString<10>(investor->BrokerID, c->MemberID);
        CopyFixedString<80>(investor->InvestorName, c->ClientName);
        // The exchange and the client property travel in the identity card fields of the investor
        // record.
        investor->IdentifiedCardType = c->ExchangID;
        investor->IdentifiedCardNo[0] = c->ClientProperty;
        investor->IsActive = static_cast<signed char>(c->TradeRights);
        if (store->AddInvestor(investor) != 0) LOG(ERROR) << "保存投资者信息失败";
    }
    if (!isLast) return 0;
    store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, requestId, 0, "查询投资者成功。");
    // Enters the chain at the same step as the last trading code does.
    SendContractQuery();
    return 0;
}

// The order records themselves are not filed; only the end of the answer matters. An error returns
// before the trades step is reached.
int CKTraderApi::onRspTraderQryOrder(int requestId, CKTRspMsg* rsp, CKTOrderStatus*, bool,
                                     bool isLast) {
    CSystemData* store = m_pSystemData;
    if (ErrorOf(rsp) != 0) {
        store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_ERROR, requestId, ErrorOf(rsp),
                          "查询报单失败：%d - %s", ErrorOf(rsp), FrontTextOf(rsp).c_str());
        return -1;
    }
    if (!isLast) return 0;
    store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, requestId, 0, "查询报单成功。");
    // The trades step is completed at once, without a query of its own.
    const int id = store->NextRequestID();
    store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, id, 0, "查询成交请求发送成功。");
    // No trade record and last set to true, so the call only writes its closing message. rsp
    // carries no error here, as errors returned above.
    return onRspTraderQryMatch(id, rsp, nullptr, true, true);
}

// Files one queried trade per call. An error is logged but does not end the handling, so a record
// that comes with it is still filed and the last call still reports the end.
int CKTraderApi::onRspTraderQryMatch(int requestId, CKTRspMsg* rsp, CKTMatch* m, bool,
                                     bool isLast) {
    CSystemData* store = m_pSystemData;
    if (ErrorOf(rsp) != 0) LOG(ERROR) << "查询成交失败：" << ErrorOf(rsp) << " - " << FrontTextOf(rsp).c_str();
    if (m != nullptr) {
        // A zeroed local record handed over by pointer, so it is valid only during OnRspQryTrade.
        // Direction and offset are translated the same way as for orders, so trades and orders can
        // be compared in the store's codes.
        CTqxTradeField t{};
        CopyFixedString<10>(t.BrokerID, m->MemberID);
        CopyFixedString<12>(t.InvestorID, m->AccountID);
        const char* shown = store->GetDisplayInstrumentID(m->ContractID);
        CopyFixedString<80>(t.InstrumentID,
                            shown != nullptr && shown[0] != '\0' ? shown : m->ContractID);
        CopyFixedString<15>(t.UserID, m->TraderNo);
        CopyFixedString<20>(t.OrderRef, m->LocalOrderNo);
        CopyFixedString<20>(t.OrderLocalID, m->LocalOrderNo);
        CopyFixedString<20>(t.OrderSysID, m->SysOrderNo);
        t.Price = m->Price;
        t.Volume = m->Qty;
        t.ExchangeID[0] = m->ExchangID;
        t.Direction = m->BsFlag == '1' ? '0' : '1';
        t.OffsetFlag = ApiOffsetFlagToClient(m->EoFlag);
        t.HedgeFlag = ApiHedgeFlagToClient(m->ShFlag);
        CopyFixedString<10>(t.ParticipantID, m->MemberID);
        CopyFixedString<16>(t.ClientID, m->ClientID);
        CopyFixedString<20>(t.TraderID, m->MemberID);
        CopyFixedString<80>(t.TradeID, m->MatchNo);
        CopyFixedString<8>(t.TradeDate, m->MatchDate);
        CopyFixedString<8>(t.TradeTime, m->MatchTime);
        t.TradeType = '0';
        if (store->OnRspQryTrade(&t) != 0) LOG(ERROR) << "保存成交信息失败";
    }
    if (isLast) {
        store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, requestId, 0, "查询成交成功。");
    }
    return 0;
}

// Each record goes to the store as it arrives, and the last call only adds the closing message. It
// is not part of the login chain, so no further query follows.
int CKTraderApi::onRspQryInstrumentMarginRate(int requestId, CKTRspMsg* rsp,
                                              CKTRspInstrumentMarginRate* r, bool, bool isLast) {
    CSystemData* store = m_pSystemData;
    if (ErrorOf(rsp) != 0) {
        store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_ERROR, requestId, ErrorOf(rsp),
                          "查询保证金率失败：%d -%s", ErrorOf(rsp), FrontTextOf(rsp).c_str());
        return -1;
    }
    if (r != nullptr) store->UpdateInstrumentMarginRate(r);
    if (isLast) {
        store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, requestId, 0, "查询保证金率成功。");
    }
    return 0;
}

// --- Requests for quote and two-sided quotes ------------------------------------------------

int CKTraderApi::onRspTraderInsertRFQ(int, CKTRspMsg* rsp, CKTRFQ* q, bool, bool) {
    // The raw GBK message is passed, not the converted one, because the store's records keep the
    // text as it came.
    m_pSystemData->UpdateRFQRecord(TRADE_DATA_RFQ_RSP, q, ErrorOf(rsp), TextOf(rsp));
    return 0;
}

int CKTraderApi::onPriNtyRFQToMM(CKTRFQMM* notice, bool, bool) {
    if (notice != nullptr) m_pSystemData->AddRFQNotice(notice);
    return 0;
}

int CKTraderApi::onRspTraderInsertRFQOrders(int, CKTRspMsg* rsp, CKTRFQOrder* o, bool, bool) {
    // The status is written into the library's own record before the store gets it. '1' is the
    // same failure status that orders use; an accepted quote keeps the status that came with it.
    if (o != nullptr && ErrorOf(rsp) != 0) o->OrderStatus = '1';
    m_pSystemData->UpdateRFQOrderRecord(TRADE_DATA_RFQ_ORDER_RSP, o, ErrorOf(rsp), TextOf(rsp));
    return 0;
}

// Differs from the insert answer in its record kind, and leaves the status in the record
// untouched.
int CKTraderApi::onPriRspTraderCancelRRFQOrders(CKTRspMsg* rsp, CKTRFQOrder* o, bool, bool) {
    m_pSystemData->UpdateRFQOrderRecord(TRADE_DATA_RFQ_ORDER_CANCEL_RSP, o, ErrorOf(rsp),
                                        TextOf(rsp));
    return 0;
}

// The two-sided counterpart of onPriRspTraderInsertOrders, with the same sounds, the same early
// exit for exchange '4' and the same check for repeats. It fills the gaps in the library's record
// and passes that record on instead of building one of its own.
int CKTraderApi::onPriRspTraderInsertRFQOrders(CKTRspMsg* rsp, CKTRFQOrder* o, bool, bool) {
    const int error = ErrorOf(rsp);
    PlayEventSound(error == 0 ? SOUND_INSERT_SUCCESS : SOUND_INSERT_FAILED);
    if (o == nullptr) return 0;
    CSystemData* store = m_pSystemData;
    // A stream prints six significant digits by default, which would turn 12345.67 into 12345.7;
    // these texts keep six decimals.
    char bPrice[32];
    char sPrice[32];
    std::snprintf(bPrice, sizeof bPrice, "%.6f", o->BPrice);
    std::snprintf(sPrice, sizeof sPrice, "%.6f", o->SPrice);
    LOG(INFO) << "双边报单通知信息：" << error << "-" << FrontTextOf(rsp).c_str() << ",ExchangeID=" << o->ExchangID
              << ",AccountID=" << o->AccountID << ",SysOrderNo=" << o->SysOrderNo
              << ",LocalOrderNo=" << o->LocalOrderNo << ",TraderNo=" << o->TraderNo
              << ",MemberID=" << o->MemberID << ",ClientID=" << o->ClientID
              << ",ContractID=" << o->ContractID << ",BEoFlag=" << o->BEoFlag
              << ",SEoFlag=" << o->SEoFlag << ",ShFlag=" << o->ShFlag << ",BPrice=" << bPrice
              << ",SPrice=" << sPrice << ",BQty=" << o->BQty << ",SQty=" << o->SQty
              << ",OrderType=" << o->OrderType << ",OrderAttr=" << o->OrderAttr
              << ",OrderTime=" << o->OrderTime << ",OrderSort=" << o->OrderSort
              << ",TradeType=" << o->TradeType << ",OrderStatus=" << o->OrderStatus
              << ",BMatchQty=" << o->BMatchQty << ",SMatchQty=" << o->SMatchQty;
    if (error != 0 && o->ExchangID == '4' && o->LocalOrderNo[0] == 'C') {
        LOG(ERROR) << "错误报单，不再进行后续处理";
        return -1;
    }
    // Has to stand before IsRFQOrderProcessed, so that the check sees the user even when the
    // notice names none.
    if (o->TraderNo[0] == '\0') CopyFixedString<16>(o->TraderNo, store->UserID);
    if (store->IsRFQOrderProcessed(o)) {
        LOG(INFO) << "此报单已经处理过，不再进行后续处理";
        return 0;
    }
    // Looked up only for a notice that is new, since a repeated one has already returned.
    if (o->AccountID[0] == '\0') {
        const char exchange[2] = {o->ExchangID, '\0'};
        CopyFixedString<13>(o->AccountID, store->GetAccountIDByClientID(exchange, o->ClientID));
    }
    // Overwrites whatever status came with the notice: '1' when refused, '4' when accepted, as for
    // ordinary orders.
    o->OrderStatus = error != 0 ? '1' : '4';
    store->UpdateRFQOrderRecord(TRADE_DATA_RFQ_ORDER_RSP, o, error, TextOf(rsp));
    return 0;
}

// --- Combination queries ------------------------------------------------------------------

int CKTraderApi::onRspQryZCESpdApply(int requestId, CKTRspMsg* rsp, CKTQryRspSpdApply* record,
                                     bool, bool) {
    if (CMainFrameService* frame = g_pMainFrame.load()) {
        frame->SpdApplyQuerySlot().With([&](CQrySpdApplyService& dialog) {
            // The dialog takes the answer only if it is still waiting for this very request; an
            // answer to an earlier query would otherwise mix its rows into the current result. The
            // log line below is written either way.
            if (dialog.PendingRequestID() == requestId) dialog.OnRspQryZCESpdApply(requestId, record);
        });
    }
    LOG(INFO) << "收到组合查询响应：" << ErrorOf(rsp) << "-" << FrontTextOf(rsp).c_str()
              << ",pQryRspSpdApply=" << static_cast<const void*>(record);
    return 0;
}

int CKTraderApi::onRspCombPositionLegDetail(int requestId, CKTRspMsg* rsp,
                                            CKTCombPositionLegDetail* record, bool, bool) {
    if (CMainFrameService* frame = g_pMainFrame.load()) {
        frame->CombPositionQuerySlot().With([&](CQryCombPositionService& dialog) {
            // The same match by request id as for the combination query, against the id this
            // dialog is waiting for.
            if (dialog.PendingRequestID() == requestId) dialog.OnRspCombPositionLegDetail(requestId, record);
        });
    }
    LOG(INFO) << "收到组合持仓查询响应：" << ErrorOf(rsp) << "-" << FrontTextOf(rsp).c_str()
              << ",pCombPositionLegDetail=" << static_cast<const void*>(record);
    return 0;
}
