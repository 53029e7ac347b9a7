#include "TestFront.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "GbkText.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPPackageMap.h"
#include "kernel/FTCPTids.h"
#include "kernel/FieldCatalogue.h"

namespace {

constexpr int kLoopWaitMs = 20;
const char kHeartbeat[] = {1, 2, 0, 0, 4, 0};
const char kBadExtensionFrame[] = {1, 1, 0, 0, 0};

// Answers that KTAPI also reads on the private flow; their copies go there.
constexpr unsigned int kPrivateCopies[] = {130, 146, 8018, 8034, 8082};

struct TTexts {
    std::string m_Ok, m_NotLoggedIn, m_BadLogin, m_NoContract, m_BadOrder, m_NoOrder, m_BadPassword,
        m_NoField;
};

const TTexts& Texts() {
    static const TTexts texts = [] {
        auto g = [](const char* utf8) { return Utf8ToGbk(utf8).value_or(std::string()); };
        return TTexts{g("成功"),       g("尚未登录"),           g("交易员或密码错误"),
                      g("合约不存在"), g("报单价格或数量错误"), g("找不到可撤销的报单"),
                      g("原密码错误"), g("请求缺少数据域")};
    }();
    return texts;
}

template <size_t N>
void CopyText(char (&dst)[N], std::string_view src) {
    std::memset(dst, 0, N);
    std::memcpy(dst, src.data(), std::min(src.size(), N - 1));
}

// Bytes a record of this descriptor takes in memory.
size_t RecordSize(const TFieldDesc* d) {
    size_t size = 0;
    for (int i = 0; i < d->m_nMemberCount; ++i) {
        const TFieldMember& m = d->m_pMembers[i];
        size = std::max(
            size, static_cast<size_t>(m.m_nPosition + FieldMemberMemorySize(m.m_nType, m.m_nSize)));
    }
    return size;
}

// A zeroed, suitably aligned record of any descriptor.
struct TAnyRecord {
    explicit TAnyRecord(const TFieldDesc* d)
        : m_Words(
              std::make_unique<std::max_align_t[]>(RecordSize(d) / sizeof(std::max_align_t) + 1)) {
        std::memset(m_Words.get(), 0,
                    (RecordSize(d) / sizeof(std::max_align_t) + 1) * sizeof(std::max_align_t));
    }
    void* Get() { return m_Words.get(); }
    std::unique_ptr<std::max_align_t[]> m_Words;
};

std::string_view MemberText(const TFieldMember& m, const void* record) {
    const char* at = static_cast<const char*>(record) + m.m_nPosition;
    return std::string_view(at, m.m_nSize == 1 ? (*at ? 1 : 0) : strnlen(at, m.m_nSize));
}

// True when every text member the query fills in that the record also has
// holds the same text in the record.
bool Matches(const TFieldDesc* qd, const void* query, const TFieldDesc* rd, const void* record) {
    for (int i = 0; i < qd->m_nMemberCount; ++i) {
        const TFieldMember& q = qd->m_pMembers[i];
        if (q.m_nType != FT_TEXT) continue;
        std::string_view want = MemberText(q, query);
        if (want.empty()) continue;
        for (int j = 0; j < rd->m_nMemberCount; ++j) {
            const TFieldMember& r = rd->m_pMembers[j];
            if (r.m_nType == FT_TEXT && std::strcmp(r.m_szName, q.m_szName) == 0 &&
                MemberText(r, record) != want)
                return false;
        }
    }
    return true;
}

}  // namespace

CTestFront::CTestFront(CBook book, TTestFrontOptions options)
    : m_Options(std::move(options)), m_Book(std::move(book)) {
    for (const auto& t : m_Book.m_Traders) m_Flows.try_emplace(t.m_TraderNo);
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_WakeFds);
    Texts();
}

CTestFront::~CTestFront() {
    Stop();
    for (int fd : m_WakeFds)
        if (fd >= 0) ::close(fd);
}

bool CTestFront::Start(int port, std::string* error) {
    std::lock_guard lock(m_Mutex);
    std::string why;
    if (m_Thread.joinable()) {
        why = "already started";
    } else if (m_WakeFds[0] < 0) {
        why = "no wake-up socket pair";
    } else if (m_Listener.Open(m_Options.m_Host, port, why)) {
        m_nPort = m_Listener.GetPort();
        m_bStop = false;
        m_Thread = std::thread(&CTestFront::Run, this);
        return true;
    }
    if (error) *error = why;
    return false;
}

