// The quote side of the loopback front: subscription and unsubscription answers.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GbkText.h"
#include "TestFront.h"
#include "kernel/FTCPTids.h"
#include "kernel/FieldCatalogue.h"

namespace {

const std::string& OkText() {
    static const std::string text = Utf8ToGbk("成功").value_or(std::string());
    return text;
}

const std::string& NoFieldText() {
    static const std::string text = Utf8ToGbk("请求缺少数据域").value_or(std::string());
    return text;
}

}  // namespace

void CTestFront::OnSubscribe(CFrontConnection& c, const TReceivedPackage& p) {
    CFldMBLQuotReq req;
    if (!p.GetField(req)) {
        SendTableAnswer(c, p, kErrNoField, NoFieldText());
        return;
    }
    // The quote answers carry the request record before the message.
    COutPackage pkg = Answer(c, p, TID_RspSubQuot);
    pkg.AddField(req);
    AddRspMsg(pkg, 0, OkText());
    Send(c, pkg);
}

void CTestFront::OnUnsubscribe(CFrontConnection& c, const TReceivedPackage& p) {
    const TFieldDesc* desc = CFldMBLQuotReq().GetFieldDesc();
    const int count = p.CountFields(desc->m_nFid);
    std::vector<COutPackage> pkgs;
    pkgs.push_back(Answer(c, p, TID_RspUnSubQuot));
    const int seqNo = pkgs.back().Header().SequenceNo;
    bool messageAdded = false;
    for (int i = 0; i < count; ++i) {
        CFldMBLQuotReq req;
        p.GetField(req, i);
        COutPackage trial = pkgs.back();
        const bool fits = trial.AddField(req) && (messageAdded || trial.HasRoomFor(&CFldRspMsg::m_Desc));
        if (!fits) {
            if (!messageAdded) {
                AddRspMsg(pkgs.back(), 0, OkText());
                messageAdded = true;
            }
            COutPackage next = pkgs.back();
            next.Prepare(TID_RspUnSubQuot, SERIES_Dialog, seqNo, 'S');
            next.Header().URequestID = p.RequestId();
            next.Header().UpMarketID = p.UpMarketID();
            pkgs.push_back(next);
        }
        pkgs.back().AddField(req);
    }
    if (!messageAdded) AddRspMsg(pkgs.front(), 0, OkText());
    if (pkgs.size() > 1) {
        for (auto& pkg : pkgs) pkg.Header().Chain = 'C';
        pkgs.front().Header().Chain = 'F';
        pkgs.back().Header().Chain = 'L';
    }
    for (const auto& pkg : pkgs) Send(c, pkg);
}

bool CTestFront::SetMultiCast(const std::string& group, int port) {
    auto sender = std::make_unique<CExpressSender>();
    if (!sender->Open(group.c_str(), port, "127.0.0.1")) return false;
    std::lock_guard lock(m_Mutex);
    m_pMultiCast = std::move(sender);
    return true;
}

void CTestFront::SendToGroup(const COutPackage& pkg) {
    if (!m_pMultiCast || m_bSilent) return;
    std::string frame;
    pkg.AppendFrame(frame);
    m_pMultiCast->SendBytes(frame.data(), frame.size());
}
