#pragma once

// Include in the one source file of a test program that prints.
//
// Printing loads Qt's print support and, through it, libraries with thread
// local storage of their own. LeakSanitizer then misreads the dynamic TLS
// table at exit and crashes after every test has passed. So it does not scan
// thread local storage in such a program, and the per-thread state that the
// print system's libraries keep there for the life of the process is not a
// leak.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:_cupsGlobals\nleak:libglib-2.0.so\n";
}
