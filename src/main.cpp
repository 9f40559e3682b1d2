#include <csignal>
#include <string>
#include <vector>

#include "cli/commands.h"

int main(int argc, char** argv) {
  // A closed pipe on standard output must not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  zvr::cli::LeaveMemoryAtExit();
  std::vector<std::string> args(argv + 1, argv + argc);
  return zvr::cli::Main(args);
}
