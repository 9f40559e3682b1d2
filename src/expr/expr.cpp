// The public operations and the cache of compiled texts behind them.
// Conditions and arithmetic are evaluated once per loop iteration, so each
// distinct text is parsed once; the constant check runs only when a text is
// compiled, so Evaluate still reports those faults when the text runs.
#include "expr/expr.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "expr/check.h"
#include "expr/parse.h"
#include "expr/run.h"

namespace zvr::expr {

namespace {

// Texts built from values ("5 + 1", "6 + 1", ...) rarely repeat; the bounds
// keep them from growing the cache without end. When it is full it is
// emptied and hot texts are parsed again once.
constexpr size_t kCacheEntries = 2048;
constexpr size_t kCacheTextMax = 4096;

struct Entry {
  std::shared_ptr<const Program> program;  // null when the text is malformed
  std::string parseError;
  bool checked = false;
  std::string checkError;  // set when checked and an operation is doomed
};

Entry Build(std::string_view text) {
  Entry e;
  Fault fault;
  e.program = Parse(text, fault);
  if (!e.program) e.parseError = FormatError(text, fault);
  return e;
}

// A quick hash of short texts, eight bytes at a step. The last step reads
// the final eight bytes (overlapping the previous step), which keeps every
// load of a fixed size.
uint64_t HashText(std::string_view s) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const size_t n = s.size();
  uint64_t h = n * kMul;
  auto mix = [&](uint64_t w) {
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  };
  if (n < 8) {
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w = (w << 8) | static_cast<unsigned char>(s[i]);
    mix(w);
  } else {
    uint64_t w;
    for (size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&w, s.data() + i, 8);
      mix(w);
    }
    std::memcpy(&w, s.data() + n - 8, 8);
    mix(w);
  }
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

// The compiled texts: open addressing over a power-of-two slot array that
// holds each item's hash, so a hit costs a hash, a mask and one text
// comparison. Items live in a deque, whose elements stay put as it grows.
struct TextCache {
  struct Item {
    std::string text;
    Entry entry;
  };
  struct Slot {
    uint64_t hash = 0;
    Item* item = nullptr;
  };
  static constexpr size_t kFirstSlots = 64;
  std::deque<Item> items;
  std::vector<Slot> slots = std::vector<Slot>(kFirstSlots);

  Entry* Find(std::string_view text, uint64_t h) const {
    const size_t mask = slots.size() - 1;
    for (size_t i = h & mask; slots[i].item; i = (i + 1) & mask)
      if (slots[i].hash == h && slots[i].item->text == text) return &slots[i].item->entry;
    return nullptr;
  }

  void Place(Slot s) {
    const size_t mask = slots.size() - 1;
    size_t i = s.hash & mask;
    while (slots[i].item) i = (i + 1) & mask;
    slots[i] = s;
  }

  Entry& Insert(std::string_view text, uint64_t h, Entry e) {
    if (items.size() >= kCacheEntries) {
      items.clear();
      slots.assign(kFirstSlots, Slot{});
    }
    Item& item = items.emplace_back(Item{std::string(text), std::move(e)});
    if ((items.size() + 1) * 2 > slots.size()) {  // keep at least half the slots empty
      std::vector<Slot> old(slots.size() * 2);
      old.swap(slots);
      for (const Slot& s : old)
        if (s.item) Place(s);
    }
    Place(Slot{h, &item});
    return item.entry;
  }
};

// The entry for `text`, parsed on first use. A reference stays valid until
// the cache is next emptied, which only a later call can do. One cache per
// thread: no locks on the hot path.
Entry& Cached(std::string_view text) {
  thread_local TextCache cache;
  const uint64_t h = HashText(text);
  if (Entry* e = cache.Find(text, h)) return *e;
  return cache.Insert(text, h, Build(text));
}

Result Failure(std::string message) { return Result{Value(), std::move(message), false}; }

ProgramPtr Checked(Entry& e, std::string& error) {
  if (!e.program) {
    error = e.parseError;
    return nullptr;
  }
  if (!e.checked) {
    Fault fault;
    if (!CheckConstants(*e.program, fault)) e.checkError = FormatError(e.program->text, fault);
    e.checked = true;
  }
  if (!e.checkError.empty()) {
    error = e.checkError;
    return nullptr;
  }
  return e.program;
}

}  // namespace

Result Evaluate(std::string_view text, const VarTable& vars, ProgramPtr* compiled) {
  if (text.size() > kCacheTextMax) return EvaluateUncached(text, vars);
  const Entry& e = Cached(text);
  if (!e.program) return Failure(e.parseError);
  if (compiled) *compiled = e.program;
  return Execute(*e.program, vars);
}

bool IsExpression(std::string_view text) {
  if (text.size() > kCacheTextMax) {
    Fault fault;
    return Parse(text, fault) != nullptr;
  }
  return Cached(text).program != nullptr;
}

ProgramPtr Compile(std::string_view text, std::string& error) {
  if (text.size() > kCacheTextMax) return CompileUncached(text, error);
  return Checked(Cached(text), error);
}

Result Run(const Program& program, const VarTable& vars) { return Execute(program, vars); }

size_t NameCount(const Program& program) { return program.names.size(); }

const std::string& NameAt(const Program& program, size_t k) { return program.names[k]; }

const Value* RunSlots(const Program& program, const VarTable& vars, const Value** slots, Value& scratch,
                      std::string* error) {
  return ExecuteSlots(program, vars, slots, scratch, error);
}

Result EvaluateUncached(std::string_view text, const VarTable& vars) {
  Fault fault;
  std::shared_ptr<const Program> p = Parse(text, fault);
  if (!p) return Failure(FormatError(text, fault));
  return Execute(*p, vars);
}

ProgramPtr Compile(ProgramPtr parsed, std::string& error) {
  Entry e;
  e.program = std::move(parsed);
  return Checked(e, error);
}

ProgramPtr CompileUncached(std::string_view text, std::string& error) {
  Entry e = Build(text);
  return Checked(e, error);
}

}  // namespace zvr::expr
