/*
 * Passes the quote library's callbacks on to the store, the message log and the main frame, and
 * wraps the library object for requests in the other direction. Init builds the object, gives it
 * its fronts and multicast address and starts it. A successful login answer leads to Ready, which
 * is sent last. After a lost connection the reconnect counter changes that path: onConnect logs in
 * again by itself, and the login answer renews the subscriptions before Ready. The request methods
 * hold m_RequestLock and test m_pApi, because Release takes the object away under the same lock.
 */
#include "core/FrontText.h"
#include "core/MdApi.h"

#include <glog/logging.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/BrokerFiles.h"
#include "core/CoreMessages.h"
#include "core/FixedString.h"
#include "core/LibraryRelease.h"
#include "core/MainFrameService.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"

namespace {

// Loads the frame pointer once, so the test and the call see the same value; with no frame the
// status is dropped. 1 stands for connected, 0 for lost.
void PostToFrame(WPARAM wParam) {
    if (CMainFrameService* frame = g_pMainFrame.load()) {
        frame->PostMessage(WM_QUOTE_CONNECT_STATUS, wParam, 0);
    }
}

}  // namespace

void CKMdApi::onConnect() {
    m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, m_nConnectRequestID.load(), 0,
                              "连接行情前置成功");
    PostToFrame(1);
    // The counter is still 0 on a first connection, so no login is sent from here then; after a
    // loss this is where it is repeated.
    if (m_nReconnectCount.load() > 0) {
        const int r = m_pSystemData->ReLoginQuote();
        m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, r != 0 ? MSG_LEVEL_ERROR : MSG_LEVEL_NORMAL, -3,
                                  r, "%s",
                                  r != 0 ? "重新发送登录行情前置请求失败"
                                         : "重新发送登录行情前置请求成功");
    }
}

void CKMdApi::onChannelLost(char* reason) {
    // Counts losses, not successful reconnects, so it is already above 0 when the next onConnect
    // tests it.
    ++m_nReconnectCount;
    m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_ERROR, 1, -1, "与行情前置连接断开：%s",
                              CFrontText(reason).c_str());
    PostToFrame(0);
}

int CKMdApi::onRspTraderLogin(int requestId, CKTRspMsg* msg, CKTTraderLoginRsp*, bool, bool) {
    CSystemData* store = m_pSystemData;
    // An answer without a message counts as success. A refused login returns here, so neither the
    // resubscription nor Ready follows it.
    if (msg != nullptr && msg->ErrCode != 0) {
        store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_ERROR, requestId, msg->ErrCode,
                          "收到登录行情前置应答：%s", CFrontText(msg->RspMsg, sizeof msg->RspMsg).c_str());
        return 0;
    }
    store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, requestId, 0, "登录行情前置成功");
    if (m_nReconnectCount.load() > 0) {
        const int r = store->ReSubscribeQuotes();
        store->AddMsgInfo(MSG_TYPE_SYSTEM, r != 0 ? MSG_LEVEL_ERROR : MSG_LEVEL_NORMAL, -5, r, "%s",
                          r != 0 ? "重新订阅合约行情失败" : "重新订阅合约行情成功");
    }
    // Sent after every accepted login, the first included; a failed resubscription is logged but
    // does not hold it back.
    const int r = Ready(1, 2);
    store->AddMsgInfo(MSG_TYPE_SYSTEM, r != 0 ? MSG_LEVEL_ERROR : MSG_LEVEL_NORMAL, -1, r, "%s",
                      r != 0 ? "发送就绪指令到行情前置失败" : "发送就绪指令到行情前置成功");
    return 0;
}

// A null msg is passed on as code 0 with an empty text.
int CKMdApi::onRspTraderPwdUpd(int requestId, CKTRspMsg* msg, CKTTraderPwdUpdReq*, bool, bool) {
    m_pSystemData->OnPasswordUpdateAnswer(requestId, msg != nullptr ? msg->ErrCode : 0);
    m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, requestId,
                              msg != nullptr ? msg->ErrCode : 0, "%s",
                              CFrontText(msg != nullptr ? msg->RspMsg : "").c_str());
    return 0;
}

int CKMdApi::onQuot(CKTQuot* record, bool, bool) {
    m_pSystemData->OnQuot(record);
    return 0;
}

