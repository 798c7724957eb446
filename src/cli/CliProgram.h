#pragma once

// The parlune-cli program: the command its arguments name, read and run.
namespace CliProgram {

// Runs the command named by argv[1] on and gives the exit status. A usage
// error, --help and --version return before anything is set up, so they can
// be asked in any process.
int run(int argc, char **argv);

} // namespace CliProgram
