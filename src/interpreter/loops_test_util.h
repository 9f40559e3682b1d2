// Scripts with one loop each, of the shapes the interpreter runs in
// registers or by a compiled body, for tests and fuzz targets that compare
// those paths with the statement loop. Every script prints its variables
// at the end.
#pragma once

#include <cstdlib>
#include <string>

namespace zvr::testing_util {

// A loop that always ends: the counter moves towards the limit, or the
// condition fails at once. `pick(lo, hi)` chooses a number from lo to hi, both included.
template <class Pick>
std::string CountingLoop(Pick&& pick) {
  // A literal is never negative: v starts at 0 and is moved there.
  const int from = pick(-50, 50);
  const std::string start = std::to_string(from);
  std::string s = "let v: int = 0;\nv " + std::string(from < 0 ? "-= " : "+= ") + std::to_string(std::abs(from)) +
                  ";\nlet w: int = " + std::to_string(pick(0, 5)) + ";\n";
  const std::string step = std::to_string(pick(1, 7));
  const std::string limit = std::to_string(pick(-3000, 3000));
  switch (pick(0, 6)) {
    case 0: {  // upwards, the variable on either side
      const char* op = pick(0, 1) ? "<" : "<=";
      const char* flipped = op[1] ? ">=" : ">";
      s += pick(0, 1) ? "while v " + std::string(op) + " " + limit : "while " + limit + " " + flipped + " v";
      s += " {\n    v += " + step + ";\n}\n";
      break;
    }
    case 1: {  // downwards
      const char* op = pick(0, 1) ? ">" : ">=";
      s += "while v " + std::string(op) + " " + limit + " {\n    v -= " + step + ";\n}\n";
      break;
    }
    case 2:  // != that meets its limit, == that ends after one pass
      s += pick(0, 1) ? "while v != " + std::to_string(from + 4 * std::stoi(step)) + " {\n    v += " + step + ";\n}\n"
                      : "while v == " + start + " {\n    v += " + step + ";\n}\n";
      break;
    case 3:  // two counters, and a limit held in a variable
      s += "let top: int = 0;\ntop += " + std::to_string(pick(0, 3000)) + ";\nwhile v < top {\n    v += " + step +
           ";\n    w += 3;\n}\n";
      break;
    case 4: {  // repeat by a constant or by the iterator
      const char* ops[] = {"+=", "-=", "*="};
      const std::string op = ops[pick(0, 2)];
      const std::string times = std::to_string(pick(0, 2500));
      s += pick(0, 1) ? "repeat i -> " + times + " {\n    w " + op + " i;\n}\noutput i;\n"
                      : "repeat " + times + " {\n    w " + op + " " + step + ";\n}\n";
      break;
    }
    case 5:  // the counter is the iterator
      s += "repeat v -> " + std::to_string(pick(0, 50)) + " {\n    v += " + step + ";\n}\n";
      break;
    default:  // a counter that overflows and wraps
      s += "let huge: int = 4611686018427387904;\nrepeat " + std::to_string(pick(0, 5)) +
           " {\n    huge += huge;\n}\noutput huge;\n";
      break;
  }
  return s + "output v;\noutput w;\n";
}

// A loop whose body the interpreter compiles: declarations of integers and
// floats by arithmetic, increments, and ifs over increments, tested by
// integer, float and general comparisons. Some bodies change a variable's
// kind (no compiled form), and some divide by zero part-way (the run ends
// with that error).
template <class Pick>
std::string CompiledLoop(Pick&& pick) {
  auto num = [&](int lo, int hi) { return std::to_string(pick(lo, hi)); };
  std::string s = "let v: int = 0;\nlet w: int = 0;\nw += " + num(0, 5) +
                  ";\nlet x: int = 0;\nlet y: float = 0.5;\nlet m: int = 0;\nlet d: int = 0;\nlet q: int = 0;\n";
  const bool repeat = pick(0, 1) == 1;
  const std::string c = repeat ? "i" : "v";  // the variable that counts the passes
  if (repeat) {
    s += "repeat i -> " + num(0, 200) + " {\n";
  } else {
    switch (pick(0, 2)) {
      case 0: s += "while v < " + num(-5, 300) + " {\n"; break;
      case 1: s += "while 2 * v < " + num(-5, 600) + " {\n"; break;
      default: s += "while " + num(-5, 300) + " > v {\n"; break;
    }
  }
  const int statements = pick(1, 6);
  for (int n = 0; n < statements; ++n) {
    switch (pick(0, 9)) {
      case 0: s += "    let x: int = 3 + " + c + " * 2 - " + c + " / 4;\n"; break;
      case 1: s += "    let y: float = 0.5 * " + c + " + w;\n"; break;
      case 2: s += "    let m: int = 4611686018427387904 * " + c + ";\n"; break;
      case 3: s += "    if x > w + 1 {\n        w += 1;\n    }\n"; break;
      case 4: s += "    if y >= 10 {\n        w -= 2;\n    }\n"; break;
      case 5: s += "    if " + c + " == 7 {\n        w *= 3;\n        w += 1;\n    }\n"; break;
      case 6: s += "    let d: int = " + num(0, 80) + " + " + c + " - w;\n    let q: int = 100 % d;\n"; break;
      case 7: s += "    w += " + c + ";\n"; break;
      case 8: s += "    let x: int = 2 * " + c + ";\n"; break;
      default: s += "    if m < 0 {\n        w -= 1;\n    }\n"; break;
    }
  }
  if (!repeat) s += "    v += " + num(1, 5) + ";\n";
  return s + "}\noutput v;\noutput w;\noutput x;\noutput y;\noutput m;\noutput q;\n";
}

}  // namespace zvr::testing_util
