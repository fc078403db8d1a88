#include "app/Main.h"

#include "core/connection/Connection.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    const int status = joken::runWindowProgram(argc, argv);
    // A connect given up (TIMEOUT) may still be in its driver: no exit
    // handler may run under that thread's feet.
    if (joken::connectsStillRunning()) {
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }
    return status;
}
