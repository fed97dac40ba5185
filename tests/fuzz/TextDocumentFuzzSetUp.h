// The set-up of a fuzzer that lays out Qt text documents: one included by one
// fuzzer's source, since these are the binary's own entry points.
#pragma once

#include <QGuiApplication>

// Qt's text document makes many allocations of a few kilobytes; filling each
// with a pattern costs more than the reading itself and finds nothing here.
extern "C" const char* __asan_default_options()
{
    return "max_malloc_fill_size=0";
}

// Text documents need a GUI application, with no screen.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}
