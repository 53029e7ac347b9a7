// qxTestFront: the loopback trading front as a process.
//   qxTestFront --book FILE [--port N] [--host A.B.C.D] [--log FILE] [--walk MS]
//               [--day] [--day-speed N] [--quote-rate Q] [--burst N] [--breaks close:K,silent:K]
//               [--silent-ms MS] [--heartbeat-ms MS] [--state FILE [--restore]] [--record DIR]
//               [--drop-trade-notice N]
// Prints the port it listens on, logs every package it receives (one line
// each, texts as GBK), with --walk pushes a random walk of the book's prices
// every MS milliseconds, with --day plays a compressed trading day, and runs
// until SIGINT or SIGTERM.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "Book.h"
#include "TestFront.h"

namespace {

const char kUsage[] =
    "usage: qxTestFront --book FILE [--port N] [--host A.B.C.D] [--log FILE] [--walk MS]\n"
    "                   [--day] [--day-speed N] [--quote-rate Q] [--burst N]\n"
    "                   [--breaks close:K,silent:K] [--silent-ms MS] [--heartbeat-ms MS]\n"
    "                   [--state FILE [--restore]] [--record DIR] [--drop-trade-notice N]\n"
    "  --book FILE   the book: traders, instruments, positions, funds (see README.md)\n"
    "  --port N      port to listen on; 0 (the default) takes a free one\n"
    "  --host A      address to listen on (default 127.0.0.1)\n"
    "  --log FILE    one line per package received\n"
    "  --walk MS     demo quotes: every MS milliseconds each book instrument with a\n"
    "                price and a tick moves by up to two ticks around its starting\n"
    "                price and its quote (tid 579) goes to the subscribers\n"
    "  --day         plays a trading day, 21:00 of the eve to 15:00, in 10 minutes:\n"
    "                sessions 21:00-23:00, 09:00-10:15, 10:30-11:30, 13:30-15:00, the\n"
    "                trading-state notices at each open and close, quotes only while open\n"
    "  --day-speed N the day's clock runs N times real time (implies --day; 0: no day)\n"
    "  --quote-rate Q  quotes a second in all while a session is open (default 2000)\n"
    "  --burst N     N more quotes within the first second of each session (default 20000)\n"
    "  --breaks close:K,silent:K  K breaks of each kind spread over the day\n"
    "  --silent-ms MS  how long a silent break lasts, in real time (default 125000)\n"
    "  --heartbeat-ms MS  a heartbeat after this long without a write (default 60000)\n"
    "  --state FILE  keeps the whole book there, written before a client is told\n"
    "  --restore     starts from the --state FILE, the day going on where it was\n"
    "  --record DIR  events.tsv and orders.tsv appended; trades.tsv, positions.tsv and\n"
    "                funds.tsv at a stop and at the day's end\n"
    "  --drop-trade-notice N  the N-th trade of the day is booked but never told\n";

// Returns the exit status so that main can write return Usage() at each bad argument. 2 marks a
// bad command line, while 1 is kept for failures after parsing, such as an unreadable book.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Accepts a decimal number only when it fills the whole text and lies within low..high, both
// included. "12x" fails because end stops at the x. On failure out keeps its former value, so a
// default survives.
bool ParseInt(const std::string& v, long low, long high, int& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // make a good number look bad.
    errno = 0;
    long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end != '\0' || errno != 0 || n < low || n > high) return false;
    // The cast loses nothing as long as the caller's bounds fit an int, because n has already been
    // checked against them.
    out = static_cast<int>(n);
    return true;
}

bool ParseNumber(const std::string& v, double low, double high, double& out) {
    char* end = nullptr;
    errno = 0;
    const double n = std::strtod(v.c_str(), &end);
    // The range test is written as a negated "inside" so that NaN is refused too: strtod accepts
    // "nan", and each comparison with it is false.
    if (v.empty() || *end != '\0' || errno != 0 || !(n >= low && n <= high)) return false;
    out = n;
    return true;
}

