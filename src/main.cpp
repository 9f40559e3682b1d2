#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/colour.h"

int main(int argc, char** argv) {
  // A closed pipe on standard output must not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  // NO_COLOR asks for plain text; read once here, kept for the whole run.
  zvr::UseColour(!zvr::NoColorAsked(std::getenv("NO_COLOR")));
  std::vector<std::string> args(argv + 1, argv + argc);
  return zvr::cli::Main(args);
}