void CTestFront::Stop() {
    {
        std::lock_guard lock(m_Mutex);
        if (!m_Thread.joinable()) return;
        m_bStop = true;
    }
    Wake();
    m_Thread.join();
    std::lock_guard lock(m_Mutex);
    m_Connections.clear();
    m_Listener.Close();
}

int CTestFront::GetPort() const {
    std::lock_guard lock(m_Mutex);
    return m_nPort;
}

std::vector<TReceivedPackage> CTestFront::GetReceived() const {
    std::lock_guard lock(m_Mutex);
    return m_Received;
}

bool CTestFront::WaitForReceived(
    const std::function<bool(const std::vector<TReceivedPackage>&)>& done,
    std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_Mutex);
    return m_ReceivedChanged.wait_for(lock, limit, [&] { return done(m_Received); });
}

void CTestFront::ClearReceived() {
    std::lock_guard lock(m_Mutex);
    m_Received.clear();
}

int CTestFront::GetHeartbeatsReceived() const {
    std::lock_guard lock(m_Mutex);
    return m_nHeartbeats;
}

int CTestFront::GetConnectionCount() const {
    std::lock_guard lock(m_Mutex);
    return static_cast<int>(m_Connections.size());
}

int CTestFront::GetAcceptedCount() const {
    std::lock_guard lock(m_Mutex);
    return m_nAccepted;
}

void CTestFront::SetReceiveHook(std::function<void(const TReceivedPackage&)> hook) {
    std::lock_guard lock(m_Mutex);
    m_Hook = std::move(hook);
}

void CTestFront::SetTradingDay(const std::string& day) {
    std::lock_guard lock(m_Mutex);
    m_Book.m_TradingDay = day.substr(0, 8);
}

void CTestFront::SetLoginRefusal(const std::string& trader, int errCode,
                                 const std::string& gbkText) {
    std::lock_guard lock(m_Mutex);
    if (TBookTrader* t = m_Book.FindTrader(trader)) {
        t->m_nRefuseCode = errCode;
        t->m_RefuseText = gbkText;
    }
}

void CTestFront::SetPrice(const std::string& contractId, double price) {
    {
        std::lock_guard lock(m_Mutex);
        TBookContract* c = m_Book.FindContract(contractId);
        if (!c) return;
        MovePrice(*c, price);
        CKTQuot q = BaseQuote(*c);
        q.LastPrice = price;
        PublishQuote(q);
    }
    Wake();
}

int CTestFront::GetFlowLastSeqNo(const std::string& trader, unsigned short series) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_Flows.find(trader);
    if (it == m_Flows.end()) return 0;
    return series == SERIES_Market ? it->second.m_Market.LastSeqNo()
                                   : it->second.m_Private.LastSeqNo();
}

// Fault switches. They act at once under the lock, so that what a test does
// right after the call already meets the fault.

void CTestFront::CloseConnections() {
    {
        std::lock_guard lock(m_Mutex);
        m_Connections.clear();
    }
    Wake();
}

void CTestFront::SetSilent(bool silent) {
    {
        std::lock_guard lock(m_Mutex);
        m_bSilent = silent;
    }
    Wake();
}

void CTestFront::RefuseConnections(std::chrono::milliseconds period) {
    std::lock_guard lock(m_Mutex);
    m_nRefuseUntil = NowMs() + period.count();
    m_Listener.Close();
    Wake();
}

void CTestFront::SendBadExtensionFrame() {
    {
        std::lock_guard lock(m_Mutex);
        if (!m_bSilent)
            for (auto& c : m_Connections)
                c->Queue(std::string(kBadExtensionFrame, sizeof kBadExtensionFrame), NowMs());
    }
    Wake();
}

void CTestFront::SendWrongContentLength() {
    {
        std::lock_guard lock(m_Mutex);
        for (auto& c : m_Connections) {
            COutPackage pkg;
            pkg.Prepare(TID_RspUnknown, SERIES_Dialog, ++c->m_nDialogSeq, 'S');
            AddRspMsg(pkg, 0, Texts().m_Ok);
            pkg.AddField(CFldUnknown());
            Send(*c, pkg, 1);
        }
    }
    Wake();
}

