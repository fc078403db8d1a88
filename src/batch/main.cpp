#include "batch/BatchRun.h"
#include "core/connection/Connection.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QByteArray(argv[i]);
    }
    const int status = joken::batch::runBatch(arguments);
    // A connect given up may still be in its driver: no exit handler may
    // run under that thread's feet.
    if (joken::connectsStillRunning()) {
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }
    return status;
}
