// Stands in for the outside situation board viewer in tests: writes how it
// was started (its process id, working folder and each argument, one per
// line) to the file QEV_BOARD_STANDIN_RECORD names, then keeps running until
// it is ended, for a minute at most.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (const char* record = std::getenv("QEV_BOARD_STANDIN_RECORD")) {
        const std::string partial = std::string(record) + ".part";
        if (FILE* f = std::fopen(partial.c_str(), "w")) {
            char folder[4096] = {};
            std::fprintf(f, "%ld\n%s\n", long(getpid()), getcwd(folder, sizeof folder) ? folder : "?");
            for (int i = 1; i < argc; ++i)
                std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
            std::rename(partial.c_str(), record);
        }
    }
    for (int i = 0; i < 600; ++i)
        usleep(100000);
    return 0;
}
