// The program's own styles (the colours of the error box, of the
// evaluator's messages, of the binary-file warning and of the magenta
// null) and the palettes that draw them. Reports and messages are built as
// styled text: plain bytes plus marks saying where a style begins. A
// palette turns the marks into escape sequences only where the text is
// drawn, so the same report prints in colour in a terminal, without colour
// under NO_COLOR, and as plain text in an editor. Text that comes from a
// script, its variables or its files never holds a mark, so it is printed
// unchanged either way.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zvr {

enum class Style : uint8_t { Red, Reset, Yellow, Green, Turq, Italic, ItalicOff, Magenta, UnderCyan, Blue };
inline constexpr size_t kStyleCount = 10;

inline constexpr Style Red = Style::Red;
inline constexpr Style Reset = Style::Reset;
inline constexpr Style Yellow = Style::Yellow;
inline constexpr Style Green = Style::Green;
inline constexpr Style Turq = Style::Turq;
inline constexpr Style Italic = Style::Italic;
inline constexpr Style ItalicOff = Style::ItalicOff;
inline constexpr Style Magenta = Style::Magenta;
inline constexpr Style UnderCyan = Style::UnderCyan;
inline constexpr Style Blue = Style::Blue;

// The escape sequence of each style, or none at all.
struct Palette {
  std::array<std::string_view, kStyleCount> seq;
  std::string_view operator[](Style s) const { return seq[static_cast<size_t>(s)]; }
};

inline constexpr Palette kColourPalette{{"\033[31m", "\033[0m", "\033[1;93m", "\033[1;92m", "\033[1;96m", "\033[3m",
                                         "\033[23m", "\033[0;35m", "\033[4;36m", "\033[0;34m"}};
inline constexpr Palette kPlainPalette{};

inline const Palette& PaletteFor(bool colour) { return colour ? kColourPalette : kPlainPalette; }

// Whether the value of NO_COLOR (nullptr when it is unset) asks for plain
// text: set and not empty.
inline bool NoColorAsked(const char* value) { return value != nullptr && *value != '\0'; }

// Text with style marks: `marks` holds (byte offset, style) in offset order.
struct Styled {
  std::string text;
  std::vector<std::pair<uint32_t, Style>> marks;

  Styled() = default;
  Styled(std::string t) : text(std::move(t)) {}  // NOLINT: plain text converts
  Styled(std::string_view t) : text(t) {}        // NOLINT
  Styled(const char* t) : text(t) {}             // NOLINT

  Styled& operator+=(std::string_view s) {
    text += s;
    return *this;
  }
  Styled& operator+=(const std::string& s) { return *this += std::string_view(s); }
  Styled& operator+=(const char* s) { return *this += std::string_view(s); }
  Styled& operator+=(char c) {
    text += c;
    return *this;
  }
  Styled& operator+=(Style s) {
    marks.emplace_back(static_cast<uint32_t>(text.size()), s);
    return *this;
  }
  Styled& operator+=(const Styled& s) {
    for (const auto& [at, style] : s.marks) marks.emplace_back(static_cast<uint32_t>(text.size() + at), style);
    text += s.text;
    return *this;
  }
  bool empty() const { return text.empty(); }

  // The text with each mark drawn by `p`.
  std::string Render(const Palette& p) const;
};

namespace detail {
template <typename T>
inline constexpr bool kStyledPart = std::is_same_v<T, Style> || std::is_same_v<T, Styled>;
}

// `a` + `b` + ... without the temporaries of operator+: a plain string,
// or styled text when any part is a style or styled text.
template <typename... Parts>
auto Cat(const Parts&... parts) {
  if constexpr ((detail::kStyledPart<Parts> || ...)) {
    Styled s;
    ((s += parts), ...);
    return s;
  } else {
    std::string s;
    (s.append(std::string_view(parts)), ...);
    return s;
  }
}

// The rendering of an absent value in output and messages: "null" in
// magenta.
Styled MagentaNull();

}  // namespace zvr
