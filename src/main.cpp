#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/colour.h"
#include "core/output.h"

int main(int argc, char** argv) {
  zvr::out::Init();
  // NO_COLOR asks for plain text; read once here, kept for the whole run.
  zvr::UseColour(!zvr::NoColorAsked(std::getenv("NO_COLOR")));
  zvr::cli::LeaveMemoryAtExit();
  std::vector<std::string> args(argv + 1, argv + argc);
  return zvr::cli::Main(args);
}