int CKMdApi::onDeferDeliveryQuot(CKTDeferDeliveryQuot* record, bool, bool) {
    return m_pSystemData->OnDeferDeliveryQuot(record);
}

// The code only selects the level of the entry. The text goes through "%s", so a percent sign in
// it is not read as a format.
int CKMdApi::OnRtnExpressConnect(int code, const char* text) {
    m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, code != 0 ? MSG_LEVEL_ERROR : MSG_LEVEL_NORMAL,
                              m_nConnectRequestID.load(), 0, "%s", text != nullptr ? text : "");
    return 0;
}

int CKMdApi::OnQuotIncrement(CKTQuot* quote, unsigned mask) {
    m_pSystemData->OnQuotIncrement(quote, mask);
    return 0;
}

CMdApi::CMdApi(std::string folder) : m_Folder(std::move(folder)) { DeleteFlowFiles(); }

CMdApi::~CMdApi() { Release(); }

// The leading :: selects the free function; the bare name would find this member, which takes no
// arguments.
void CMdApi::DeleteFlowFiles() { ::DeleteFlowFiles(m_Folder, "QUOTE_"); }

int CMdApi::ConnectRequestID() const {
    std::lock_guard<std::mutex> lock(m_RequestLock);
    return m_pApi != nullptr ? m_pApi->m_nConnectRequestID.load() : 0;
}

int CMdApi::ReconnectCount() const {
    std::lock_guard<std::mutex> lock(m_RequestLock);
    return m_pApi != nullptr ? m_pApi->ReconnectCount() : 0;
}

int CMdApi::Init(const TServerInfo* server, bool logPackages, CSystemData* store,
                 bool busyPolling) {
    // Must come before the lock below: Release takes the same mutex, which is not recursive. It
    // also lets Init be called again on a running wrapper.
    Release();
    if (server == nullptr || store == nullptr) return -1;
    std::unique_lock<std::mutex> lock(m_RequestLock);
    m_pSystemData = store;
    m_pApi = new CKMdApi(store);
    m_bHasApi = true;
    // Read as a signed byte, so a stored 0xFF becomes -1 even where plain char is unsigned; a
    // negative type skips all multicast steps.
    const int type = static_cast<std::int8_t>(server->MultiCastType);
    // The login always goes over TCP, so the fronts are given in every mode.
    int usable = 0;
    // "host:4001" splits at the first colon into "host" and 4001. An entry without a colon is
    // logged and skipped; Init fails only when none is left.
    for (const std::string& front : server->MarketData) {
        const std::size_t colon = front.find(':');
        if (colon == std::string::npos) {
            LOG(ERROR) << "行情前置服务器IP和端口号配置格式不正确：" << front;
            continue;
        }
        char host[72];
        CopyFixedString<71>(host, front.substr(0, colon).c_str());
        const int port = std::atoi(front.c_str() + colon + 1);
        LOG(INFO) << "行情前置服务器IP:" << host << ",端口号:" << front.substr(colon + 1);
        ++usable;
        m_pApi->SetService(host, port);
    }
    if (usable == 0) {
        LOG(ERROR) << "没有有效的行情前置服务器IP和端口号";
        return -1;
    }
    if (type >= 0) {
        char address[65];
        // The prefix has 13 characters; with at most 51 of the server text and the final null that
        // fills the 65 bytes exactly.
        std::snprintf(address, sizeof address, "MlCast://ANY$%.51s", server->MultiCastServer.c_str());
        m_pApi->SetMultiCastAddr(address, type, nullptr);
    }
    // Set before InitAPI, because onConnect logs under this number once the library runs.
    m_pApi->m_nConnectRequestID = store->NextRequestID();
    if (m_pApi->InitAPI(logPackages, busyPolling) != 0) return -1;
    // Dropped here so that the request lock is not held while the store's m_RefLock is taken.
    lock.unlock();
    if (type >= 0) {
        // Type 0 enters the first character of every known exchange ID with false; a higher type
        // enters only the store's multicast exchanges, with true.
        if (type == 0) {
            std::shared_lock<std::shared_mutex> lock(store->m_RefLock);
            for (const auto& exchange : store->m_Exchanges) {
                store->m_QuoteSources[exchange->ExchangeID[0]] = false;
            }
        } else {
            for (char code : store->m_MultiCastExchanges) store->m_QuoteSources[code] = true;
        }
        if (!store->m_QuoteSources.empty()) {
            std::string codes;
            for (const auto& [code, flag] : store->m_QuoteSources) codes += code;
            LOG(INFO) << "多播行情交易所:" << codes;
        }
    }
    return 0;
}

