// The prompt in a terminal. libedit edits each line (arrow keys,
// Home/End, history search with its own keys); this file gives it the
// prompt, reads the keys for it, and binds Tab (completion) and Ctrl-C
// (drop the line). Ctrl-C reaches the editor as a key: the terminal makes
// no signal of it while a line is edited, and does again while an entry
// runs, when the host's SIGINT handler interrupts the engine.
#include "repl/terminal.h"

#include <histedit.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "core/colour.h"
#include "core/output.h"
#include "repl/complete.h"
#include "repl/files.h"

namespace zvr::repl {

namespace {

// A line that reaches the lexer's limit takes nothing more but its end:
// the entry then fails as a script's too long line does, and a huge paste
// costs neither memory nor a redisplay per character.
constexpr long kMaxLineChars = 65536;
constexpr int kHistoryEntries = 1000;

struct Terminal {
  Terminal(Repl& r, const Options& o) : repl(r), options(o) {}
  Repl& repl;
  const Options& options;
  EditLine* el = nullptr;
  History* hist = nullptr;
  std::string prompt;
  std::string historyPath;
  bool historyFailed = false;  // told once
  bool cancelled = false;      // Ctrl-C ended the line
  bool discarding = false;     // the line is at its limit: dropping to its end
  char buf[4096] = {};
  size_t at = 0, have = 0;
  std::mbstate_t mb{};
};

Terminal& Of(EditLine* el) {
  void* p = nullptr;
  el_get(el, EL_CLIENTDATA, &p);
  return *static_cast<Terminal*>(p);
}

// "zvr> " or "...> ", coloured unless NO_COLOR asks otherwise; the
// sequences stand between \1 marks so that libedit does not count them.
char* Prompt(EditLine* el) {
  Terminal& t = Of(el);
  std::string_view text = t.repl.Open() ? "...>" : "zvr>";
  t.prompt.clear();
  if (t.options.colour) {
    t.prompt += Cat("\1", kColourPalette[Green], "\1", text, "\1", kColourPalette[Reset], "\1");
  } else {
    t.prompt += text;
  }
  t.prompt += ' ';
  return t.prompt.data();
}

// The editor's keys, decoded from UTF-8; bytes that are no character are
// dropped, as the editor's own reader drops them.
int ReadChar(EditLine* el, wchar_t* wc) {
  Terminal& t = Of(el);
  for (;;) {
    if (t.at == t.have) {
      ssize_t n = ::read(0, t.buf, sizeof t.buf);
      if (n < 0 && errno == EINTR) continue;  // the editor has redrawn after a resize
      if (n <= 0) {
        *wc = L'\0';
        return n == 0 ? 0 : -1;
      }
      t.at = 0;
      t.have = static_cast<size_t>(n);
    }
    char c = t.buf[t.at++];
    bool lineEnd = c == '\n' || c == '\r';
    if (t.discarding) {
      if (!lineEnd) continue;
      t.discarding = false;
      *wc = L'\n';
      return 1;
    }
    const LineInfoW* li = el_wline(el);
    if (!lineEnd && li->lastchar - li->buffer >= kMaxLineChars) {
      t.discarding = true;
      continue;
    }
    size_t r = std::mbrtowc(wc, &c, 1, &t.mb);
    if (r == static_cast<size_t>(-2)) continue;  // more bytes of the character
    if (r == static_cast<size_t>(-1)) {
      t.mb = {};
      continue;
    }
    if (*wc == L'\0') continue;  // a NUL key edits nothing
    return 1;
  }
}

// Ctrl-C: the line (and any entry it continues) is dropped. "^C" shows
// where it was typed, and the line ends as Enter would end it.
unsigned char OnInterruptKey(EditLine* el, int) {
  Terminal& t = Of(el);
  t.cancelled = true;
  const LineInfoW* li = el_wline(el);
  el_cursor(el, static_cast<int>(li->lastchar - li->cursor));
  el_insertstr(el, "^C");
  el_push(el, "\n");
  return CC_REFRESH;
}

// Tab: the word before the cursor, completed or its candidates listed.
unsigned char OnTab(EditLine* el, int) {
  Terminal& t = Of(el);
  const LineInfo* li = el_line(el);
  std::string before(li->buffer, static_cast<size_t>(li->cursor - li->buffer));
  // A recalled entry holds its earlier lines too; only this one counts.
  size_t nl = before.rfind('\n');
  bool firstLine = !t.repl.Open() && nl == std::string::npos;
  if (nl != std::string::npos) before.erase(0, nl + 1);
  Completion c = Complete(before, firstLine, t.repl.Names());
  if (!c.insert.empty()) {
    el_insertstr(el, c.insert.c_str());
    return CC_REFRESH;
  }
  if (c.matches.empty()) return CC_REFRESH_BEEP;
  std::string list = "\n";
  for (const std::string& m : c.matches) list += m + "  ";
  list.back() = '\n';
  FILE* f = nullptr;
  if (el_get(el, EL_GETFP, 1, &f) == 0 && f) {
    std::fputs(list.c_str(), f);
    std::fflush(f);
  }
  return CC_REDISPLAY;
}

void LoadHistory(Terminal& t) {
  struct stat st {};
  // Only a regular file: a FIFO there would block the start.
  if (t.historyPath.empty() || ::stat(t.historyPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  HistEvent ev;
  history(t.hist, &ev, H_LOAD, t.historyPath.c_str());
}

// The history is written anew after every entry (a new file renamed over
// the old one), so a session that is killed loses nothing of it.
void SaveHistory(Terminal& t) {
  if (t.historyPath.empty() || t.historyFailed) return;
  std::string tmp = t.historyPath + ".XXXXXX";
  int fd = MakeParents(t.historyPath) ? ::mkstemp(tmp.data()) : -1;  // created 0600
  bool ok = fd >= 0;
  if (ok) {
    FILE* f = ::fdopen(fd, "w");
    HistEvent ev;
    ok = f && history(t.hist, &ev, H_SAVE_FP, f) >= 0 && std::fflush(f) == 0 && !std::ferror(f);
    if (f) {
      ok = std::fclose(f) == 0 && ok;
    } else {
      ::close(fd);
    }
    ok = ok && ::rename(tmp.c_str(), t.historyPath.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
  }
  if (!ok) {
    t.historyFailed = true;
    out::WriteErr("history not saved: " + t.historyPath + ": " + std::strerror(errno) + "\n");
  }
}

void AddHistory(Terminal& t, const std::string& entry) {
  if (entry.empty()) return;
  HistEvent ev;
  history(t.hist, &ev, H_ENTER, entry.c_str());
  SaveHistory(t);
}

// The editor decodes keys by the locale: UTF-8 unless the user's locale
// is already a multibyte one.
void UseUtf8() {
  const char* l = std::setlocale(LC_CTYPE, "");
  if (l == nullptr || MB_CUR_MAX == 1) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

int RunTerminal(Repl& repl, const Options& options) {
  UseUtf8();
  Terminal t(repl, options);
  t.historyPath = HistoryPath();
  t.el = el_init("ZVR-CLI", stdin, stdout, stderr);
  t.hist = history_init();
  if (!t.el || !t.hist) {
    out::WriteErr("repl: the line editor could not start\n");
    if (t.el) el_end(t.el);
    if (t.hist) history_end(t.hist);
    return 2;
  }
  HistEvent ev;
  history(t.hist, &ev, H_SETSIZE, kHistoryEntries);
  history(t.hist, &ev, H_SETUNIQUE, 1);
  el_set(t.el, EL_CLIENTDATA, &t);
  el_set(t.el, EL_EDITOR, "emacs");
  el_set(t.el, EL_HIST, history, t.hist);
  el_set(t.el, EL_SIGNAL, 1);
  el_set(t.el, EL_PROMPT_ESC, Prompt, '\1');
  el_source(t.el, nullptr);  // the user's ~/.editrc, if any
  // The wide form keeps the names as given; the narrow one copies them and
  // never frees the copies.
  el_wset(t.el, EL_ADDFN, L"zvr-complete", L"Complete the word", OnTab);
  el_set(t.el, EL_BIND, "^I", "zvr-complete", nullptr);
  el_wset(t.el, EL_ADDFN, L"zvr-interrupt", L"Drop the line", OnInterruptKey);
  el_set(t.el, EL_BIND, "^C", "zvr-interrupt", nullptr);
  el_set(t.el, EL_SETTY, "-d", "-isig", nullptr);
  el_set(t.el, EL_GETCFN, ReadChar);
  LoadHistory(t);

  out::Write(std::string(options.versionLine) + " - type .help for help, .exit or Ctrl-D to leave\n");
  bool more = true;
  while (more) {
    out::Flush();
    // Keys typed as soon as the prompt shows must reach the editor as keys
    // (Ctrl-C, Ctrl-D), not be taken by the terminal's line discipline:
    // the editor's mode is set before the prompt is drawn.
    el_set(t.el, EL_PREP_TERM, 1);
    int count = 0;
    const char* got = el_gets(t.el, &count);
    if (t.cancelled) {
      t.cancelled = false;
      repl.Drop();
      continue;
    }
    if (got == nullptr || count <= 0) {  // Ctrl-D on an empty line
      out::Write("\n");
      repl.EndInput();
      break;
    }
    std::string_view text(got, static_cast<size_t>(count));
    if (text.ends_with('\n')) text.remove_suffix(1);
    // A recalled entry comes back whole, its lines in one piece.
    for (size_t start = 0; more && start <= text.size();) {
      size_t nl = text.find('\n', start);
      size_t end = nl == std::string_view::npos ? text.size() : nl;
      Fed fed = repl.Feed(text.substr(start, end - start));
      AddHistory(t, fed.entry);
      more = fed.kind != Fed::Exit;
      start = end + 1;
    }
  }
  el_end(t.el);
  history_end(t.hist);
  return 0;
}

}  // namespace zvr::repl
