// Script values: the dynamic value held by tokens, statement nodes, the
// variable tables and evaluator results, with its text form and the
// conversions from text that every stage uses.
#pragma once

#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/colour.h"

namespace zvr {

struct Value;
using List = std::vector<Value>;
using Map = std::map<std::string, Value, std::less<>>;  // keys in byte order
using ListPtr = std::shared_ptr<List>;
using MapPtr = std::shared_ptr<Map>;

// GCC 12 takes scoped enumerators for shadows of the names above; they
// cannot be (they are only ever named as Kind::List).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class Kind : uint8_t { Nil, Bool, Int, Float, Str, List, Map };
#pragma GCC diagnostic pop

// Lists and maps are held by reference: copies of a Value share them.
struct Value {
  std::variant<std::monostate, bool, int64_t, double, std::string, ListPtr, MapPtr> v;

  Value() = default;
  static Value Nil() { return Value(); }
  static Value Bool(bool b) {
    Value x;
    x.v = b;
    return x;
  }
  static Value Int(int64_t i) {
    Value x;
    x.v = i;
    return x;
  }
  static Value Float(double d) {
    Value x;
    x.v = d;
    return x;
  }
  static Value Str(std::string s) {
    Value x;
    x.v = std::move(s);
    return x;
  }
  static Value OfList(List l) {
    Value x;
    x.v = std::make_shared<List>(std::move(l));
    return x;
  }
  static Value OfList(ListPtr l) {
    Value x;
    x.v = std::move(l);
    return x;
  }
  static Value OfMap(Map m) {
    Value x;
    x.v = std::make_shared<Map>(std::move(m));
    return x;
  }
  static Value OfMap(MapPtr m) {
    Value x;
    x.v = std::move(m);
    return x;
  }

  Kind kind() const { return static_cast<Kind>(v.index()); }
  bool isNil() const { return kind() == Kind::Nil; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isInt() const { return kind() == Kind::Int; }
  bool isFloat() const { return kind() == Kind::Float; }
  bool isNumber() const { return isInt() || isFloat(); }
  bool isStr() const { return kind() == Kind::Str; }
  bool isList() const { return kind() == Kind::List; }
  bool isMap() const { return kind() == Kind::Map; }

  bool asBool() const { return std::get<bool>(v); }
  int64_t asInt() const { return std::get<int64_t>(v); }
  double asFloat() const { return std::get<double>(v); }
  const std::string& str() const { return std::get<std::string>(v); }
  std::string& str() { return std::get<std::string>(v); }
  const List& list() const { return *std::get<ListPtr>(v); }
  List& list() { return *std::get<ListPtr>(v); }
  const ListPtr& listPtr() const { return std::get<ListPtr>(v); }
  const Map& map() const { return *std::get<MapPtr>(v); }
  Map& map() { return *std::get<MapPtr>(v); }
};

// Name of a kind as messages show it ("<nil>", "bool", "int", "float",
// "string", "list", "map").
std::string_view KindName(Kind k);

// The text form: "<nil>", true/false, decimal integers, the float rule,
// strings as they are, lists as "[a b]", maps as "map[k:v]".
std::string TextForm(const Value& v);
void AppendText(std::string& out, const Value& v);

// The whole number a value stands for: an integer, a float with a whole
// value within the 64-bit range (1000000 may arrive as a float whose text
// form is 1e+06), or a text that reads as one.
std::optional<int64_t> WholeNumber(const Value& v);

// The text that write and append put in a file for their input `v`: its
// text form. When nothing was found, the text null for an element
// reference (`fromRef`: its evaluation failed or gave no value) and <nil>
// for a name that holds no value.
std::string FileInputText(const Value* v, bool fromRef);

// The text a text block's lines make: each line's text form followed by a
// space and a line end, with the blanks at both ends of the whole removed
// (the lines a and b make "a \nb"). The run stores it, and the validator
// records it, so a check sees what the run will hold.
Value JoinTextBlock(const List& lines);

// Float text form: shortest round-trip digits, exponent form when the
// decimal exponent is below -4 or at least 6; +Inf, -Inf, NaN.
std::string FormatFloat(double d);
void AppendFloat(std::string& out, double d);
// An integer's decimal digits, appended.
inline void AppendInt(std::string& out, int64_t i) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, static_cast<size_t>(res.ptr - buf));
}

// Shortest round-trip digits of a finite, non-zero |d| and the decimal
// exponent of the first digit (1234.5 -> "12345", 3).
void ShortestDigits(double d, std::string& digits, int& exponent);

// Lays out digits with first-digit exponent `e`: plain ("0.001", "120",
// "1.5") or exponent form ("1.5e+06") with at least `minExponentDigits`
// digits in the exponent.
void AppendDigits(std::string& out, const std::string& digits, int e, bool exponentForm, int minExponentDigits);

// Conversions from text, exactly as the language tables them.
std::optional<int64_t> TextToInt(std::string_view s);
std::optional<double> TextToFloat(std::string_view s);
std::optional<bool> TextToBool(std::string_view s);
std::optional<int64_t> TextToOctal(std::string_view s);

// Same kind and same content; an integer never equals a float.
bool SameValue(const Value& a, const Value& b);
bool Contains(const List& list, const Value& v);

// With stringCheck false: the magenta null for an absent value, else the
// text form. With stringCheck true: the text form with every "<nil>" in it
// replaced by the magenta null.
Styled NullCheck(const Value& v, bool stringCheck);

// Line-style formatting: text forms separated by blanks, then a line end.
std::string Sprintln(const Value& v);

// Blank test and trimming for the Unicode white-space class as it applies
// to bytes read as ISO 8859-1 (tab, LF, VT, FF, CR, space, 0x85, 0xA0).
inline bool IsBlankByte(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0; }
std::string_view TrimBlanks(std::string_view s);
// Trimming for UTF-8 text (what "remove surrounding white space" means for
// texts that are already UTF-8): ASCII blanks, U+0085, U+00A0 and the
// other Unicode spaces.
std::string_view TrimSpaceUtf8(std::string_view s);

// Length of the valid UTF-8 sequence at s[i] (1 for ASCII) with its code
// point in `cp`, or 0 when no valid sequence starts there (overlong forms
// and surrogates included).
size_t DecodeUtf8(std::string_view s, size_t i, uint32_t& cp);
// Whether `s` is valid UTF-8 throughout.
bool IsValidUtf8(std::string_view s);
// Whether `s` is exactly one valid UTF-8 sequence (one code point).
bool IsOneCodePoint(std::string_view s);
// The Unicode white-space class (ASCII blanks, U+0085, U+00A0, the spaces).
bool IsUnicodeSpace(uint32_t cp);

}  // namespace zvr