// "close:K,silent:K", either part alone, in any order.
bool ParseBreaks(const std::string& v, TDayOptions& day) {
    size_t at = 0;
    // The <= lets an empty text or a trailing comma produce one last empty part, which has no
    // colon and is refused. For "close:3,silent:2" (16 characters) at goes 0, 8, 17 and the loop
    // ends.
    while (at <= v.size()) {
        // Without a further comma find returns npos; min turns that into the end of the text, so
        // the last part needs no separate case and comma + 1 cannot wrap to 0.
        const size_t comma = std::min(v.find(',', at), v.size());
        const std::string part = v.substr(at, comma - at);
        const size_t colon = part.find(':');
        if (colon == std::string::npos) return false;
        const std::string kind = part.substr(0, colon);
        // The kind picks the field to fill, and null stands for an unknown kind. A kind given
        // twice keeps the later count, and counts already stored stay even if a later part is
        // refused.
        int* count = kind == "close" ? &day.m_nCloseBreaks : kind == "silent" ? &day.m_nSilentBreaks : nullptr;
        if (!count || !ParseInt(part.substr(colon + 1), 0, 100000, *count)) return false;
        at = comma + 1;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string bookPath, logPath, host = "127.0.0.1";
    int port = 0;
    int walkMs = 0;
    bool restore = false;
    TTestFrontOptions options;
    // A reference, so the day settings parsed below land in the options handed to the front.
    TDayOptions& day = options.m_Day;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--day") {
            day.m_bOn = true;
            continue;
        }
        if (a == "--restore") {
            restore = true;
            continue;
        }
        // From here on each option needs a value. The next argument is taken as that value even if
        // it begins with dashes.
        if (i + 1 >= argc) return Usage();
        std::string v = argv[++i];
        bool ok = true;
        if (a == "--book") {
            bookPath = v;
        } else if (a == "--log") {
            logPath = v;
        } else if (a == "--host") {
            host = v;
        } else if (a == "--port") {
            ok = ParseInt(v, 0, 65535, port);
        } else if (a == "--walk") {
            ok = ParseInt(v, 1, 3600000, walkMs);
        } else if (a == "--day-speed") {
            ok = ParseNumber(v, 0, 1e7, day.m_dSpeed);
            // Speed 0 switches the day off, even after an earlier --day. When parsing failed, ok
            // short-circuits and Usage ends the run anyway.
            day.m_bOn = ok && day.m_dSpeed > 0;
        } else if (a == "--quote-rate") {
            ok = ParseInt(v, 0, 10000000, day.m_nQuoteRate);
        } else if (a == "--burst") {
            ok = ParseInt(v, 0, 10000000, day.m_nBurst);
        } else if (a == "--breaks") {
            ok = ParseBreaks(v, day);
        } else if (a == "--silent-ms") {
            ok = ParseInt(v, 1, 86400000, day.m_nSilentMs);
        } else if (a == "--heartbeat-ms") {
            ok = ParseInt(v, 1, 86400000, options.m_nHeartbeatMs);
        } else if (a == "--state") {
            options.m_StateFile = v;
        } else if (a == "--record") {
            day.m_RecordDir = v;
        } else if (a == "--drop-trade-notice") {
            ok = ParseInt(v, 0, 1000000000, day.m_nDropTradeNotice);
        } else {
            ok = false;
        }
        if (!ok) return Usage();
    }
    // Checked after the loop so that --restore and --state may come in either order.
    if (bookPath.empty() || (restore && options.m_StateFile.empty())) return Usage();

    CBook book;
    std::string error;
    if (!book.LoadFile(bookPath, error)) {
        std::fprintf(stderr, "qxTestFront: %s: %s\n", bookPath.c_str(), error.c_str());
        return 1;
    }
    FILE* log = nullptr;
    // Mode "w" empties a log left by an earlier run.
    if (!logPath.empty() && !(log = std::fopen(logPath.c_str(), "w"))) {
        std::fprintf(stderr, "qxTestFront: cannot write %s\n", logPath.c_str());
        return 1;
    }

    // Signals are taken by sigwait below, not by a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before threads are started, since a new thread inherits this mask. A thread with
    // the signals unblocked could receive one and end the process by the default action, skipping
    // Stop. A signal arriving during startup stays pending until sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    options.m_Host = host;
    // The book is moved into the front; the local one must not be used after this.
    CTestFront front(std::move(book), options);
    // Comes before Start, so a failed restore ends the run before the port is announced.
    if (restore && !front.Restore(&error)) {
        std::fprintf(stderr, "qxTestFront: %s\n", error.c_str());
        return 1;
    }
    front.SetDayHook([](const char* kind, const std::string&) {
        if (std::strcmp(kind, "day-end") != 0) return;
        std::printf("qxTestFront day over\n");
        // stdout is fully buffered when it is a pipe or file, so without the flush a waiting
        // reader would not see the line yet.
        std::fflush(stdout);
    });
    if (log) {
        // The hook holds a plain copy of the FILE pointer, so the file has to stay open for as
        // long as the hook can run.
        front.SetReceiveHook([log](const TReceivedPackage& p) {
            std::time_t t = std::time(nullptr);
            std::tm tm{};
            localtime_r(&t, &tm);
            std::fprintf(log, "%02d:%02d:%02d %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec,
                         p.Describe().c_str());
            // Flushed per package so that the log can be followed live and keeps its lines if the
            // process is killed.
            std::fflush(log);
        });
    }
    if (!front.Start(port, &error)) {
        std::fprintf(stderr, "qxTestFront: %s\n", error.c_str());
        return 1;
    }
    if (walkMs > 0) front.SetPriceWalk(std::chrono::milliseconds(walkMs));
    // GetPort is asked rather than port printed, because with port 0 the number is known only
    // after Start.
    std::printf("qxTestFront listening on %s:%d\n", host.c_str(), front.GetPort());
    std::fflush(stdout);

    int sig = 0;
    // Blocks the main thread until one of the two signals is pending, then takes it.
    sigwait(&stopSignals, &sig);
    // Stop comes before fclose because the receive hook writes to log.
    front.Stop();
    if (log) std::fclose(log);
    return 0;
}