void CTestFront::SendUnknownTid(unsigned int tid) {
    {
        std::lock_guard lock(m_Mutex);
        for (auto& c : m_Connections) {
            COutPackage pkg;
            pkg.Prepare(tid, SERIES_Dialog, ++c->m_nDialogSeq, 'S');
            AddRspMsg(pkg, 0, Texts().m_Ok);
            Send(*c, pkg);
        }
    }
    Wake();
}

void CTestFront::OmitRspMsgOnNextReply() {
    std::lock_guard lock(m_Mutex);
    m_bOmitRspMsg = true;
}

void CTestFront::CloseNextAnswerEmpty() {
    std::lock_guard lock(m_Mutex);
    m_bCloseEmpty = true;
}

// The thread.

int64_t CTestFront::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CTestFront::Wake() {
    char b = 1;
    if (m_WakeFds[1] >= 0) (void)!::write(m_WakeFds[1], &b, 1);
}

void CTestFront::Run() {
    std::vector<pollfd> fds;
    for (;;) {
        int timeout = kLoopWaitMs;
        {
            std::lock_guard lock(m_Mutex);
            if (m_bStop) return;
            if (m_nWalkEveryMs > 0)
                timeout = static_cast<int>(
                    std::clamp<int64_t>(m_nNextWalkMs - NowMs(), 0, kLoopWaitMs));
            fds.clear();
            fds.push_back({m_WakeFds[0], POLLIN, 0});
            if (m_Listener.IsOpen()) fds.push_back({m_Listener.GetFd(), POLLIN, 0});
            for (auto& c : m_Connections) {
                short events = POLLIN;
                if (c->WantsWrite() && !m_bSilent) events |= POLLOUT;
                fds.push_back({c->GetFd(), events, 0});
            }
        }
        ::poll(fds.data(), fds.size(), timeout);

        std::lock_guard lock(m_Mutex);
        if (m_bStop) return;
        char drain[64];
        while (::read(m_WakeFds[0], drain, sizeof drain) > 0) {
        }
        const int64_t now = NowMs();
        ApplySwitches(now);
        if (m_nWalkEveryMs > 0 && now >= m_nNextWalkMs) {
            m_nNextWalkMs = now + m_nWalkEveryMs;
            WalkOnce();
        }
        AcceptAll(now);
        for (size_t i = 0; i < m_Connections.size();) {
            bool keep = true;
            Serve(*m_Connections[i], now, keep);
            if (keep)
                ++i;
            else
                m_Connections.erase(m_Connections.begin() + static_cast<long>(i));
        }
        m_ReceivedChanged.notify_all();
    }
}

void CTestFront::ApplySwitches(int64_t now) {
    if (!m_Listener.IsOpen() && now >= m_nRefuseUntil) {
        std::string error;
        if (!m_Listener.Open(m_Options.m_Host, m_nPort, error)) {
            // The port may still be held for a moment; try again next pass.
        }
    }
}

void CTestFront::AcceptAll(int64_t now) {
    for (;;) {
        int fd = m_Listener.Accept();
        if (fd < 0) return;
        ++m_nAccepted;
        m_Connections.push_back(std::make_unique<CFrontConnection>(fd, ++m_nNextConnId, now));
    }
}

void CTestFront::Serve(CFrontConnection& c, int64_t now, bool& keep) {
    // What a closing peer sent before it closed is still handled.
    if (!c.ReadSome(now)) keep = false;
    TReceivedPackage p;
    for (;;) {
        CFrontConnection::TItem item = c.Next(p);
        if (item == CFrontConnection::TItem::None) break;
        if (item == CFrontConnection::TItem::Heartbeat) {
            ++m_nHeartbeats;
            continue;
        }
        if (item != CFrontConnection::TItem::Package) {
            keep = false;  // a bad frame or package ends the connection
            break;
        }
        m_Received.push_back(p);
        if (m_Hook) m_Hook(p);
        Handle(c, p);
    }
    if (!keep) return;
    if (now - c.LastRead() > m_Options.m_nTimeoutMs) {
        keep = false;
        return;
    }
    if (m_bSilent) return;
    if (now - c.LastWrite() >= m_Options.m_nHeartbeatMs)
        c.Queue(std::string(kHeartbeat, sizeof kHeartbeat), now);
    if (!c.Flush()) keep = false;
}

