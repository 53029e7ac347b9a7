#pragma once
// ThreadSanitizer does not see the synchronisation inside libzmq, which is not built with it.
// The publisher releases each record it sends and the subscriber acquires it on arrival, so
// that the hand-over through the message is known to the sanitizer; in other builds these
// do nothing.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
inline void TsanRelease(const void* address) { __tsan_release(const_cast<void*>(address)); }
inline void TsanAcquire(const void* address) { __tsan_acquire(const_cast<void*>(address)); }
#else
inline void TsanRelease(const void*) {}
inline void TsanAcquire(const void*) {}
#endif
