/*
 * Sends the terminal's trading requests to the front library and translates between the terminal's
 * one-character codes and the library's. Init drops any earlier library object, obtains one from
 * the factory, registers the fronts and starts it. From then on a request goes out through Send,
 * which holds m_RequestLock around the library call and answers -1 when there is no library
 * object. Order and cancel requests also use the store given to Init, to turn display instrument
 * ids into exchange ids.
 */
#include "core/TraderApi.h"

#include <glog/logging.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "core/BrokerFiles.h"
#include "core/FixedString.h"
#include "core/KTraderApi.h"
#include "core/LibraryRelease.h"
#include "core/MainFrameService.h"
#include "core/SystemData.h"
#include "core/TqxFields.h"
#include "ktapi/KTAPI.h"

namespace {

// Also returned for a null record by the login, password, cancel and position requests, so -1
// alone does not tell a caller which of the two happened.
constexpr int kNoApi = -1;

}  // namespace

// Exact inverse of ApiOffsetFlagToClient, so both tables must change together: '2' goes out as '6'
// and comes back as '2'. Only '3', '4' and '5' are the same on both sides. An unknown flag becomes
// '\0'.
char ClientOffsetFlagToApi(char flag) {
    switch (flag) {
        case '0': return '1';
        case '1': return '2';
        case '2': return '6';
        case '3': return '3';
        case '4': return '4';
        case '5': return '5';
        case '6': return '7';
        default: return '\0';
    }
}

char ApiOffsetFlagToClient(char flag) {
    switch (flag) {
        case '1': return '0';
        case '2': return '1';
        case '3': return '3';
        case '4': return '4';
        case '5': return '5';
        case '6': return '2';
        case '7': return '6';
        default: return '\0';
    }
}

// A '2' becomes '\0' here, like any unknown flag; OrderHedgeFlag is the variant that lets it
// through.
char ApiHedgeFlagToClient(char flag) {
    return flag == '1' || flag == '3' || flag == '4' || flag == '5' ? flag : '\0';
}

char OrderHedgeFlag(char flag) { return flag == '2' ? flag : ApiHedgeFlagToClient(flag); }

CTraderApi::CTraderApi(ApiFactory factory, std::string folder)
    : m_Factory(std::move(factory)), m_Folder(std::move(folder)) {
    DeleteFlowFiles();
}

CTraderApi::~CTraderApi() { Release(); }

CTraderApi::ApiFactory CTraderApi::TerminalFactory() {
    return [](CSystemData* store) -> CKTAPI* { return new CKTraderApi(store); };
}

// The lock covers both the null check and the call, so Init cannot replace the pointer in between.
// The mutex is not recursive: the callable must not use Send again.
template <typename Call>
int CTraderApi::Send(Call&& call) {
    std::lock_guard<std::mutex> lock(m_RequestLock);
    if (m_pApi == nullptr) return kNoApi;
    return call(*m_pApi);
}

int CTraderApi::Init(const std::set<std::string>& fronts, bool logPackages, CSystemData* store,
                     bool busyPolling) {
    // Must run before the lock is taken, because Release hands the same non-recursive mutex to
    // ReleaseLibrary, and before m_pSystemData changes, so that the user and broker ids still come
    // from the previous store.
    Release();
    std::lock_guard<std::mutex> lock(m_RequestLock);
    m_pSystemData = store;
    if (m_pApi == nullptr && m_Factory) {
        m_pApi = m_Factory(store);
        m_bHasApi = m_pApi != nullptr;
    }
    if (m_pApi == nullptr) return kNoApi;
    int usable = 0;
    for (const std::string& front : fronts) {
        // Splits at the first colon: "host:7001" gives the host "host" and the port 7001.
        // Malformed or unusable entries are skipped, and one usable front is enough to go on.
        const std::size_t colon = front.find(':');
        if (colon == std::string::npos) {
            LOG(ERROR) << "交易前置服务器IP和端口号配置格式不正确：" << front;
            continue;
        }
        if (!IsUsableAddress(front)) continue;
        char host[72];
        CopyFixedString<71>(host, front.substr(0, colon).c_str());
        const int port = std::atoi(front.c_str() + colon + 1);
        LOG(INFO) << "交易前置服务器IP:" << host << ",端口号:" << front.substr(colon + 1);
        ++usable;
        m_pApi->SetService(host, port);
    }
    if (usable == 0) {
        LOG(ERROR) << "没有有效的交易前置服务器IP和端口号";
        return -1;
    }
    if (store != nullptr) {
        m_nConnectRequestID = store->NextRequestID();
        store->SetBusyPolling(busyPolling);
    }
    // A factory may supply another kind of CKTAPI, which then simply gets no connect id. The id is
    // set before InitAPI so that the callback object has it when the library starts.
    if (auto* callbacks = dynamic_cast<CKTraderApi*>(m_pApi)) {
        callbacks->m_nConnectRequestID = m_nConnectRequestID.load();
    }
    // The lock is still held, so a request from another thread waits in Send until InitAPI
    // returns.
    return m_pApi->InitAPI(logPackages, busyPolling);
}

