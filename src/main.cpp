#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/output.h"

int main(int argc, char** argv) {
  zvr::out::Init();
  std::vector<std::string> args(argv + 1, argv + argc);
  return zvr::cli::Main(args);
}
