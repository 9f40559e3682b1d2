// Arbitrary expression texts: compile then run, and evaluate in one step,
// against a small table of every kind of value. Where both ways succeed
// they must agree.
#include <cstdint>
#include <cstdlib>
#include <string>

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
  }
  return 0;
}