// Answers.

void CTestFront::Send(CFrontConnection& c, const COutPackage& pkg, int contentLengthError) {
    if (m_bSilent) return;
    std::string bytes;
    const TFTCPHeader& header = pkg.Header();
    if (m_bCloseEmpty && header.SequenceSeries == SERIES_Dialog &&
        (header.Chain == 'S' || header.Chain == 'L')) {
        m_bCloseEmpty = false;
        COutPackage open = pkg;
        open.Header().Chain = header.Chain == 'S' ? 'F' : 'C';
        open.AppendFrame(bytes, contentLengthError);
        COutPackage close;
        close.Prepare(header.Tid, SERIES_Dialog, header.SequenceNo, 'L');
        close.Header().URequestID = header.URequestID;
        close.Header().UpMarketID = header.UpMarketID;
        close.AppendFrame(bytes);
    } else {
        pkg.AppendFrame(bytes, contentLengthError);
    }
    c.Queue(bytes, NowMs());
}

COutPackage CTestFront::Answer(CFrontConnection& c, const TReceivedPackage& req, unsigned int tid) {
    COutPackage pkg;
    pkg.Prepare(tid, SERIES_Dialog, ++c.m_nDialogSeq, 'S');
    pkg.Header().URequestID = req.RequestId();
    pkg.Header().UpMarketID = req.UpMarketID();
    return pkg;
}

void CTestFront::AddRspMsg(COutPackage& pkg, int errCode, const std::string& text) {
    if (m_bOmitRspMsg && pkg.Header().SequenceSeries == SERIES_Dialog) {
        m_bOmitRspMsg = false;
        return;
    }
    CFldRspMsg m;
    m.m_Record.ExchangID = pkg.Header().UpMarketID;
    m.m_Record.ErrCode = errCode;
    CopyText(m.m_Record.RspMsg, text);
    CopyText(m.m_Record.TimeStamp, TimeStampText());
    pkg.AddField(m);
}

// The answer the package table gives the request's answer tid: the message,
// then each record the row names: the request's own field where it carries
// one of that kind (passwords blanked), else an empty record.
void CTestFront::SendTableAnswer(CFrontConnection& c, const TReceivedPackage& req, int errCode,
                                 const std::string& text) {
    const TFTCPPackageDesc* row = CFTCPPackageMap::GetInstance().Find(req.Tid() + 1);
    if ((req.Tid() & 0xF) != 1 || !row) return;
    COutPackage pkg = Answer(c, req, req.Tid() + 1);
    for (unsigned int i = 0; i < row->m_nFieldCount; ++i) {
        const TFieldDesc* d = row->m_pFieldDesc[i];
        if (d == &CFldRspMsg::m_Desc) {
            AddRspMsg(pkg, errCode, text);
            continue;
        }
        TAnyRecord rec(d);
        for (const auto& f : req.m_Fields) {
            if (f.m_nFid != d->m_nFid) continue;
            TFieldDesc::StreamToStruct(d, rec.Get(), f.m_Data.data(),
                                       static_cast<int>(f.m_Data.size()));
            for (int m = 0; m < d->m_nMemberCount; ++m)
                if (d->m_pMembers[m].m_bPassword)
                    std::memset(
                        static_cast<char*>(rec.Get()) + d->m_pMembers[m].m_nPosition, 0,
                        FieldMemberMemorySize(d->m_pMembers[m].m_nType, d->m_pMembers[m].m_nSize));
            break;
        }
        pkg.AddField(d, rec.Get());
    }
    Send(c, pkg);
    if (std::find(std::begin(kPrivateCopies), std::end(kPrivateCopies), req.Tid() + 1) !=
            std::end(kPrivateCopies) &&
        c.m_bLoggedIn) {
        pkg.Header().SequenceSeries = SERIES_Private;
        PutOnFlow(c.m_Trader, SERIES_Private, pkg);
    }
}

void CTestFront::SendGeneric(CFrontConnection& c, const TReceivedPackage& req) {
    SendTableAnswer(c, req, 0, Texts().m_Ok);
}

