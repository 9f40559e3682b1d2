// Warnings on standard error, after what standard output holds so far.
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/output.h"

namespace zvr::cli {

void PrintWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) out::WriteErr(w + "\n");
}

}  // namespace zvr::cli