int CTraderApi::Ready() {
    return Send([](CKTAPI& api) { return api.Ready(1, 2); });
}

int CTraderApi::Release() {
    return ReleaseLibrary(m_RequestLock, m_pApi, m_bHasApi,
                          m_pSystemData != nullptr ? m_pSystemData->UserID : nullptr,
                          m_pSystemData != nullptr ? m_pSystemData->BrokerID : nullptr);
}

int CTraderApi::ReqTraderLogin(CTqxReqUserLoginField* login, int requestID) {
    if (login == nullptr) return kNoApi;
    CKTTraderLoginReq req;
    CopyFixedString<8>(req.MemberID, login->BrokerID);
    CopyFixedString<16>(req.TraderNo, login->UserID);
    CopyFixedString<10>(req.Pwd, login->Password);
    CopyFixedString<20>(req.AppName, "0002");
    const int r = Send([&](CKTAPI& api) { return api.ReqTraderLogin(requestID, &req); });
    // Has to follow Send, since the library is given a pointer to req and not a copy of the
    // password.
    std::memset(req.Pwd, 0, sizeof req.Pwd);
    return r;
}

int CTraderApi::ReqTraderPwdUpd(CTqxUserPasswordUpdateField* update, int requestID) {
    if (update == nullptr) return kNoApi;
    LOG(INFO) << "用户口令更新请求";
    CKTTraderPwdUpdReq req;
    CopyFixedString<16>(req.TraderNo, update->UserID);
    CopyFixedString<8>(req.MemberID, update->BrokerID);
    CopyFixedString<10>(req.OldPwd, update->OldPassword);
    CopyFixedString<10>(req.NewPwd, update->NewPassword);
    const int r = Send([&](CKTAPI& api) { return api.ReqTraderPwdUpd(requestID, &req); });
    std::memset(req.OldPwd, 0, sizeof req.OldPwd);
    std::memset(req.NewPwd, 0, sizeof req.NewPwd);
    return r;
}

// Returns 1 when the order is refused before reaching the library: null record, no store, unknown
// instrument or no client code. The caller's record is modified, as ClientID and sometimes
// CombOffsetFlag are written back into it.
int CTraderApi::ReqTraderInsertOrders(CTqxInputOrderField* order, int requestID) {
    if (order == nullptr || m_pSystemData == nullptr) return 1;
    const CTqxInstrumentField* instrument = m_pSystemData->GetInstrument(order->InstrumentID);
    if (instrument == nullptr) {
        LOG(ERROR) << "合约不存在，不能报单！——" << order->InstrumentID;
        return 1;
    }
    const char exchange[2] = {instrument->ExchangeID[0], '\0'};
    const char* code = m_pSystemData->GetClientID(exchange, order->InvestorID);
    if (code == nullptr || code[0] == '\0') {
        LOG(ERROR) << "找不到交易编码，不能报单！——" << exchange << "," << order->InvestorID;
        return 1;
    }
    CopyFixedString<16>(order->ClientID, code);
    // Replaces whatever offset the caller chose, and must precede the EoFlag conversion, which
    // then yields '1' for these exchanges.
    if (exchange[0] == 'A' || exchange[0] == 'B') order->CombOffsetFlag[0] = '0';

    CKTOrder o;
    CopyFixedString<13>(o.AccountID, order->InvestorID);
    CopyFixedString<20>(o.LocalOrderNo, order->OrderRef);
    CopyFixedString<16>(o.TraderNo, order->UserID);
    CopyFixedString<8>(o.MemberID, order->BrokerID);
    CopyFixedString<16>(o.ClientID, code);
    // Taken from the instrument and not from the order, whose InstrumentID is the display id.
    CopyFixedString<80>(o.ContractID, instrument->InstrumentID);
    o.BsFlag = order->Direction == '0' ? '1' : order->Direction == '1' ? '3' : '\0';
    o.EoFlag = ClientOffsetFlagToApi(order->CombOffsetFlag[0]);
    o.ShFlag = OrderHedgeFlag(order->CombHedgeFlag[0]);
    o.Price = order->LimitPrice;
    o.Qty = order->VolumeTotalOriginal;
    o.OrderType = order->OrderPriceType == '2' ? '0' : order->OrderPriceType == '1' ? '1' : '6';
    // VolumeCondition counts only when TimeCondition is '1': then '3' gives '1' and anything else
    // '2'. With any other TimeCondition the result is '0'.
    o.OrderAttr = order->TimeCondition != '1' ? '0' : order->VolumeCondition == '3' ? '1' : '2';
    CopyFixedString<8>(o.ValidThrough, order->GTDDate);
    o.MinQty = 1;
    // Keeps the low byte only: 1 stays 1, but 256 would become 0.
    o.AutoSuspend = static_cast<char>(order->IsAutoSuspend & 0xFF);
    o.OrderSort = '0';
    o.OrderSrc = '0';
    o.ForceOffsetReason = 'S';
    CopyFixedString<80>(o.ArbiContractID, order->CustTacticID);
    o.TradeType = '0';
    o.QtyRemain = order->VolumeTotalOriginal;
    return Send([&](CKTAPI& api) { return api.ReqTraderInsertOrders(requestID, &o); });
}

