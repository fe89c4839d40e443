// Built into every program of a sanitizer build, so a test program, a program a test starts and a
// program run by hand all report the same way, whatever the environment says (its ASAN_OPTIONS,
// UBSAN_OPTIONS and LSAN_OPTIONS still win where it sets them).

extern "C" {

// The symbolizer the build found, so stacks name functions and lines.
#ifndef VANTREL_LLVM_SYMBOLIZER
#define VANTREL_LLVM_SYMBOLIZER ""
#endif

// Stop at the first report of undefined behaviour, with the stack that led to it.
const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1:external_symbolizer_path=" VANTREL_LLVM_SYMBOLIZER;
}

// A program built with VANTREL_NO_LEAK_CHECK shows windows on an X server (a journey's driver, a
// test of a window on the driver's display): the thread data of Qt's D-Bus thread, which Qt leaves
// running as the process ends, is now and then reported as leaked there, or the leak check itself
// fails on it, failing the test. The same windows' code is leak-checked by the offscreen tests.
// (Offscreen, Qt starts that thread too when the session has a bus, but the report is far rarer.)
#ifdef VANTREL_NO_LEAK_CHECK
#define VANTREL_DETECT_LEAKS "0"
#else
#define VANTREL_DETECT_LEAKS "1"
#endif

// intercept_tls_get_addr=0: this runtime takes a thread's dynamic TLS block for one with the header
// of glibc before 2.25 whenever the block happens to start at that header's size past a page, and
// then reads the two words before it as a range to scan; the leak check at exit died on that range
// now and then ("Tracer caught signal 11"). The blocks are the loader's heap allocations, reachable
// from the thread's own TLS, so the leak check still sees what they point to.
const char* __asan_default_options() {
    return "detect_leaks=" VANTREL_DETECT_LEAKS ":intercept_tls_get_addr=0:abort_on_error=0:external_symbolizer_path="
        VANTREL_LLVM_SYMBOLIZER;
}

// Allocations that system libraries keep for the life of the process (their caches and
// configuration) and never free; reported as leaks at exit, they would fail passing tests. Our own
// code is never listed here.
const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

}
