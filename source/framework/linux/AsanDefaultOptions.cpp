// Built into the program in sanitizer builds only, so that a run by hand runs
// as the test runs do without their ASAN_OPTIONS (which still come on top).
//
// AddressSanitizer keeps out of the dynamic thread-local storage of libraries
// opened at run time (the GL driver's compiler has some): a block of it that
// sits 16 bytes past a 4 KiB boundary is taken for one with the C library's
// header before it, and the heap's own header there gives a bogus range,
// which the exit-time leak check then reads and dies of ("Tracer caught signal
// 11"). Where the block falls depends on the heap's history, so the crash
// came and went. The blocks are heap chunks that the thread's own storage
// points to: the leak check still scans what they hold.

extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
