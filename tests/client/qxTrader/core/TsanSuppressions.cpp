// libzmq is not built with ThreadSanitizer, so the lock-free pipes inside it look like races
// to the sanitizer. Races with a frame in libzmq are not ours; every other race still fails.
extern "C" const char* __tsan_default_suppressions() { return "race:libzmq.so\n"; }
