#include "platform/CrashReport.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

namespace {

// Everything the handler needs is prepared at installation: it only formats into fixed
// buffers and calls async-signal-safe functions.
char g_folder[4096];
std::vector<std::string> g_boxStrings;
std::vector<char*> g_boxArgv;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Each thread's own stack for the handler, so that a stack overflow on any thread, not only
// the installing one, still leaves its report.
constexpr size_t kAltStackSize = 64 * 1024;
std::atomic<bool> g_installed{false};

// Gives the calling thread an alternate signal stack of its own, freed when the thread ends.
void GiveThreadAltStack() {
    struct TAltStack {
        void* memory = MAP_FAILED;
        ~TAltStack() {
            if (memory == MAP_FAILED) return;
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            ::sigaltstack(&off, nullptr);
            ::munmap(memory, kAltStackSize);
        }
    };
    thread_local TAltStack own;
    if (own.memory != MAP_FAILED) return;
    own.memory = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (own.memory == MAP_FAILED) return;
    stack_t ss{};
    ss.ss_sp = own.memory;
    ss.ss_size = kAltStackSize;
    ::sigaltstack(&ss, nullptr);
}

struct TThreadStart {
    void* (*start)(void*);
    void* arg;
};

void* StartWithAltStack(void* boot) {
    const TThreadStart s = *static_cast<TThreadStart*>(boot);
    delete static_cast<TThreadStart*>(boot);
    GiveThreadAltStack();
    return s.start(s.arg);
}

// The local time's offset from UTC, taken at installation: localtime_r may take locks and
// allocate, which a signal handler must not. (China keeps no daylight saving time.)
long g_utcOffset = 0;

struct TLocalTime {
    int year, month, day, hour, minute, second;
};

// Seconds since the epoch (already shifted to local time) to the calendar, by arithmetic only.
void ToLocalTime(time_t t, TLocalTime* out) {
    long long days = t / 86400;
    long long rest = t % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    out->hour = static_cast<int>(rest / 3600);
    out->minute = static_cast<int>(rest / 60 % 60);
    out->second = static_cast<int>(rest % 60);
    // Days to the civil date (proleptic Gregorian), after H. Hinnant's algorithm.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    out->day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    out->month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    out->year = static_cast<int>(yoe + era * 400 + (out->month <= 2 ? 1 : 0));
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

// A tiny appender over a fixed buffer.
struct TBuffer {
    char text[512];
    size_t used = 0;
    void Add(const char* s) {
        while (*s != '\0' && used + 1 < sizeof text) text[used++] = *s++;
        text[used] = '\0';
    }
    void Number(unsigned long long value, int width = 0, int base = 10) {
        char digits[32];
        int n = 0;
        do {
            const int d = static_cast<int>(value % base);
            digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
            value /= base;
        } while (value != 0 && n < 31);
        while (n < width && n < 31) digits[n++] = '0';
        while (n > 0 && used + 1 < sizeof text) text[used++] = digits[--n];
        text[used] = '\0';
    }
};

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void OnFatalSignal(int sig, siginfo_t* info, void* /*context*/) {
    const int savedErrno = errno;
    TLocalTime local{};
    ToLocalTime(::time(nullptr) + g_utcOffset, &local);

    TBuffer path;
    path.Add(g_folder);
    path.Add("/CrashDump");
    path.Number(static_cast<unsigned>(local.year));
    path.Number(static_cast<unsigned>(local.month), 2);
    path.Number(static_cast<unsigned>(local.day), 2);
    path.Number(static_cast<unsigned>(local.hour), 2);
    path.Number(static_cast<unsigned>(local.minute), 2);
    path.Number(static_cast<unsigned>(local.second), 2);
    path.Add(".dmp");

    const int fd = ::open(path.text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0444);
    if (fd >= 0) {
        TBuffer head;
        head.Add("signal: ");
        head.Number(static_cast<unsigned>(sig));
        head.Add(" (");
        head.Add(SignalName(sig));
        head.Add(")\ncode: ");
        head.Number(static_cast<unsigned>(info != nullptr ? info->si_code : 0));
        head.Add("\naddress: 0x");
        head.Number(reinterpret_cast<unsigned long long>(info != nullptr ? info->si_addr : nullptr), 0, 16);
        head.Add("\nprocess: ");
        head.Number(static_cast<unsigned>(::getpid()));
        head.Add("\nthread: ");
        head.Number(static_cast<unsigned long long>(::syscall(SYS_gettid)));
        char name[17] = {};
        ::prctl(PR_GET_NAME, name, 0, 0, 0);
        head.Add(" (");
        head.Add(name);
        head.Add(")\nbacktrace:\n");
        WriteAll(fd, head.text, head.used);
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }

    if (!g_boxArgv.empty()) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::execv(g_boxArgv[0], g_boxArgv.data());
            ::_exit(127);
        }
        if (child > 0) {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    errno = savedErrno;
    // SA_RESETHAND gave the signal back its default action: end as the signal ends.
    ::raise(sig);
}

}  // namespace

// Every thread started once the handler is installed (ours, the libraries', Qt's) begins on
// an alternate stack of its own: the kernel runs a signal handler on the thread that faulted.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) noexcept {
    using TCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const TCreate create = reinterpret_cast<TCreate>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (create == nullptr) return EAGAIN;
    if (!g_installed.load(std::memory_order_acquire)) return create(thread, attr, start, arg);
    auto* boot = new (std::nothrow) TThreadStart{start, arg};
    if (boot == nullptr) return EAGAIN;
    const int result = create(thread, attr, &StartWithAltStack, boot);
    if (result != 0) delete boot;
    return result;
}

std::string CrashReportName(int year, int month, int day, int hour, int minute, int second) {
    char name[64];
    std::snprintf(name, sizeof name, "CrashDump%d%02d%02d%02d%02d%02d.dmp", year, month, day, hour, minute, second);
    return name;
}

void InstallCrashHandler(const std::string& logFolder, const std::vector<std::string>& boxCommand) {
    std::snprintf(g_folder, sizeof g_folder, "%s", logFolder.c_str());
    g_boxStrings = boxCommand;
    g_boxArgv.clear();
    for (auto& s : g_boxStrings) g_boxArgv.push_back(s.data());
    if (!g_boxArgv.empty()) g_boxArgv.push_back(nullptr);

    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    g_utcOffset = local.tm_gmtoff;

    // backtrace loads its unwinder on first use; do it now, not inside the handler.
    void* warm[2];
    ::backtrace(warm, 2);

    // A stack overflow leaves no stack to run on: the handler gets one of its own, on this
    // thread and on every thread started from now on.
    GiveThreadAltStack();
    g_installed.store(true, std::memory_order_release);

    struct sigaction action {};
    action.sa_sigaction = &OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
}
