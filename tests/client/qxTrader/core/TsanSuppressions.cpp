// libzmq is not built with ThreadSanitizer, so the lock-free pipes inside it look like races
// to the sanitizer. Races with a frame in libzmq are not ours; every other race still fails.
// The C library's time-zone set-up runs under a lock of its own that the sanitizer cannot
// see; the log calls it from every thread that writes a line.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libzmq.so\n"
           "race:tzset_internal\n";
}
