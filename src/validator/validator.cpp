#include "validator/validator.h"

#include "core/errors.h"

namespace zvr {

void ValidateTree(const NodeList&) { Fatal("validator: not built yet"); }
void reRunValidator(const NodeList&) { Fatal("validator: not built yet"); }
void Validator() { Fatal("validator: not built yet"); }

}  // namespace zvr