// A second call finds no object and returns 0. Before the first Init there is no store, hence the
// null IDs.
int CMdApi::Release() {
    return ReleaseLibrary(m_RequestLock, m_pApi, m_bHasApi,
                          m_pSystemData != nullptr ? m_pSystemData->QuoteUserID : nullptr,
                          m_pSystemData != nullptr ? m_pSystemData->BrokerID : nullptr);
}

// Reports failures through ids: a refused entry is set to null while the result stays 0. With
// three ids and the second refused, ids[1] is null and the others are kept. Only a released
// library gives -1, with every entry null. A caller that still needs the pointers must keep its
// own copy.
int CMdApi::SubQuot(char** ids, int count, const char* flags) {
    std::lock_guard<std::mutex> lock(m_RequestLock);
    if (m_pApi == nullptr) {
        for (int i = 0; i < count; ++i) {
            LOG(ERROR) << "行情API已释放，订阅行情失败：" << ids[i];
            ids[i] = nullptr;
        }
        return -1;
    }
    CKTMBLQuotReq record;
    for (int i = count - 1; i >= 0; --i) {
        CopyFixedString<80>(record.StartContractID, ids[i]);
        record.BsFlag = flags[i];
        if (m_pApi->SubQuot(0, &record) != 0) {
            LOG(INFO) << "订阅行情失败：" << ids[i];
            ids[i] = nullptr;
        }
    }
    return 0;
}

// Unlike SubQuot, leaves ids untouched; a refused entry is only logged.
int CMdApi::UnSubQuot(char** ids, int count, const char* flags) {
    std::lock_guard<std::mutex> lock(m_RequestLock);
    if (m_pApi == nullptr) return -1;  // released: nothing is subscribed any longer
    CKTMBLQuotReq record;
    for (int i = count - 1; i >= 0; --i) {
        CopyFixedString<80>(record.StartContractID, ids[i]);
        record.BsFlag = flags[i];
        if (m_pApi->UnSubQuot(0, &record) != 0) LOG(INFO) << "退订行情失败：" << ids[i];
    }
    return 0;
}

int CMdApi::ReqTraderLogin(CTqxReqUserLoginField* login, int requestID) {
    std::lock_guard<std::mutex> lock(m_RequestLock);
    if (m_pApi == nullptr || login == nullptr) return -1;
    CKTTraderLoginReq req;
    CopyFixedString<8>(req.MemberID, login->BrokerID);
    CopyFixedString<16>(req.TraderNo, login->UserID);
    CopyFixedString<10>(req.Pwd, login->Password);
    // Gives only the library's immediate result; the front's answer arrives later in
    // onRspTraderLogin.
    const int r = m_pApi->ReqTraderLogin(requestID, &req);
    std::memset(req.Pwd, 0, sizeof req.Pwd);
    return r;
}

int CMdApi::ReqTraderPwdUpd(CTqxUserPasswordUpdateField* update, int requestID) {
    std::lock_guard<std::mutex> lock(m_RequestLock);
    if (m_pApi == nullptr || update == nullptr) return -1;
    CKTTraderPwdUpdReq req;
    CopyFixedString<8>(req.MemberID, update->BrokerID);
    CopyFixedString<16>(req.TraderNo, update->UserID);
    CopyFixedString<10>(req.OldPwd, update->OldPassword);
    CopyFixedString<10>(req.NewPwd, update->NewPassword);
    // The front's verdict comes separately, through onRspTraderPwdUpd to the store's
    // OnPasswordUpdateAnswer.
    const int r = m_pApi->ReqTraderPwdUpd(requestID, &req);
    std::memset(req.OldPwd, 0, sizeof req.OldPwd);
    std::memset(req.NewPwd, 0, sizeof req.NewPwd);
    return r;
}
