/*
 * Completes the word that ends at the cursor. It walks back over word bytes to find where the word
 * starts. Candidates come from the dot-command table when a lone "." is all that precedes the word
 * on an entry's first line, and otherwise from the language words and the given names. One
 * candidate gives its remaining letters plus a blank. Several give their shared extension when it
 * goes past the typed word, and are returned as a sorted list when it does not.
 */
#include "repl/complete.h"

#include <algorithm>
#include <array>

namespace zvr::repl {

namespace {

// Statement words, block words, types, file functions and truth values.
constexpr auto kWords = std::to_array<std::string_view>({
    "let",      "declare", "output", "if",     "else",  "or",     "while",  "repeat", "break",
    "continue", "stop",    "skip",   "int",    "float", "bool",   "string", "char",   "order",
    "ord",      "read",    "write",  "append", "del",   "remove", "true",   "false",
});

// Each entry keeps its "." because `WordByte` never takes '.', so the dot always sits before the
// word and is added back for matching and display.
constexpr std::array<std::string_view, 6> kCommands = {".exit", ".help", ".load", ".reset", ".save", ".vars"};

bool WordByte(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up count as word bytes, so a UTF-8 name is taken whole instead of being cut at
  // its first non-ASCII byte.
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u >= 0x80;
}

}  // namespace

Completion Complete(std::string_view before, bool firstLine, const std::vector<std::string>& names) {
  size_t start = before.size();
  while (start > 0 && WordByte(before[start - 1])) --start;
  std::string_view word = before.substr(start);
  std::vector<std::string> found;
  auto consider = [&](std::string_view candidate) {
    // Duplicates are skipped, so a session name equal to a language word is offered once.
    if (candidate.starts_with(word) && std::find(found.begin(), found.end(), candidate) == found.end())
      found.emplace_back(candidate);
  };
  // A dot command: the "." and what follows it, at the start of the line.
  std::string_view lead = before.substr(0, start);
  size_t first = lead.find_first_not_of(" \t");
  // For "  .re", lead is "  .", first is 2 and 2 + 1 == 3, so it is a command; "x .re" fails
  // because first points at 'x'.
  bool command = firstLine && first != std::string_view::npos && first + 1 == lead.size() && lead[first] == '.';
  if (command) {
    std::string dotted(1, '.');
    dotted.append(word);
    for (std::string_view c : kCommands)
      if (c.starts_with(dotted)) found.emplace_back(c.substr(1));
  } else {
    for (std::string_view w : kWords) consider(w);
    for (const std::string& n : names) consider(n);
  }
  Completion c;
  if (found.empty()) return c;
  std::sort(found.begin(), found.end());
  if (found.size() == 1) {
    // For "ou" only "output" matches, so insert is "tput ".
    c.insert = found[0].substr(word.size()) + " ";
    return c;
  }
  // As far as every candidate agrees.
  size_t common = found[0].size();
  // Shrinks `common` to the prefix that found[0] shares with each candidate: "declare" and "del"
  // agree on 2 bytes.
  for (const std::string& f : found) {
    size_t i = 0;
    while (i < common && i < f.size() && f[i] == found[0][i]) ++i;
    common = i;
  }
  // With "de" typed, common 2 equals the word's 2 bytes, so nothing could be inserted and the list
  // is returned instead.
  if (common > word.size()) {
    c.insert = found[0].substr(word.size(), common - word.size());
  } else {
    c.matches = std::move(found);
    // Command candidates were stored without their dot; it is put back so the list shows ".exit"
    // rather than "exit".
    if (command)
      for (std::string& m : c.matches) {
        std::string dotted(1, '.');
        dotted.append(m);
        m = std::move(dotted);
      }
  }
  return c;
}

}  // namespace zvr::repl
