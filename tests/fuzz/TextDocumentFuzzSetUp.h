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

#include <vector>

// Laying text out loads fonts into Qt's font cache, which lives as long as
// the process and is freed by no one before the leak check at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Gui.so\nleak:libfreetype.so\nleak:libharfbuzz.so\n";
}

// Flags a fuzzer runs with unless its command line says otherwise: a fuzzer
// that wants some defines this, and returns them ending with a null.
extern "C" __attribute__((weak)) const char* const* qevFuzzerDefaultFlags();

// Text documents need a GUI application, with no screen.
extern "C" int LLVMFuzzerInitialize(int* commandCount, char*** command)
{
    if (qevFuzzerDefaultFlags) {
        // Before the command line's own flags, which win where both give one.
        static std::vector<char*> arguments;
        arguments.push_back((*command)[0]);
        for (const char* const* flag = qevFuzzerDefaultFlags(); *flag; ++flag)
            arguments.push_back(const_cast<char*>(*flag));
        for (int k = 1; k < *commandCount; ++k)
            arguments.push_back((*command)[k]);
        arguments.push_back(nullptr);
        *commandCount = int(arguments.size()) - 1;
        *command = arguments.data();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}
