#pragma once

#include <atomic>
#include <thread>

// A thread whose body is Run(). Kernel errors that escape the body are caught at the
// thread boundary and printed on standard output; the thread then ends.
//
// The destructor neither stops nor waits for the thread: the owner ends Run() and
// calls Join() first.
class CThread {
  public:
    CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    virtual ~CThread();

    // Starts the thread; false when it could not be created or was already started.
    virtual bool Create();
    virtual void Run() = 0;
    // Runs first on the new thread; the body runs only when it returns true.
    virtual bool OnThreadStart();
    // Runs last on the thread, once, also after a caught error.
    virtual void OnThreadEnd();

    // Waits until the thread has ended. Does nothing when it was never started, has
    // already been joined, or when called on the thread itself.
    void Join();
    // True when called on the thread this object started.
    bool IsCurrentThread() const;
    std::thread::id GetThreadId() const { return m_ThreadId.load(); }

    static void SleepSeconds(int n);

  private:
    static void ThreadProc(CThread* self);

    std::thread m_Thread;
    std::atomic<std::thread::id> m_ThreadId;
};
