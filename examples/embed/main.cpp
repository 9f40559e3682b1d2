// Runs two scripts in one engine: the second uses what the first declared.
// Then checks a third, which names a variable nobody declared.
#include <zivran/zivran.h>

#include <iostream>

int main() {
  zvr::EngineOptions options;  // output captured, no colour, no cache files
  zvr::Engine engine(options);

  zvr::Result first = engine.Run(
      "let greeting: string = \"Hello from Zivran\";\n"
      "let answer: int = 6 * 7;\n"
      "output greeting;\n",
      "first.zvr");
  std::cout << "first: status " << first.status << "\n" << first.output;

  zvr::Result second = engine.Run(
      "answer += 1;\n"
      "output \"The answer is \", answer;\n",
      "second.zvr");
  std::cout << "second: status " << second.status << "\n" << second.output;

  // A check runs nothing; its error box is in the output, and each error
  // or warning is a diagnostic (d.code names the box: VariableNotFound).
  zvr::Result third = engine.Check("output answer;\noutput missing;\n", "third.zvr");
  std::cout << "third: status " << third.status << "\n" << third.output;
  for (const zvr::Diagnostic& d : third.diagnostics) {
    std::cout << "line " << d.line << ": " << d.message << "\n";
  }

  for (const zvr::Variable& v : engine.Variables()) {
    std::cout << v.name << " (" << v.type << ") = " << v.value << "\n";
  }
  return first.status == 0 && second.status == 0 && third.status == 1 ? 0 : 1;
}
