// The whole terminal as scripts/demo --screenshot runs it: qxTestFront on a free loopback
// port with the demo book, a demo data folder for it, and qxTrader offscreen logging in
// as the demo user by itself, each a process of its own.
//
//   BM_StartToMainWindow     from starting qxTrader to its main window with the data
//                            written as a PNG (the demo's screenshot), 5 runs
//   BM_IdleTerminalCpu/B     the CPU of a logged-in terminal on a quiet market (a front
//                            without moving prices), over 30 s from /proc, in % of one
//                            core; B = 1 with busy polling ("m_bBusyPolling")

#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchGoals.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A longer window gives a finer reading: at 100 clock ticks a second, 1 % of a core over 30 s is
// only 30 ticks.
constexpr auto kIdleWindow = std::chrono::seconds(30);
// Long enough for the login, the start-up queries and the boards' first subscriptions.
constexpr auto kIdleSettle = std::chrono::seconds(10);

// Converts in one iconv call into a buffer that is large enough from the start, as a GBK character
// takes at most two bytes and a UTF-8 one at least one. iconv lowers outLeft by what it writes:
// four Chinese characters are 12 bytes in, the buffer is 40, 8 are written, 32 are left, and the
// string is cut to 8.
std::string Gbk(const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    std::string out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// The temporary stream closes at the end of the statement, so the file is flushed before a process
// that reads it is started. Binary mode leaves the GBK bytes as they are.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Starts args[0], taken as a path without a PATH search, with both output streams going to the
// file out. Returns the child's pid, which the caller has to reap, or -1 when it could not be
// started.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The caller's settings go in front of the inherited ones, so a lookup that takes the first
    // match finds them.
    std::vector<std::string> all(env);
    for (char** e = environ; *e != nullptr; ++e) all.emplace_back(*e);
    // The pointers are taken only once the list is complete, because growing the vector would move
    // its strings and leave them dangling.
    std::vector<char*> envp;
    for (const std::string& e : all) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // This has to follow the open: descriptor 2 becomes a copy of the new descriptor 1, so both
    // share one file offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Asks the process to end and reaps it, blocking until it has gone. The guard matters because kill
// treats 0 and -1 as whole groups of processes, and -1 is what a failed Spawn returns.
void End(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// The front and a data folder for it, as scripts/demo makes them.
class CDemo {
  public:
    // The front is started first because its address has to go into the broker file. Port 0 lets
    // the kernel choose a free port, so the address is known only from what the front prints.
    explicit CDemo(bool busyPolling, bool walk) {
        char pattern[] = "/tmp/qx_terminal_bench_XXXXXX";
        m_Dir = mkdtemp(pattern);
        std::vector<std::string> args = {QX_FRONT_EXE, "--book",
                                         std::string(QX_SOURCE_DIR) + "/tools/testfront/demo-book.txt",
                                         "--host", "127.0.0.1", "--port", "0"};
        if (walk) args.insert(args.end(), {"--walk", "500"});
        m_Front = Spawn(args, {}, (m_Dir / "front.out").string());
        // Rereads the output from the top every 10 ms, for about 10 s at most. If the line never
        // comes, m_Address stays empty and Ok() is false.
        for (int i = 0; i < 1000 && m_Address.empty(); ++i) {
            std::ifstream in(m_Dir / "front.out");
            for (std::string line; std::getline(in, line);) {
                const std::string head = "qxTestFront listening on ";
                if (line.rfind(head, 0) == 0) m_Address = line.substr(head.size());
            }
            if (m_Address.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const fs::path data = m_Dir / "data";
        fs::create_directories(data);
        // The defaults go in first, since the files written below are laid over them.
        fs::copy(std::string(QX_SOURCE_DIR) + "/client/qxTrader/defaults", data,
                 fs::copy_options::recursive);
        fs::create_directories(data / "customize");
        fs::create_directories(data / "brokers");
        fs::copy_file(std::string(QX_SOURCE_DIR) + "/tools/testfront/demo-instruments.xml",
                      data / "customize" / "Instrument.xml", fs::copy_options::overwrite_existing);
        WriteFile(data / "customize" / "enabledbrokers.xml",
                  "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<brokers>\n    <item>demo</item>\n"
                  "</brokers>\n");
        // The file declares GBK and holds Chinese names, so the UTF-8 text is converted. The
        // address is ASCII and comes through unchanged.
        WriteFile(data / "brokers" / "demo.xml",
                  Gbk("<?xml version=\"1.0\" encoding=\"GBK\"?>\n<root>\n"
                      "    <broker BrokerName=\"演示期货\" BrokerID=\"0001\" Flag=\"D\" "
                      "Market=\"国内期货\">\n        <Servers>\n            <Server>\n"
                      "                <Name>本地测试前置</Name>\n"
                      "                <Trading>\n                    <item>" +
                      m_Address +
                      "</item>\n                </Trading>\n                <MarketData>\n"
                      "                    <item>" +
                      m_Address +
                      "</item>\n                    <MultiCast type=\"-1\" server=\"\"/>\n"
                      "                </MarketData>\n            </Server>\n        </Servers>\n"
                      "    </broker>\n</root>\n"));
        if (busyPolling)
            WriteFile(data / "config.xml",
                      "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<config>\n"
                      "    <m_bBusyPolling>1</m_bBusyPolling>\n</config>\n");
    }
    // The front is ended before its folder is removed, as its output file lies there. The
    // error_code overload reports a failed removal instead of throwing out of the destructor.
    ~CDemo() {
        End(m_Front);
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }
    bool Ok() const { return m_Front > 0 && !m_Address.empty(); }

    // qxTrader on the folder, logging in by itself; with a screenshot file it writes the
    // main window there once it shows its data, and ends.
    pid_t StartTerminal(const std::string& screenshot) {
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "QX_DEMO_USER=demo",
                                        "QX_DEMO_PASSWORD=demo123"};
        if (!screenshot.empty()) env.push_back("QX_DEMO_SCREENSHOT=" + screenshot);
        return Spawn({QX_TRADER_EXE, "--data", (m_Dir / "data").string()}, env,
                     (m_Dir / "terminal.out").string());
    }
    fs::path Path(const char* name) const { return m_Dir / name; }

  private:
    fs::path m_Dir;
    pid_t m_Front = -1;
    std::string m_Address;
};

// utime + stime of a /proc stat line, in clock ticks, and the name in its parentheses.
bool ReadStat(const fs::path& file, long long& ticks, std::string& name) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) return false;
    // The name may itself contain spaces and parentheses, so it runs from the first opening one to
    // the last closing one: "42 (a (b) c) S" gives "a (b) c".
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    name = line.substr(open + 1, close - open - 1);
    // Skipping the parenthesis and the space after it puts the stream at field 3, which is why the
    // count below starts there; utime is field 14 and stime field 15.
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    ticks = utime + stime;
    return true;
}

// Each thread's ticks by thread id, with its name.
std::map<std::string, std::pair<std::string, long long>> ThreadTicks(pid_t pid) {
    std::map<std::string, std::pair<std::string, long long>> threads;
    std::error_code ec;
    // With the error_code a process that has gone yields an empty map instead of an exception. A
    // thread that ends between the listing and the read is left out.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        long long ticks = 0;
        std::string name;
        if (ReadStat(entry.path() / "stat", ticks, name))
            threads[entry.path().filename().string()] = {name, ticks};
    }
    return threads;
}

