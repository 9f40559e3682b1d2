// The program's own escape sequences: the colours and styles of the error
// box, of the evaluator's messages, of the binary-file warning and of the
// magenta null. They hold the sequences below unless the user asked for
// plain text (NO_COLOR set and not empty); then every one is empty and the
// null is the plain word. main chooses once, before any command runs.
// Text that comes from a script, its variables or its files never passes
// through here, so it is printed unchanged either way.
#pragma once

#include <string_view>

namespace zvr {

struct Palette {
  std::string_view red = "\033[31m";
  std::string_view reset = "\033[0m";
  std::string_view yellow = "\033[1;93m";
  std::string_view green = "\033[1;92m";
  std::string_view turq = "\033[1;96m";
  std::string_view italic = "\033[3m";
  std::string_view italicOff = "\033[23m";
  std::string_view magenta = "\033[0;35m";
  std::string_view underCyan = "\033[4;36m";
  std::string_view blue = "\033[0;34m";
  std::string_view magentaNull = "\033[0;35mnull\033[0m";
};

namespace detail {
inline Palette palette;  // written only by UseColour
}

// Read-only names for the sequences in use.
inline const std::string_view& Red = detail::palette.red;
inline const std::string_view& Reset = detail::palette.reset;
inline const std::string_view& Yellow = detail::palette.yellow;
inline const std::string_view& Green = detail::palette.green;
inline const std::string_view& Turq = detail::palette.turq;
inline const std::string_view& Italic = detail::palette.italic;
inline const std::string_view& ItalicOff = detail::palette.italicOff;
inline const std::string_view& Magenta = detail::palette.magenta;
inline const std::string_view& UnderCyan = detail::palette.underCyan;
inline const std::string_view& Blue = detail::palette.blue;
// The rendering of an absent value in output and messages.
inline const std::string_view& kMagentaNull = detail::palette.magentaNull;

// Colours on (the default) or off for the rest of the process.
void UseColour(bool on);
bool ColourOn();

// Whether the value of NO_COLOR (nullptr when it is unset) asks for plain
// text: set and not empty.
inline bool NoColorAsked(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace zvr
