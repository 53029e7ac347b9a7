// qxTestFront: the loopback trading front as a process.
//   qxTestFront --book FILE [--port N] [--host A.B.C.D] [--log FILE] [--walk MS]
// Prints the port it listens on, logs every package it receives (one line
// each, texts as GBK), with --walk pushes a random walk of the book's prices
// every MS milliseconds, and runs until SIGINT or SIGTERM.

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
    "  --book FILE   the book: traders, instruments, positions, funds (see README.md)\n"
    "  --port N      port to listen on; 0 (the default) takes a free one\n"
    "  --host A      address to listen on (default 127.0.0.1)\n"
    "  --log FILE    one line per package received\n"
    "  --walk MS     demo quotes: every MS milliseconds each book instrument with a\n"
    "                price and a tick moves by up to two ticks around its starting\n"
    "                price and its quote (tid 579) goes to the subscribers\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

bool ParseInt(const std::string& v, long low, long high, int& out) {
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end != '\0' || errno != 0 || n < low || n > high) return false;
    out = static_cast<int>(n);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string bookPath, logPath, host = "127.0.0.1";
    int port = 0;
    int walkMs = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) return Usage();
        std::string v = argv[++i];
        if (a == "--book") {
            bookPath = v;
        } else if (a == "--log") {
            logPath = v;
        } else if (a == "--host") {
            host = v;
        } else if (a == "--port") {
            if (!ParseInt(v, 0, 65535, port)) return Usage();
        } else if (a == "--walk") {
            if (!ParseInt(v, 1, 3600000, walkMs)) return Usage();
        } else {
            return Usage();
        }
    }
    if (bookPath.empty()) return Usage();

    CBook book;
    std::string error;
    if (!book.LoadFile(bookPath, error)) {
        std::fprintf(stderr, "qxTestFront: %s: %s\n", bookPath.c_str(), error.c_str());
        return 1;
    }
    FILE* log = nullptr;
    if (!logPath.empty() && !(log = std::fopen(logPath.c_str(), "w"))) {
        std::fprintf(stderr, "qxTestFront: cannot write %s\n", logPath.c_str());
        return 1;
    }

    // Signals are taken by sigwait below, not by a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TTestFrontOptions options;
    options.m_Host = host;
    CTestFront front(std::move(book), options);
    if (log) {
        front.SetReceiveHook([log](const TReceivedPackage& p) {
            std::time_t t = std::time(nullptr);
            std::tm tm{};
            localtime_r(&t, &tm);
            std::fprintf(log, "%02d:%02d:%02d %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec,
                         p.Describe().c_str());
            std::fflush(log);
        });
    }
    if (!front.Start(port, &error)) {
        std::fprintf(stderr, "qxTestFront: %s\n", error.c_str());
        return 1;
    }
    if (walkMs > 0) front.SetPriceWalk(std::chrono::milliseconds(walkMs));
    std::printf("qxTestFront listening on %s:%d\n", host.c_str(), front.GetPort());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    front.Stop();
    if (log) std::fclose(log);
    return 0;
}
