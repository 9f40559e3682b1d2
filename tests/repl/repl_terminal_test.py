#!/usr/bin/env python3
"""Drives `ZVR-CLI repl` as a user does, through a real pseudo-terminal
(pexpect): prompts, continuation, Ctrl-C at the prompt and while an entry
runs, Ctrl-D, Tab completion, the history file, NO_COLOR and bad input.

Usage: repl_terminal_test.py ZVR-CLI
Exits 77 (skipped) when pexpect is missing.
"""
import os
import re
import stat
import sys
import tempfile
import time
import unittest

try:
    import pexpect
except ImportError:  # pragma: no cover
    print("python3-pexpect is not installed: skipped")
    sys.exit(77)

BINARY = None
PROMPT = "zvr> "
MORE = r"\.\.\.> "
COLOUR = re.compile(r"\x1b\[[0-9;]*m")


class Repl:
    """One session in a fresh home directory."""

    def __init__(self, home, colour=False, extra_env=None):
        env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "XDG_STATE_HOME", "EDITRC")}
        env.update(HOME=home, TERM="xterm", LANG="C.UTF-8")
        if not colour:
            env["NO_COLOR"] = "1"
        env.update(extra_env or {})
        self.p = pexpect.spawn(BINARY, ["repl"], cwd=home, env=env, encoding="utf-8", codec_errors="replace",
                               timeout=10, dimensions=(24, 200))
        self.p.expect(r"zvr>(\x1b\[0m)? ")

    def line(self, text, prompt=PROMPT):
        self.p.send(text + "\r")
        if prompt == PROMPT:
            self.p.expect_exact(PROMPT)
        else:
            self.p.expect(prompt)
        return self.p.before

    def end(self):
        self.p.expect(pexpect.EOF)
        self.p.close()
        return self.p.exitstatus


def drain(p):
    """Reads what the program wrote so far, without waiting."""
    try:
        while True:
            p.read_nonblocking(1 << 16, timeout=0)
    except (pexpect.TIMEOUT, pexpect.EOF):
        pass


class TerminalTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="zvr-repl-tty-")
        self.home = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def history(self):
        return os.path.join(self.home, ".local", "state", "zivran", "history")

    def test_banner_prompts_and_continuation(self):
        r = Repl(self.home)
        self.assertIn("ZVR-CLI v0.8 (Ember)", r.p.before)
        self.assertIn(".help", r.p.before)
        r.line("let x: int = 5")
        r.line("if x > 1 {", MORE)
        r.line("", MORE)  # an empty line does not end an open block
        r.line('  output "big";', MORE)
        out = r.line("}")
        self.assertIn("big\r\n", out)
        r.line("let t: string = [[[", MORE)
        r.line("two", MORE)
        r.line("]]]")
        out = r.line("x * 2")
        self.assertIn("10\r\n", out)
        out = r.line(".vars")
        self.assertIn("x: int = 5\r\nt: string = two\r\n", out)
        out = r.line("output nothere")
        self.assertIn("VariableNotFound", out)
        r.p.send(".exit\r")
        self.assertEqual(r.end(), 0)

    def test_ctrl_c_at_the_prompt_drops_the_line_and_never_ends_the_session(self):
        r = Repl(self.home)
        r.p.send("output 42")
        r.p.sendcontrol("c")
        r.p.expect_exact(PROMPT)
        # An open entry is dropped whole.
        r.line("if true {", MORE)
        r.p.send("output 1")
        r.p.sendcontrol("c")
        r.p.expect_exact(PROMPT)
        # Twice in a row at an empty prompt: still there.
        r.p.sendcontrol("c")
        r.p.expect_exact(PROMPT)
        r.p.sendcontrol("c")
        r.p.expect_exact(PROMPT)
        out = r.line("output 7")
        self.assertIn("7\r\n", out)
        self.assertNotIn("42", out)
        self.assertNotIn("1\r\n", out)
        r.p.sendcontrol("d")
        self.assertEqual(r.end(), 0)

    def test_ctrl_c_stops_a_running_entry_and_keeps_its_values(self):
        r = Repl(self.home)
        r.line("let n: int = 0")
        r.line("while true {", MORE)
        r.line("n += 1", MORE)
        r.p.send("}\r")
        time.sleep(0.5)
        started = time.monotonic()
        r.p.sendcontrol("c")
        r.p.expect_exact("interrupted", timeout=5)
        r.p.expect_exact(PROMPT, timeout=5)
        self.assertLess(time.monotonic() - started, 1.0)
        # The values are as they were when it stopped: n counted on.
        out = r.line("n > 0")
        self.assertIn("true\r\n", out)
        r.p.send("while true { }\r")
        time.sleep(0.3)
        r.p.sendcontrol("c")
        r.p.expect_exact(PROMPT, timeout=5)
        out = r.line("output 5")
        self.assertIn("5\r\n", out)
        r.p.sendcontrol("d")
        self.assertEqual(r.end(), 0)

    def test_ctrl_d_leaves_and_drops_an_open_entry(self):
        r = Repl(self.home)
        r.line("while true {", MORE)
        r.line("output 1", MORE)
        r.p.sendcontrol("d")
        r.p.expect_exact("incomplete entry dropped")
        self.assertEqual(r.end(), 0)

    def test_tab_completes_words_and_variable_names(self):
        r = Repl(self.home)
        r.line("let total_count: int = 3")
        r.p.send("ou\t")  # output
        r.p.send("tot\t")  # total_count
        out = r.line("")
        self.assertIn("3\r\n", out)
        r.p.send("let s: str\t= \"a\"\r")  # string
        r.p.expect_exact(PROMPT)
        out = r.line("output s")
        self.assertIn("a\r\n", out)
        # Several candidates are listed.
        r.p.send("re\t")
        r.p.expect("read +remove +repeat")
        r.p.sendcontrol("c")
        r.p.expect_exact(PROMPT)
        r.p.sendcontrol("d")
        self.assertEqual(r.end(), 0)

    def test_history_is_kept_across_sessions(self):
        r = Repl(self.home)
        r.line("let h: int = 1")
        r.line("if h > 0 {", MORE)
        r.line("output h", MORE)
        r.line("}")
        r.p.sendcontrol("d")
        self.assertEqual(r.end(), 0)
        path = self.history()
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        # The next session recalls the multi-line entry as one item.
        r = Repl(self.home)
        r.line("let h: int = 2")
        r.p.send("\x1b[A")  # up: the last entry
        r.p.send("\x1b[A")  # up again: the block, whole
        r.p.send("\r")
        r.p.expect_exact("2\r\n")
        r.p.expect_exact(PROMPT)
        r.p.sendcontrol("d")
        self.assertEqual(r.end(), 0)

    def test_history_follows_xdg_state_home_and_keeps_at_most_1000(self):
        state = os.path.join(self.home, "state")
        r = Repl(self.home, extra_env={"XDG_STATE_HOME": state})
        for i in range(1005):
            r.p.send(f"{i}\r")
        r.p.expect_exact("1004\r\n", timeout=60)
        r.p.expect_exact(PROMPT)
        r.p.sendcontrol("d")
        self.assertEqual(r.end(), 0)
        with open(os.path.join(state, "zivran", "history"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        entries = [line for line in lines if not line.startswith("_HiStOrY_")]
        self.assertEqual(len(entries), 1000)
        self.assertEqual(entries[-1], "1004")
        self.assertFalse(os.path.exists(self.history()))

    def test_colour_and_no_color(self):
        r = Repl(self.home, colour=True)
        r.p.send("output nothere\r")
        r.p.expect_exact("\x1b[31mError: VariableNotFound")
        r.p.expect_exact("\x1b[1;92mzvr>\x1b[0m ")  # the prompt in green
        r.p.sendcontrol("d")
        r.end()
        r = Repl(self.home, colour=False)
        out = r.line("output nothere")
        r.p.sendcontrol("d")
        r.end()
        self.assertIn("Error: VariableNotFound", out)
        # No colour in the box nor in the prompt (the editor's cursor moves
        # are no colours).
        self.assertIsNone(COLOUR.search(out + r.p.before), repr(out))

    def test_bad_input_never_crashes_nor_hangs(self):
        r = Repl(self.home)
        # Invalid UTF-8 and a NUL key are dropped by the editor; the line still runs.
        os.write(r.p.child_fd, b"let v: int = 3\x00\xff\xfe\r")
        r.p.expect_exact(PROMPT)
        out = r.line("v + 1")
        self.assertIn("4\r\n", out)
        # A 10 MB paste: the line stops at the lexer's limit and fails as a
        # script's too long line does.
        started = time.monotonic()
        chunk = b"x" * 4096
        for _ in range(10 * 256):
            os.write(r.p.child_fd, chunk)
            drain(r.p)  # the echo must be read, or both sides wait on a full terminal
        os.write(r.p.child_fd, b"\r")
        r.p.expect_exact("too long", timeout=60)
        r.p.expect_exact(PROMPT, timeout=60)
        self.assertLess(time.monotonic() - started, 60)
        out = r.line("1 + 2")
        self.assertIn("3\r\n", out)
        r.p.sendcontrol("d")
        self.assertEqual(r.end(), 0)


def main():
    global BINARY
    BINARY = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
