#include <csignal>
#include <cstdio>

#include "CliProgram.h"
#include "model/TemporaryFolder.h"
#include "model/TerminationSignals.h"

int main(int argc, char **argv)
{
    TerminationSignals::catchFromStart();
    // A reader that goes away (`| head`) makes writes fail, which ends the run
    // with an error, rather than killing the process before it cleans up.
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a file-size limit (ulimit -f): the write fails and says so.
    std::signal(SIGXFSZ, SIG_IGN);
    TemporaryFolder::provideRuntimeFolder();
    const int status = CliProgram::run(argc, argv);
    std::fflush(stdout);
    return status;
}