void CTestFront::SendList(CFrontConnection& c, const TReceivedPackage& req, unsigned int tid,
                          const TFieldDesc* desc, const std::vector<const void*>& records) {
    std::vector<COutPackage> pkgs;
    pkgs.push_back(Answer(c, req, tid));
    const int seqNo = pkgs.back().Header().SequenceNo;
    AddRspMsg(pkgs.back(), 0, Texts().m_Ok);
    for (const void* r : records) {
        if (!pkgs.back().HasRoomFor(desc)) {
            COutPackage next = pkgs.back();
            next.Prepare(tid, SERIES_Dialog, seqNo, 'S');
            next.Header().URequestID = req.RequestId();
            next.Header().UpMarketID = req.UpMarketID();
            pkgs.push_back(next);
        }
        pkgs.back().AddField(desc, r);
    }
    if (pkgs.size() > 1) {
        for (auto& p : pkgs) p.Header().Chain = 'C';  // a middle package
        pkgs.front().Header().Chain = 'F';
        pkgs.back().Header().Chain = 'L';
    }
    for (const auto& p : pkgs) Send(c, p);
}

void CTestFront::PutOnFlow(const std::string& trader, unsigned short series, COutPackage pkg) {
    auto it = m_Flows.find(trader);
    if (it == m_Flows.end()) return;
    CFlow& flow = series == SERIES_Market ? it->second.m_Market : it->second.m_Private;
    flow.Append(std::move(pkg));
    for (auto& c : m_Connections)
        if (c->m_bLoggedIn && c->m_Trader == trader) PushFlows(*c);
}

void CTestFront::PushFlows(CFrontConnection& c) {
    auto it = m_Flows.find(c.m_Trader);
    if (!c.m_bLoggedIn || it == m_Flows.end()) return;
    auto push = [&](std::optional<int>& sentTo, const CFlow& flow) {
        if (!sentTo) return;
        for (const COutPackage* p = flow.After(*sentTo); p; p = flow.After(p->Header().SequenceNo))
            if (p->m_Contract.empty() || c.WantsQuote(p->m_Contract)) Send(c, *p);
        sentTo = std::max(*sentTo, flow.LastSeqNo());
    };
    push(c.m_PrivateSentTo, it->second.m_Private);
    push(c.m_MarketSentTo, it->second.m_Market);
}

void CTestFront::Handle(CFrontConnection& c, const TReceivedPackage& p) {
    if (p.Series() != SERIES_Dialog) return;
    switch (p.Tid()) {
        case TID_ReqTraderLogin:
            OnLogin(c, p);
            return;
        case TID_ReqReady:
            OnReady(c, p);
            return;
        default:
            break;
    }
    if (!c.m_bLoggedIn) {
        SendTableAnswer(c, p, kErrNotLoggedIn, Texts().m_NotLoggedIn);
        return;
    }
    switch (p.Tid()) {
        case TID_ReqTraderLogout:
            OnLogout(c, p);
            return;
        case TID_ReqTraderPwdUpd:
            OnPasswordChange(c, p);
            return;
        case TID_ReqTraderInsertOrders:
            OnInsertOrder(c, p);
            return;
        case TID_ReqTraderCancelOrder:
            OnCancelOrder(c, p);
            return;
        case TID_ReqSubQuot:
            OnSubscribe(c, p);
            return;
        case TID_ReqUnSubQuot:
            OnUnsubscribe(c, p);
            return;
        default:
            if (!OnBookQuery(c, p)) SendGeneric(c, p);
    }
}

