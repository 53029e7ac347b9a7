/*
 * Runs an object's Run on its own std::thread and catches the two kernel error types there, since
 * an exception leaving a thread function ends the process. Create starts ThreadProc, which records
 * the thread id, calls OnThreadStart, then Run if that agreed, and finally OnThreadEnd.
 */
#include "kernel/Thread.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "kernel/DesignError.h"
#include "kernel/RuntimeError.h"

namespace {

const char kThreadEnded[] = "运行线程结束";

}  // namespace

CThread::CThread() : m_ThreadId(std::thread::id()) {}

CThread::~CThread() {
    // A thread that is still running belongs to an owner that broke the contract;
    // detaching keeps the process alive instead of aborting it.
    if (m_Thread.joinable()) m_Thread.detach();
}

bool CThread::Create() {
    // A thread stays joinable after its body has returned, so the object can be started again only
    // after Join.
    if (m_Thread.joinable()) return false;
    try {
        m_Thread = std::thread(&CThread::ThreadProc, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool CThread::OnThreadStart() { return true; }

void CThread::OnThreadEnd() {}

void CThread::Join() {
    if (!m_Thread.joinable()) return;
    // A thread waiting for itself would never finish, and std::thread reports that as an error.
    if (m_Thread.get_id() == std::this_thread::get_id()) return;
    m_Thread.join();
}

bool CThread::IsCurrentThread() const { return m_ThreadId.load() == std::this_thread::get_id(); }

void CThread::SleepSeconds(int n) { std::this_thread::sleep_for(std::chrono::seconds(n)); }

void CThread::ThreadProc(CThread* self) {
    // Stored by the new thread itself, so IsCurrentThread already holds inside OnThreadStart.
    self->m_ThreadId.store(std::this_thread::get_id());
    try {
        if (self->OnThreadStart()) self->Run();
    } catch (const CDesignError& e) {
        std::printf("design error:\n%s\nin file %s, line %d\n", e.GetMsg(), e.GetFile(),
                    e.GetLine());
        std::fputs(kThreadEnded, stdout);
        std::fflush(stdout);
    } catch (const CRuntimeError& e) {
        std::printf("runtime error:\n%s\nin file %s, line %d\n", e.GetMsg(), e.GetFile(),
                    e.GetLine());
        std::fputs(kThreadEnded, stdout);
        std::fflush(stdout);
    }
    self->OnThreadEnd();
}
