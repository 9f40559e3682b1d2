// Arbitrary expression texts: compile then run, and evaluate in one step,
// against a small table of every kind of value. Where both ways succeed
// they must agree; the typed steps, made on a first run and kept for a
// second, must give what the full runner gives whenever they give a value.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/vartable.h"
#include "expr/expr.h"

namespace {

const zvr::VarTable& Table() {
  static const zvr::VarTable t = [] {
    zvr::VarTable v;
    v.emplace("i", zvr::Value::Int(3));
    v.emplace("f", zvr::Value::Float(2.5));
    v.emplace("s", zvr::Value::Str("text"));
    v.emplace("b", zvr::Value::Bool(true));
    v.emplace("n", zvr::Value());
    v.emplace("xs", zvr::Value::OfList(zvr::List{zvr::Value::Int(10), zvr::Value::Str("a"), zvr::Value::Float(1.5)}));
    zvr::Map m;
    m.emplace("k", zvr::Value::Int(1));
    v.emplace("m", zvr::Value::OfMap(std::move(m)));
    return v;
  }();
  return t;
}

bool SameScalar(const zvr::expr::Scalar& q, const zvr::Value& v) {
  switch (q.kind) {
    case zvr::expr::Scalar::Int: return v.isInt() && v.asInt() == q.i;
    case zvr::expr::Scalar::Float:
      return v.isFloat() && (std::isnan(q.d) ? std::isnan(v.asFloat()) : v.asFloat() == q.d);
    case zvr::expr::Scalar::Bool: return v.isBool() && v.asBool() == q.b;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  zvr::expr::Result once = zvr::expr::Evaluate(text, Table());
  std::string err;
  if (zvr::expr::ProgramPtr p = zvr::expr::Compile(text, err)) {
    zvr::expr::Result run = zvr::expr::Run(*p, Table());
    if (run.ok != once.ok) std::abort();
    if (run.ok && (run.value.kind() != once.value.kind() || zvr::TextForm(run.value) != zvr::TextForm(once.value)))
      std::abort();
    std::vector<const zvr::Value*> slots(zvr::expr::NameCount(*p), nullptr);
    zvr::expr::TypedPtr typed;
    for (int pass = 0; pass < 2; ++pass) {
      zvr::expr::Scalar q;
      if (zvr::expr::RunTyped(*p, Table(), slots.data(), typed, q) && (!run.ok || !SameScalar(q, run.value)))
        std::abort();
    }
  }
  return 0;
}