void CTestFront::OnLogin(CFrontConnection& c, const TReceivedPackage& p) {
    CFldTraderLoginReq req;
    if (!p.GetField(req)) {
        SendTableAnswer(c, p, kErrNoField, Texts().m_NoField);
        return;
    }
    const CKTTraderLoginReq& r = req.m_Record;
    TBookTrader* t = m_Book.FindTrader(std::string_view(r.TraderNo, strnlen(r.TraderNo, 16)));
    if (!t || t->m_Pwd != std::string_view(r.Pwd, strnlen(r.Pwd, 10))) {
        SendTableAnswer(c, p, kErrBadLogin, Texts().m_BadLogin);
        return;
    }
    if (t->m_nRefuseCode != 0) {
        SendTableAnswer(c, p, t->m_nRefuseCode, t->m_RefuseText);
        return;
    }
    c.m_Trader = t->m_TraderNo;
    c.m_bLoggedIn = true;
    c.m_PrivateSentTo.reset();
    c.m_MarketSentTo.reset();

    CFldTraderLoginRsp rsp;
    CKTTraderLoginRsp& a = rsp.m_Record;
    a.ExchangID = r.ExchangID;
    CopyText(a.MemberID, t->m_MemberID.empty() ? std::string_view(r.MemberID) : t->m_MemberID);
    CopyText(a.TraderNo, t->m_TraderNo);
    CopyText(a.TradingDay, m_Book.m_TradingDay);
    const std::string now = TimeText();
    for (char* time : {a.DceLoginTime, a.ZceLoginTime, a.SfeLoginTime, a.CffexLoginTime,
                       a.LoginTime1, a.LoginTime2}) {
        std::memset(time, 0, 9);
        std::memcpy(time, now.data(), std::min<size_t>(now.size(), 8));
    }
    std::string latest;
    for (const CMatchBook::TOrder* o : m_Matches.OrdersOf(t->m_TraderNo))
        latest = o->m_Status.SysOrderNo;
    CopyText(a.LatestOrderNo, latest);
    COutPackage pkg = Answer(c, p, TID_RspTraderLogin);
    AddRspMsg(pkg, 0, Texts().m_Ok);
    pkg.AddField(rsp);
    Send(c, pkg);
}

void CTestFront::OnLogout(CFrontConnection& c, const TReceivedPackage& p) {
    CFldTraderLogoutReq req;
    p.GetField(req);
    CFldTraderLogoutRsp rsp;
    rsp.m_Record.ExchangID = req.m_Record.ExchangID;
    std::memcpy(rsp.m_Record.TraderNo, req.m_Record.TraderNo, sizeof rsp.m_Record.TraderNo);
    std::memcpy(rsp.m_Record.MemberID, req.m_Record.MemberID, sizeof rsp.m_Record.MemberID);
    COutPackage pkg = Answer(c, p, TID_RspTraderLogout);
    AddRspMsg(pkg, 0, Texts().m_Ok);
    pkg.AddField(rsp);
    Send(c, pkg);
    c.m_bLoggedIn = false;
    c.m_PrivateSentTo.reset();
    c.m_MarketSentTo.reset();
}

void CTestFront::OnPasswordChange(CFrontConnection& c, const TReceivedPackage& p) {
    CFldTraderPwdUpdReq req;
    TBookTrader* t = m_Book.FindTrader(c.m_Trader);
    if (!p.GetField(req) || !t) {
        SendTableAnswer(c, p, kErrNoField, Texts().m_NoField);
        return;
    }
    const CKTTraderPwdUpdReq& r = req.m_Record;
    if (t->m_Pwd != std::string_view(r.OldPwd, strnlen(r.OldPwd, 10))) {
        SendTableAnswer(c, p, kErrBadPassword, Texts().m_BadPassword);
        return;
    }
    t->m_Pwd.assign(r.NewPwd, strnlen(r.NewPwd, 10));
    SendGeneric(c, p);
}

void CTestFront::OnReady(CFrontConnection& c, const TReceivedPackage& p) {
    if (!c.m_bLoggedIn) return;
    auto it = m_Flows.find(c.m_Trader);
    if (it == m_Flows.end()) return;
    CFldDissemination d;
    for (int i = 0; p.GetField(d, i); ++i) {
        const TDissemination& r = d.m_Record;
        if (r.SeqSeries != SERIES_Private && r.SeqSeries != SERIES_Market) continue;
        const CFlow& flow =
            r.SeqSeries == SERIES_Private ? it->second.m_Private : it->second.m_Market;
        std::optional<int>& sentTo =
            r.SeqSeries == SERIES_Private ? c.m_PrivateSentTo : c.m_MarketSentTo;
        // 0: the whole flow; p > 0: what follows p; negative: only what is new.
        sentTo = r.StorageSeqNo < 0 ? flow.LastSeqNo() : r.StorageSeqNo;
    }
    PushFlows(c);
}

