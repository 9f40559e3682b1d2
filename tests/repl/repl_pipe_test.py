#!/usr/bin/env python3
"""`ZVR-CLI repl` when standard input is no terminal: entries read from a
pipe run in order without banner, prompt or history, and the exit status
says whether every entry succeeded.

Usage: repl_pipe_test.py ZVR-CLI
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None
COLOUR = re.compile(r"\x1b\[[0-9;]*m")


def repl(stdin, cwd, colour=False, timeout=60):
    env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "XDG_STATE_HOME")}
    env["HOME"] = cwd
    if not colour:
        env["NO_COLOR"] = "1"
    if isinstance(stdin, str):
        stdin = stdin.encode()
    return subprocess.run([BINARY, "repl"], input=stdin, cwd=cwd, env=env, capture_output=True, timeout=timeout)


class PipeTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="zvr-repl-pipe-")
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def run_repl(self, text, **kw):
        return repl(text, self.dir, **kw)

    def test_entries_run_in_order_and_the_status_tells_failures(self):
        cases = [
            # (entries, stdout, status)
            ("let x: int = 5\nx * 2\nif x > 3 {\n\n  output \"big\";\n}\n.vars\n", "10\nbig\nx: int = 5\n", 0),
            ("output 1\noutput nothere\noutput 2\n", None, 1),
            ("output 1\n.exit\noutput 2\n", "1\n", 0),
            ("output nothere\n.exit\noutput 2\n", None, 1),
            ("nothere * 2\n", None, 1),
            ("hello there\n", "", 0),  # only a warning
            ("", "", 0),
            ("output 1", "1\n", 0),  # a last line without its line end
            ("output 1\r\n.vars\r\n", "1\n", 0),
        ]
        for entries, stdout, status in cases:
            with self.subTest(entries=entries):
                p = self.run_repl(entries)
                self.assertEqual(p.returncode, status, p.stderr)
                if stdout is not None:
                    self.assertEqual(p.stdout.decode(), stdout)
                self.assertNotIn(b"zvr>", p.stdout)
                self.assertNotIn(b"ZVR-CLI v0.8", p.stdout)

    def test_an_entry_open_at_the_end_fails(self):
        p = self.run_repl("output 1\nwhile true {\n  output 2\n")
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stdout, b"1\n")
        self.assertEqual(p.stderr, b"incomplete entry dropped: the input ended before it was complete\n")

    def test_errors_show_the_usual_box_and_the_session_goes_on(self):
        p = self.run_repl("let a: int = 1\nlet b: int = 2\noutput c\na + b\n")
        self.assertEqual(p.returncode, 1)
        out = p.stdout.decode()
        self.assertIn("╭─[Error: VariableNotFound]", out)
        self.assertTrue(out.endswith("╰────────────────────────────\n\n3\n"), out)
        self.assertIsNone(COLOUR.search(out))
        coloured = self.run_repl("output c\n", colour=True).stdout.decode()
        self.assertIn("\x1b[31mError: VariableNotFound\x1b[0m", coloured)

    def test_no_cache_files_no_history_and_no_key_wait(self):
        with open(os.path.join(self.dir, "bin.dat"), "wb") as f:
            f.write(b"\x7fELF\x00\x00\x00\x01")
        p = self.run_repl('let b: string = read("bin.dat")\noutput b\noutput "after"\n')
        self.assertEqual(p.returncode, 0, p.stderr)
        out = p.stdout.decode("utf-8", "replace")
        self.assertIn("WARNING", out)
        self.assertTrue(out.endswith("after\n"), out)  # the next entry was not eaten as the key
        self.assertEqual(sorted(os.listdir(self.dir)), ["bin.dat"])

    def test_save_writes_what_run_reproduces(self):
        with open(os.path.join(self.dir, "lib.zvr"), "w") as f:
            f.write("let base: int = 40\n")
        entries = (
            'let who: string = "you"\n'
            ".load lib.zvr\n"
            "base + 2\n"  # an expression: not saved
            "output nothere\n"  # failed: not saved
            "repeat i -> 2 {\n  output who, i;\n}\n"
            ".save out.zvr\n"
        )
        p = self.run_repl(entries)
        self.assertEqual(p.returncode, 1)  # the failed entry
        self.assertTrue(p.stdout.decode().startswith("42\n"))
        run = subprocess.run([BINARY, "run", "out.zvr"], cwd=self.dir, capture_output=True,
                             env=dict(os.environ, NO_COLOR="1"))
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertEqual(run.stdout, b"you0\nyou1\n")
        # .reset forgets the entries to save too.
        p = self.run_repl("let x: int = 1\n.reset\noutput 3\n.save two.zvr\n")
        with open(os.path.join(self.dir, "two.zvr")) as f:
            self.assertEqual(f.read(), "output 3\n")

    def test_bad_input_never_crashes_nor_hangs(self):
        cases = [
            (b"output \x00;\noutput 1\n", 1),
            (b'output "\xff\xfe"\noutput 1\n', 0),
            # Bytes 0xC0 to 0xFF are letters to the lexer, as in a script.
            (b"\xc3\nlet \xe9t\xe9: int = 1\noutput 1\n", 0),
            (b"x" * (10 << 20) + b"\noutput 1\n", 1),  # a 10 MB line
            (b"output 1\n" + b"y" * (10 << 20), 1),  # and without its line end
            (b"while true {\n" + b"output 1\n" * 20000, 1),  # a long block never closed
        ]
        for data, status in cases:
            with self.subTest(data=data[:40]):
                started = time.monotonic()
                p = self.run_repl(data, timeout=120)
                self.assertEqual(p.returncode, status, p.stderr[:400])
                self.assertLess(time.monotonic() - started, 60)
        p = self.run_repl(b"x" * (10 << 20) + b"\noutput 1\n")
        self.assertIn(b"too long", p.stderr)
        self.assertTrue(p.stdout.endswith(b"1\n"))

    def test_sigint_stops_the_running_entry(self):
        env = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
        env["NO_COLOR"] = "1"
        proc = subprocess.Popen([BINARY, "repl"], cwd=self.dir, env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        proc.stdin.write(b"let n: int = 0\nwhile true {\nn += 1\n}\n")
        proc.stdin.flush()
        time.sleep(0.5)
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(b"n > 0\n", timeout=10)
        self.assertEqual(proc.returncode, 1)  # the interrupted entry failed
        self.assertEqual(err, b"interrupted\n")
        self.assertEqual(out, b"true\n")


def main():
    global BINARY
    BINARY = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
