#include "cli/commands.h"
#include "core/errors.h"
#include "interpreter/interpreter.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "validator/validator.h"

namespace zvr::cli {

void CheckScript(const std::string& path) {
  // The lexer's and parser's warnings are shown before the script runs,
  // and also when one of the two stages ends the run.
  Warnings warnings;
  try {
    Lexer(path, &warnings);
    Parser(&warnings);
  } catch (const ExitRequest&) {
    PrintWarnings(warnings.texts);
    throw;
  }
  PrintWarnings(warnings.texts);
  Validator();
}

void RunScript(const std::string& path) {
  CheckScript(path);
  Interpreter();
}

}  // namespace zvr::cli
