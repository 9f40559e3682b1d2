#include "engine/front.h"

#include "lexer/bytes.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "validator/validator.h"

namespace zvr {

Compiled CompileScript(std::string_view source, Session& s, const FrontOptions& o) {
  Compiled c;
  Warnings warnings;
  // A sink that takes the pieces may still be laying some out when an
  // error ends the scan: the run lasts until the sink has settled.
  TokenRun run;
  try {
    {
      if (o.keepTokens || o.ranges) {
        std::vector<Token> tokens = Scan(WithoutBom(source), &warnings);
        if (o.text) std::string().swap(*o.text);  // `source` is not read again
        if (o.cache) o.cache->Tokens(tokens);
        AsReadBack(tokens);
        if (o.keepTokens) c.tokens = std::move(tokens);
        const std::vector<Token>& parsed = o.keepTokens ? c.tokens : tokens;
        c.tree = o.ranges ? ParseTokensWithRanges(parsed, *o.ranges, &warnings) : ParseTokens(parsed, &warnings);
      } else {
        const bool pieces = o.cache && o.cache->TakesPieces(source.size());
        if (pieces) run.onPieceFull = [&o](std::span<Token> piece) { o.cache->TokenPiece(piece); };
        ScanRunInto(WithoutBom(source), &warnings, run);
        run.onPieceFull = nullptr;
        if (o.text) std::string().swap(*o.text);
        // Every piece but the last went as the next one began.
        if (pieces && run.PieceCount() > 0) o.cache->TokenPiece(run.Piece(run.PieceCount() - 1));
        if (o.cache) o.cache->Tokens(run);
        if (!pieces) AsReadBack(run);
        // The parser gives the tokens back as it reads past them.
        c.tree = ParseTokenRun(run, &warnings);
        run = TokenRun();
      }
    }  // the tokens are no longer needed
    // A sink that goes on writing the tree gets it as read back, which
    // writes the same bytes, so that nothing changes it meanwhile.
    if (o.cache && o.cache->WritesTreeLater(c.tree)) {
      AsReadBack(c.tree);
      o.cache->Tree(c.tree);
    } else {
      if (o.cache) o.cache->Tree(c.tree);
      AsReadBack(c.tree);
    }
    c.warnings = std::move(warnings.list);
    c.blockComments = std::move(warnings.blockComments);
    // Each top-level statement declares at most one name: room for them up
    // front saves rehashing the table as a big script fills it.
    if (o.validate) {
      if (s.ValidatorVariables.empty()) s.ValidatorVariables.reserve(c.tree.size());
      ValidateTree(s, c.tree);
    }
  } catch (ErrorReport& e) {
    if (c.warnings.empty()) c.warnings = std::move(warnings.list);
    if (c.blockComments.empty()) c.blockComments = std::move(warnings.blockComments);
    c.error = std::move(e);
  }
  // A cache file that could not be written failed before any later stage
  // ran: its failure is the one to report.
  if (o.cache) {
    try {
      o.cache->Settle();
    } catch (ErrorReport& e) {
      if (c.warnings.empty()) c.warnings = std::move(warnings.list);
      c.error = std::move(e);
    }
  }
  // An error the lexer or parser raised before the end stays whatever
  // follows; one about the missing rest does not.
  if (!c.error || c.error->endOfInput) c.open = warnings.openAtEnd;
  return c;
}

bool StaysOpen(Warnings::Open open, std::string_view added) {
  if (added.empty() || added.back() != '\n') return false;
  std::string_view rest = added.substr(0, added.size() - 1);
  auto anyLine = [&](auto test) {
    for (size_t start = 0; start <= rest.size();) {
      size_t nl = rest.find('\n', start);
      size_t end = nl == std::string_view::npos ? rest.size() : nl;
      std::string_view line = rest.substr(start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (test(line)) return true;
      start = end + 1;
    }
    return false;
  };
  switch (open) {
    case Warnings::Open::TextBlock: return !anyLine([](std::string_view l) { return l.starts_with("]]]"); });
    case Warnings::Open::Comment: return !anyLine([](std::string_view l) { return lex::TrimLine(l) == "*/"; });
    case Warnings::Open::Block: {
      // Lexed alone, a line reads as it does after the earlier lines
      // (only a text block or comment carries over from line to line, and
      // "#!" counts only at the very start).
      if (added.starts_with("#!")) return false;
      Warnings w;
      try {
        std::vector<Token> tokens = Scan(added, &w);
        if (w.openAtEnd != Warnings::Open::None) return false;
        for (const Token& t : tokens)
          if (t.Type == TokType::RCurl) return false;
      } catch (const ErrorReport&) {
        return false;
      }
      return true;  // no "}" can close the block that is open
    }
    default: return false;
  }
}

}  // namespace zvr
