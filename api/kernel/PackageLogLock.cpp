#include "kernel/PackageLogLock.h"

#include <atomic>

namespace {

std::mutex g_logMutex;  // guards g_log
std::FILE* g_log = nullptr;
std::atomic<bool> g_logOpen{false};  // lets the calls return at once while logging is off

}  // namespace

CPackageLogLock::CPackageLogLock() {
    if (g_logOpen.load(std::memory_order_acquire)) {
        m_Lock = std::unique_lock<std::mutex>(g_logMutex);
        m_pFile = g_log;
    }
}

bool CPackageLogLock::Reopen(const char* path) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_log) std::fclose(g_log);
    g_log = path ? std::fopen(path, "w") : nullptr;
    g_logOpen.store(g_log != nullptr, std::memory_order_release);
    return g_log != nullptr;
}
