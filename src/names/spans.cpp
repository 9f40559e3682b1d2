/*
 * Finds the variable names inside one token and maps each back to its bytes in the script. A
 * header token is cut after its leading word, converted with ScriptText, narrowed to its condition
 * or count, and run through the expression scanner. Origin turns each name's offset in that
 * converted text back into a byte offset in the script and adds it to the starting column. A name
 * token passes through whole or, when it spells an element reference, is scanned with its bytes
 * read as Latin-1; a quoted literal gives the text between its quotes.
 */
#include "names/spans.h"

#include "core/session.h"
#include "expr/scan.h"
#include "lexer/bytes.h"

namespace zvr::names {
namespace {

// Maps offsets in a converted text back to the script bytes it came from.
struct Origin {
  std::string_view src;  // the script bytes
  size_t textSize;       // the size of the text made of them
  bool latin1;           // every byte as ISO 8859-1, else ScriptText
  uint32_t line;
  uint32_t column;  // of src[0]

  // Latin-1 text grows by one byte for each byte of 0x80 or above, so equal sizes mean offsets
  // already match. Otherwise bytes are walked until the text count reaches offset: with one such
  // byte after three ASCII ones, text offset 5 is reached after four bytes (1+1+1+2), so 4 is
  // returned.
  size_t SourceOffset(size_t offset) const {
    if (!latin1) return lex::ScriptTextOrigin(src, textSize, offset);
    if (textSize == src.size()) return offset;
    size_t i = 0;
    for (size_t out = 0; i < src.size() && out < offset; ++i) out += static_cast<unsigned char>(src[i]) < 0x80 ? 1 : 2;
    return i;
  }
  // The bytes of text[begin, end).
  SourcePos At(size_t begin, size_t end) const {
    size_t b = SourceOffset(begin), e = SourceOffset(end);
    // The length counts script bytes, so a Latin-1 é counts one though its text takes two.
    return SourcePos{line, column + static_cast<uint32_t>(b), static_cast<uint32_t>(e - b)};
  }
};

// The names in `expr`, a part of the converted text that starts `base`
// bytes into it.
void ScanNames(std::string_view expr, size_t base, const Origin& o, std::vector<NameSpan>& out) {
  expr::Scanner scanner{expr};
  expr::Token tok;
  expr::Fault fault;
  while (scanner.Next(tok, fault) && tok.type != expr::Tok::End) {
    if (tok.type != expr::Tok::Name) continue;
    // Token offsets are within expr; base shifts them into the whole converted text that Origin
    // maps.
    out.push_back(NameSpan{std::string(expr.substr(tok.pos, tok.len)), o.At(base + tok.pos, base + tok.pos + tok.len)});
  }
}

// The block word at the start of a header's bytes ("if", "else", "while",
// "repeat").
size_t WordLength(std::string_view bytes) {
  size_t n = 0;
  while (n < bytes.size() && ((bytes[n] >= 'a' && bytes[n] <= 'z') || (bytes[n] >= 'A' && bytes[n] <= 'Z'))) ++n;
  return n;
}

// A header's bytes after its word, with their text.
struct HeaderRest {
  std::string_view src;
  std::string text;
  Origin origin() const { return Origin{src, text.size(), false, line, column}; }
  uint32_t line = 0, column = 0;
};

HeaderRest RestOf(const Token& header, const LineIndex& lines) {
  std::string_view bytes = lines.bytes(header.Pos);
  size_t word = WordLength(bytes);
  HeaderRest r;
  r.src = bytes.substr(word);
  r.text = lex::ScriptText(r.src);
  r.line = header.Pos.line;
  // The rest starts right after the word: for "\twhile\tn < 3 {" the header stands at column 2,
  // the rest at 7, and n one byte in, at 8.
  r.column = header.Pos.column + static_cast<uint32_t>(word);
  return r;
}

std::string_view Inner(const Token& t, const LineIndex& lines) {
  if (t.Type != TokType::String && t.Type != TokType::Char) return {};
  std::string_view bytes = lines.bytes(t.Pos);
  // A quoted token shorter than two bytes has no inside and gives an empty view.
  return bytes.size() >= 2 ? bytes.substr(1, bytes.size() - 2) : std::string_view();
}

}  // namespace

std::vector<NameSpan> ExpressionNames(std::string_view text, std::string_view src, uint32_t line, uint32_t column,
                                      bool latin1) {
  std::vector<NameSpan> out;
  ScanNames(text, 0, Origin{src, text.size(), latin1, line, column}, out);
  return out;
}

std::vector<NameSpan> ConditionNames(const Token& header, const LineIndex& lines) {
  std::vector<NameSpan> out;
  if (header.Type != TokType::Logic) return out;
  HeaderRest r = RestOf(header, lines);
  std::string_view cond = lex::ConditionOf(r.text, header.SubType() == "if");
  // cond is a view into r.text, so the pointer difference is its offset there.
  ScanNames(cond, static_cast<size_t>(cond.data() - r.text.data()), r.origin(), out);
  return out;
}

RepeatNames RepeatHeaderNames(const Token& header, bool iteratorForm, const LineIndex& lines) {
  RepeatNames out;
  if (header.Type != TokType::Logic) return out;
  HeaderRest r = RestOf(header, lines);
  std::string_view cond = lex::ConditionOf(r.text, false);
  const size_t dash = cond.find('-'), gt = cond.find('>');
  std::string_view count = cond;
  // As the parser splits it: the iterator before the first "-", the count
  // after the first ">".
  if (iteratorForm && dash != std::string_view::npos && gt != std::string_view::npos) {
    std::string_view iterator = TrimSpaceUtf8(cond.substr(0, dash));
    size_t at = static_cast<size_t>(iterator.data() - r.text.data());
    // An iterator that trims to nothing is left unset, while the count is still scanned.
    if (!iterator.empty()) out.iterator = NameSpan{std::string(iterator), r.origin().At(at, at + iterator.size())};
    count = TrimSpaceUtf8(cond.substr(gt + 1));
  }
  ScanNames(count, static_cast<size_t>(count.data() - r.text.data()), r.origin(), out.count);
  return out;
}

std::vector<NameSpan> NameTokenNames(const Token& t, const LineIndex& lines) {
  std::vector<NameSpan> out;
  std::string_view bytes = lines.bytes(t.Pos);
  // A token whose place holds no bytes gives nothing, as does a non-identifier or a value that is
  // not text.
  if (t.Type != TokType::Identifier || !t.Val.isStr() || bytes.empty()) return out;
  const std::string& name = t.Val.str();
  if (IsOrderRef(name)) {
    ScanNames(name, 0, Origin{bytes, name.size(), true, t.Pos.line, t.Pos.column}, out);
  } else if (name.find('[') == std::string::npos) {
    out.push_back(NameSpan{name, t.Pos});
  }
  return out;
}

std::vector<NameSpan> MathNames(const Token& t, const LineIndex& lines) {
  std::string_view bytes = lines.bytes(t.Pos);
  if (t.Type != TokType::Math) return {};
  return ExpressionNames(lex::ScriptText(bytes), bytes, t.Pos.line, t.Pos.column);
}

std::optional<NameSpan> QuotedText(const Token& t, const LineIndex& lines) {
  std::string_view inner = Inner(t, lines);
  if (inner.empty()) return std::nullopt;
  // The place skips the opening quote; the length counts the script bytes between the quotes.
  return NameSpan{lex::ScriptText(inner), SourcePos{t.Pos.line, t.Pos.column + 1, static_cast<uint32_t>(inner.size())}};
}

std::vector<NameSpan> QuotedReferenceNames(const Token& t, const LineIndex& lines) {
  std::string_view inner = Inner(t, lines);
  std::string text = lex::ScriptText(inner);
  if (inner.empty() || !IsOrderRef(text)) return {};
  return ExpressionNames(text, inner, t.Pos.line, t.Pos.column + 1);
}

}  // namespace zvr::names
