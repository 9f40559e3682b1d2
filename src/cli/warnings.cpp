// Warnings on standard error, after what standard output holds so far.
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/output.h"

namespace zvr::cli {

void PrintWarnings(const std::vector<Warning>& warnings) {
  for (const Warning& w : warnings) out::WriteErr(w.Shown() + "\n");
}

}  // namespace zvr::cli
