// Stands in for the outside live stream player under a name that exists only
// in the tests: appends its arguments, one line each, to the file named by
// QEV_STANDIN_LOG, then waits until it is ended.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (const char* log = std::getenv("QEV_STANDIN_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "start %d\n", int(getpid()));
            for (int i = 1; i < argc; ++i)
                std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
        }
    }
    for (;;)
        pause();
}