void CTestFront::OnInsertOrder(CFrontConnection& c, const TReceivedPackage& p) {
    CFldOrder fld;
    if (!p.GetField(fld)) {
        SendTableAnswer(c, p, kErrNoField, Texts().m_NoField);
        return;
    }
    CKTOrder& o = fld.m_Record;
    TBookContract* contract =
        m_Book.FindContract(std::string_view(o.ContractID, strnlen(o.ContractID, 80)));
    int err = 0;
    const std::string* text = &Texts().m_Ok;
    if (!contract) {
        err = kErrNoContract;
        text = &Texts().m_NoContract;
    } else if (o.Qty <= 0 || !(o.Price > 0)) {
        err = kErrBadOrder;
        text = &Texts().m_BadOrder;
    }
    CopyText(o.OrderTime, TimeText());
    if (err == 0) {
        CopyText(o.SysOrderNo, std::to_string(++m_nNextOrderNo));
        o.OrderStatus = kStatusQueued;
        o.MatchQty = 0;
        o.QtyRemain = o.Qty;
    } else {
        o.OrderStatus = '1';  // not traded, not queueing
    }
    COutPackage pkg = Answer(c, p, TID_RspTraderInsertOrders);
    AddRspMsg(pkg, err, *text);
    pkg.AddField(fld);
    Send(c, pkg);

    COutPackage copy;
    copy.Prepare(TID_RspTraderInsertOrders, SERIES_Private, 0, 'S');
    copy.Header().URequestID = p.RequestId();
    copy.Header().UpMarketID = p.UpMarketID();
    AddRspMsg(copy, err, *text);
    copy.AddField(fld);
    PutOnFlow(c.m_Trader, SERIES_Private, copy);
    if (err != 0) return;

    CKTOrderStatus s;
    std::memcpy(static_cast<void*>(&s), &o, offsetof(CKTOrderStatus, TrigTime));
    CopyText(s.UpdTime, TimeText());
    CMatchBook::TOrder& filed = m_Matches.Add(c.m_Trader, s);
    CFldOrderStatus st;
    st.m_Record = filed.m_Status;
    COutPackage notice;
    notice.Prepare(TID_NtyTraderOrdersConfirmation, SERIES_Private, 0, 'S');
    notice.AddField(st);
    PutOnFlow(c.m_Trader, SERIES_Private, notice);
    if (CMatchBook::Crosses(filed.m_Status, contract->m_dPrice)) Trade(filed, contract->m_dPrice);
}

void CTestFront::Trade(CMatchBook::TOrder& order, double price) {
    const CMatchBook::TTrade& t = m_Matches.Fill(order, price, std::to_string(++m_nNextMatchNo),
                                                 m_Book.m_TradingDay, TimeText());
    CFldMatch m;
    m.m_Record = t.m_Match;
    COutPackage trade;
    trade.Prepare(TID_NtyTraderMatch, SERIES_Private, 0, 'S');
    trade.AddField(m);
    PutOnFlow(order.m_Trader, SERIES_Private, trade);
    CFldOrderStatus st;
    st.m_Record = order.m_Status;
    COutPackage notice;
    notice.Prepare(TID_NtyTraderOrdersConfirmation, SERIES_Private, 0, 'S');
    notice.AddField(st);
    PutOnFlow(order.m_Trader, SERIES_Private, notice);
}

