#include "strategy/StopProfitOrderKeeper.h"

#include <glog/logging.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/Clock.h"
#include "core/SystemData.h"
#include "strategy/StopProfitOrderFile.h"

namespace {

namespace fs = std::filesystem;

bool IsFileNamePart(const std::string& text) {
    return !text.empty() && text != "." && text != ".." && text.find_first_of("/\\") == std::string::npos;
}

}  // namespace

CStopProfitOrderKeeper::CStopProfitOrderKeeper(CSystemData& store, std::string folder, std::string userID,
                                               std::string tradingDay)
    : m_Store(store),
      m_Folder(std::move(folder)),
      m_UserID(std::move(userID)),
      m_TradingDay(std::move(tradingDay)),
      m_Path(StopProfitOrderPath(m_Folder, m_UserID.c_str(), m_TradingDay.c_str())) {}

CStopProfitOrderKeeper::~CStopProfitOrderKeeper() { Close(); }

int CStopProfitOrderKeeper::Start() {
    if (m_bStarted || m_bClosed) return -1;
    // The user id names the file: one that could name another folder names none.
    if (!IsFileNamePart(m_UserID) || !IsFileNamePart(m_TradingDay)) {
        LOG(ERROR) << "止盈止损策略单文件名不合法，不加载也不保存：" << m_Path;
        return -1;
    }
    m_bStarted = true;
    const int loaded = LoadStopProfitOrders(m_Store, m_Path);
    std::error_code ec;
    if (loaded < 0 && fs::is_regular_file(m_Path, ec)) {
        // The next write would replace the day's orders it could not read: keep them aside.
        const std::string aside = m_Path + ".damaged";
        fs::rename(m_Path, aside, ec);
        LOG(ERROR) << "移动止盈止损策略单数据文件(" << m_Path << ")无法读取，"
                   << (ec ? "也无法改名" : "已改名为(" + aside + ")");
    }
    {
        // What was just read needs no write; a change from here on does.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_nWritten = m_Store.StopProfitOrderVersion();
    }
    m_Store.SetStopProfitOrderHook([this] {
        // Taken so a change cannot fall between the writer's test and its wait.
        { std::lock_guard<std::mutex> lock(m_Lock); }
        m_Wake.notify_one();
    });
    m_Writer = std::thread([this] { Run(); });
    return loaded;
}

int CStopProfitOrderKeeper::Close() {
    if (m_bClosed) return 0;
    m_bClosed = true;
    if (!m_bStarted) return 0;  // nothing was read: a write could only delete the day's file
    m_Store.SetStopProfitOrderHook(nullptr);
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bStop = true;
    }
    m_Wake.notify_one();
    m_Writer.join();
    return Write();
}

std::uint64_t CStopProfitOrderKeeper::WrittenVersion() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_nWritten;
}

int CStopProfitOrderKeeper::Write() {
    const std::uint64_t version = m_Store.StopProfitOrderVersion();
    const int r = SaveStopProfitOrders(m_Store, m_Folder, m_UserID.c_str(), m_TradingDay.c_str());
    // A failed write is not tried again until the next change: it was logged once.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_nWritten = version;
    m_LastWrite = GetClock().SteadyNow();
    m_bWrote = true;
    return r;
}

void CStopProfitOrderKeeper::Run() {
    CClockWaiter waiter(m_Lock, m_Wake);
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
        m_Wake.wait(lock, [&] { return m_bStop || m_Store.StopProfitOrderVersion() != m_nWritten; });
        // At most one write a second: the changes of that second go in the next one.
        if (m_bWrote) GetClock().WaitUntil(lock, m_Wake, m_LastWrite + kMinGap, [&] { return m_bStop; });
        if (m_bStop) return;
        lock.unlock();
        Write();
        lock.lock();
    }
}
