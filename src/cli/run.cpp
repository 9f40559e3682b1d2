#include "cli/commands.h"
#include "interpreter/interpreter.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "validator/validator.h"

namespace zvr::cli {

void CheckScript(const std::string& path) {
  Lexer(path);
  Parser();
  Validator();
}

void RunScript(const std::string& path) {
  CheckScript(path);
  Interpreter();
}

}  // namespace zvr::cli
