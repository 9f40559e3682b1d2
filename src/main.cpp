#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/colour.h"
#include "core/output.h"

int main(int argc, char** argv) {
  zvr::out::Init();
  zvr::cli::HostSetup setup;
  // NO_COLOR asks for plain text; read once here, kept for the whole run.
  setup.colour = !zvr::NoColorAsked(std::getenv("NO_COLOR"));
  // Reading the mask means setting it; done once, before any file is made.
  setup.umask = ::umask(0);
  ::umask(setup.umask);
  zvr::cli::LeaveMemoryAtExit();
  std::vector<std::string> args(argv + 1, argv + argc);
  return zvr::cli::Main(args, setup);
}
