#include "validator/validator.h"

#include "core/errors.h"

namespace zvr {

// Placeholder until the checks land: every tree passes.
void ValidateTree(const NodeList&) {}
void reRunValidator(const NodeList&) {}
void Validator() {}

}  // namespace zvr