int CTraderApi::ReqTraderCancelOrder(CTqxInputOrderActionField* action, const char* clientID,
                                     int requestID) {
    if (action == nullptr) return kNoApi;
    CKTOrderAction a;
    a.ExchangID = action->ExchangeID[0];
    CopyFixedString<8>(a.MemberID, action->BrokerID);
    CopyFixedString<16>(a.ClientID, clientID);
    CopyFixedString<20>(a.OrderBatchNo, action->OrderSysID);
    CopyFixedString<20>(a.LocalOrderNo, action->OrderRef);
    // Without a store ContractID is not filled in, yet the cancel is still sent.
    if (m_pSystemData != nullptr) {
        CopyFixedString<80>(a.ContractID,
                            m_pSystemData->GetExchangeInstrumentID(action->InstrumentID));
    }
    CopyFixedString<16>(a.TraderNo, action->UserID);
    return Send([&](CKTAPI& api) { return api.ReqTraderCancelOrder(requestID, &a); });
}

int CTraderApi::ReqTraderQryCltPosi(TPositionQueryKey* key, int) {
    if (key == nullptr) return kNoApi;
    CKTCltPosiQryReq req;
    CopyFixedString<13>(req.AccountID, key->AccountID);
    CopyFixedString<80>(req.ContractID, key->InstrumentID);
    // The request id parameter is ignored; the query carries the value g_nMarginQueryRequestID has
    // at this moment, so that must be set beforehand.
    const int id = g_nMarginQueryRequestID.load();
    return Send([&](CKTAPI& api) { return api.ReqTraderQryCltPosi(id, &req); });
}

// This and the forwarding requests below pass the caller's record straight on, with no null check
// and no code translation.
int CTraderApi::ReqLoginCommand(int requestID, CKTLoginCommand* record) {
    return Send([&](CKTAPI& api) { return api.ReqLoginCommand(requestID, record); });
}

int CTraderApi::ReqZCESpdApply(int requestID, CKTSpdApply* record) {
    return Send([&](CKTAPI& api) { return api.ReqZCESpdApply(requestID, record); });
}

// The record must already hold library codes, for example BsFlag '1' or '3' where the terminal's
// Direction has '0' or '1'.
int CTraderApi::ReqTraderOptExec(int requestID, CKTOrder* record) {
    return Send([&](CKTAPI& api) { return api.ReqTraderOptExec(requestID, record); });
}

int CTraderApi::ReqTraderInsertRFQ(int requestID, CKTRFQ* record) {
    return Send([&](CKTAPI& api) { return api.ReqTraderInsertRFQ(requestID, record); });
}

int CTraderApi::ReqTraderInsertRFQOrders(int requestID, CKTRFQOrder* record) {
    return Send([&](CKTAPI& api) { return api.ReqTraderInsertRFQOrders(requestID, record); });
}

int CTraderApi::ReqTraderCancelRFQOrders(int requestID, CKTRFQOrder* record) {
    return Send([&](CKTAPI& api) { return api.ReqTraderCancelRFQOrders(requestID, record); });
}

void DeleteFlowFiles(const std::string& folder, std::string_view prefix) {
    std::error_code error;
    // With the error code overload, a folder that cannot be opened gives an empty loop instead of
    // an exception. Subfolders are not searched.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The length test keeps prefix and suffix from overlapping and name.size() - 4 from
        // wrapping around. For "TRADE_" a name needs 10 characters, so "TRADE_.dat" just matches.
        if (name.size() >= prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".dat") == 0) {
            // A file that cannot be removed stays, and the loop goes on to the next one.
            std::filesystem::remove(entry.path(), error);
        }
    }
}

// The leading :: is required, because inside the class the member of the same name hides the free
// function.
void CTraderApi::DeleteFlowFiles() { ::DeleteFlowFiles(m_Folder, "TRADE_"); }
