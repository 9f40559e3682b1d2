#include "interpreter/interpreter.h"

#include "core/errors.h"

namespace zvr {

void RunTree(NodeList&) { Fatal("interpreter: not built yet"); }
void reRunInterpreter(NodeList&) { Fatal("interpreter: not built yet"); }
void Interpreter() { Fatal("interpreter: not built yet"); }

}  // namespace zvr
