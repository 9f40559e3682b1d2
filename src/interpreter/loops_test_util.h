// Scripts with one counting loop each, of every shape the interpreter runs
// in registers, for tests and fuzz targets that compare those paths with
// the statement loop. Every script prints its counters at the end.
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

}  // namespace zvr::testing_util
