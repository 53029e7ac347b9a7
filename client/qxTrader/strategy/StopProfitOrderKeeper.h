#pragma once
// The life of the day's stop-profit order file: read into the store once at the trade login,
// written again after each change of the store's orders (at most once a second, so a crash
// loses at most the last second), and once more at close. The file is the frame's, not a
// window's, so it lives whether or not the order lists are open.
//
// Threads: Start and Close on one thread (the UI thread in the terminal); the writes run on
// a thread of the keeper's own, woken by the store's change hook.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class CSystemData;

class CStopProfitOrderKeeper {
  public:
    static constexpr std::chrono::milliseconds kMinGap{1000};

    // `folder` ends with its separator ("customize/").
    CStopProfitOrderKeeper(CSystemData& store, std::string folder, std::string userID, std::string tradingDay);
    ~CStopProfitOrderKeeper();
    CStopProfitOrderKeeper(const CStopProfitOrderKeeper&) = delete;
    CStopProfitOrderKeeper& operator=(const CStopProfitOrderKeeper&) = delete;

    // Loads today's file into the store and starts writing after changes: the orders loaded,
    // or -1 when the file is missing or unreadable (logged; an unreadable one is renamed
    // "<file>.damaged" first, so no write replaces it). Once.
    int Start();
    // Stops the writer and writes the store's orders a last time: 0, or -1 when that write
    // failed (logged). Later calls do nothing and return 0.
    int Close();

    const std::string& Path() const { return m_Path; }
    // The store's change count that the file holds, for tests to wait on.
    std::uint64_t WrittenVersion();

  private:
    void Run();
    int Write();

    CSystemData& m_Store;
    const std::string m_Folder;
    const std::string m_UserID;
    const std::string m_TradingDay;
    const std::string m_Path;

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_bStop = false;             // m_Lock
    std::uint64_t m_nWritten = 0;     // m_Lock
    bool m_bWrote = false;            // m_Lock
    std::chrono::steady_clock::time_point m_LastWrite{};  // m_Lock
    bool m_bStarted = false;
    bool m_bClosed = false;
    std::thread m_Writer;
};