void CTestFront::OnCancelOrder(CFrontConnection& c, const TReceivedPackage& p) {
    CFldOrderAction fld;
    if (!p.GetField(fld)) {
        SendTableAnswer(c, p, kErrNoField, Texts().m_NoField);
        return;
    }
    CKTOrderAction& a = fld.m_Record;
    CMatchBook::TOrder* o =
        m_Matches.Find(c.m_Trader, std::string_view(a.OrderBatchNo, strnlen(a.OrderBatchNo, 20)),
                       std::string_view(a.LocalOrderNo, strnlen(a.LocalOrderNo, 20)));
    if (!o || o->m_Status.OrderStatus != kStatusQueued) {
        SendTableAnswer(c, p, kErrNoOrder, Texts().m_NoOrder);
        return;
    }
    CKTOrderStatus& s = o->m_Status;
    a.CancelQty = s.QtyRemain;
    s.OrderStatus = kStatusCancelled;
    CopyText(s.CancelTime, TimeText());
    CopyText(s.UpdTime, TimeText());
    CopyText(s.CancelTraderNo, c.m_Trader);

    COutPackage pkg = Answer(c, p, TID_RspTraderCancelOrder);
    AddRspMsg(pkg, 0, Texts().m_Ok);
    pkg.AddField(fld);
    Send(c, pkg);
    COutPackage copy = pkg;
    copy.Prepare(TID_RspTraderCancelOrder, SERIES_Private, 0, 'S');
    copy.Header().URequestID = p.RequestId();
    copy.Header().UpMarketID = p.UpMarketID();
    AddRspMsg(copy, 0, Texts().m_Ok);
    copy.AddField(fld);
    PutOnFlow(c.m_Trader, SERIES_Private, copy);
    CFldOrderStatus st;
    st.m_Record = s;
    COutPackage notice;
    notice.Prepare(TID_NtyTraderOrdersConfirmation, SERIES_Private, 0, 'S');
    notice.AddField(st);
    PutOnFlow(c.m_Trader, SERIES_Private, notice);
}

bool CTestFront::OnBookQuery(CFrontConnection& c, const TReceivedPackage& p) {
    std::vector<const void*> records;
    const TFieldDesc* rd = nullptr;
    const TFieldDesc* qd = nullptr;
    auto from = [&](const auto& list, const TFieldDesc* d) {
        rd = d;
        for (const auto& r : list) records.push_back(&r);
    };
    switch (p.Tid()) {
        case TID_ReqQryTradingCode:
        case TID_ReqCltAccountID:
            qd = &CFldCltAccountID::m_Desc;
            from(m_Book.m_TradingCodes, &CFldCltAccountID::m_Desc);
            break;
        case TID_ReqTraderQryClient:
            qd = &CFldClientQryReq::m_Desc;
            from(m_Book.m_Clients, &CFldClient::m_Desc);
            break;
        case TID_ReqQryFtrContract:
            qd = &CFldContractQryReq::m_Desc;
            rd = &CFldFtrContract::m_Desc;
            for (const auto& k : m_Book.m_Contracts) records.push_back(&k.m_Record);
            break;
        case TID_ReqTraderQryCltPosi:
        case TID_ReqTraderQryCltPosiDetail:
            qd = &CFldCltPosiQryReq::m_Desc;
            from(m_Book.m_Positions, &CFldCltPosi::m_Desc);
            break;
        case TID_ReqTraderQryCap:
            qd = &CFldAccountCapQryReq::m_Desc;
            from(m_Book.m_Funds, &CFldAccountCap::m_Desc);
            break;
        case TID_ReqQryMktStatus:
            qd = &CFldMktStatusQryReq::m_Desc;
            from(m_Book.m_MktStatus, &CFldMktStatus::m_Desc);
            break;
        case TID_ReqTraderQryOrder:
            rd = &CFldOrderStatus::m_Desc;
            for (const CMatchBook::TOrder* o : m_Matches.OrdersOf(c.m_Trader))
                records.push_back(&o->m_Status);
            break;
        case TID_ReqTraderQryMatch:
            rd = &CFldMatch::m_Desc;
            for (const CMatchBook::TTrade* t : m_Matches.TradesOf(c.m_Trader))
                records.push_back(&t->m_Match);
            break;
        default:
            return false;
    }
    if (qd) {
        TAnyRecord query(qd);
        for (const auto& f : p.m_Fields) {
            if (f.m_nFid != qd->m_nFid) continue;
            TFieldDesc::StreamToStruct(qd, query.Get(), f.m_Data.data(),
                                       static_cast<int>(f.m_Data.size()));
            break;
        }
        std::erase_if(records, [&](const void* r) { return !Matches(qd, query.Get(), rd, r); });
    }
    SendList(c, p, p.Tid() + 1, rd, records);
    return true;
}

std::string CTestFront::TimeText() const {
    if (m_Book.m_Clock) return *m_Book.m_Clock;
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string CTestFront::TimeStampText() const {
    char buf[80];
    if (m_Book.m_Clock) {
        const std::string& d = m_Book.m_TradingDay;
        return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + *m_Book.m_Clock;
    }
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}