void BM_StartToMainWindow(benchmark::State& state) {
    for (auto _ : state) {
        CDemo demo(false, true);
        if (!demo.Ok()) return state.SkipWithError("the test front did not start");
        const std::string png = demo.Path("main.png").string();
        // The clock starts once the front is listening and the data folder is written, so neither
        // is part of the start time.
        const auto start = Clock::now();
        const pid_t terminal = demo.StartTerminal(png);
        bool written = false;
        while (!written && Clock::now() - start < std::chrono::seconds(60)) {
            std::error_code ec;
            // On a missing file file_size returns the largest unsigned value, which also passes
            // the > 0 test; only the ec check tells the two apart.
            written = fs::file_size(png, ec) > 0 && !ec;
            if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        int status = 0;
        // The time is already taken, so the terminal's shutdown does not count. Waiting here also
        // keeps the data folder in place until the terminal has ended.
        waitpid(terminal, &status, 0);
        if (!written) return state.SkipWithError("no main window written");
        state.SetIterationTime(seconds);
        state.counters["start_ms"] = seconds * 1e3;
    }
}
// One iteration per repetition gives each start a front and a folder of its own, and lets the goal
// take a median over the five.
BENCHMARK(BM_StartToMainWindow)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_IdleTerminalCpu(benchmark::State& state) {
    const bool busy = state.range(0) != 0;
    for (auto _ : state) {
        CDemo demo(busy, false);
        if (!demo.Ok()) return state.SkipWithError("the test front did not start");
        const pid_t terminal = demo.StartTerminal("");
        std::this_thread::sleep_for(kIdleSettle);
        // CPU time in /proc is cumulative, so only the difference between two snapshots belongs to
        // the quiet window.
        const auto before = ThreadTicks(terminal);
        const auto start = Clock::now();
        std::this_thread::sleep_for(kIdleWindow);
        const auto after = ThreadTicks(terminal);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        End(terminal);
        if (after.empty()) return state.SkipWithError("the terminal ended");
        const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
        long long total = 0;
        std::vector<std::pair<long long, std::string>> busiest;
        for (const auto& [tid, entry] : after) {
            const auto was = before.find(tid);
            // A thread started during the window has no earlier entry and counts from zero. One
            // that ended in the window is not in the second snapshot, so its ticks are not
            // counted.
            const long long used = entry.second - (was != before.end() ? was->second.second : 0);
            total += used;
            busiest.emplace_back(used, entry.first);
        }
        // Sorting through reverse iterators puts the largest use first.
        std::sort(busiest.rbegin(), busiest.rend());
        std::string top;
        for (std::size_t i = 0; i < busiest.size() && i < 4; ++i)
            top += busiest[i].second + " " + std::to_string(busiest[i].first * 1000 / static_cast<long long>(tick)) + " ms; ";
        state.SetLabel(std::to_string(after.size()) + " threads, busiest: " + top);
        // Ticks become seconds and then a share of the wall time: 30 ticks at 100 a second are 0.3
        // s, which over 30 s is 1 %. Several busy threads can take it above 100.
        state.counters["cpu_pct_of_core"] = 100.0 * static_cast<double>(total) / tick / wall;
    }
}
BENCHMARK(BM_IdleTerminalCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// The row names must match the registered arguments and counts exactly. Only the row without busy
// polling has a goal.
int main(int argc, char** argv) {
    using qxbench::TGoal;
    return qxbench::RunWithGoals(
        argc, argv,
        {
            TGoal{"start to main window with data, median of 5 (< 1.0 s)",
                  "BM_StartToMainWindow/iterations:1/repeats:5/manual_time", "start_ms", "", "",
                  1000, false, 1, "ms"},
            TGoal{"idle terminal logged in, 30 s (< 1 % of a core)",
                  "BM_IdleTerminalCpu/0/iterations:1", "cpu_pct_of_core", "", "", 1, false, 1,
                  "%"},
        });
}
