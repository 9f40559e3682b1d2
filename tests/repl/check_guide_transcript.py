#!/usr/bin/env python3
"""The guide's transcript of `ZVR-CLI repl` is what the program prints.

Usage: check_guide_transcript.py ZVR-CLI REPO_ROOT

The block tagged `transcript=repl` in docs/language.md: its first line is
the command, its second the banner; a line after a "zvr> " or "...> " prompt
is typed, every other line is printed. The typed lines are fed to the
program from a pipe (no banner, no prompts), in a scratch directory, and
its standard output must be exactly the printed lines. The banner is
checked against a session in a pseudo-terminal when pexpect is there.
"""
import os
import re
import subprocess
import sys
import tempfile

PROMPT = re.compile(r"^(zvr|\.\.\.)> ?(.*)$")


def transcript(root):
    with open(os.path.join(root, "docs", "language.md"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = lines.index("```text transcript=repl") + 1
    end = lines.index("```", start)
    return lines[start:end]


def main():
    binary, root = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    block = transcript(root)
    command, banner, rest = block[0], block[1], block[2:]
    failures = []
    if command != "$ ZVR-CLI repl":
        failures.append(f"the transcript starts with {command!r}")
    typed, printed = [], []
    for line in rest:
        m = PROMPT.match(line)
        if m:
            typed.append(m.group(2))
        else:
            printed.append(line)
    env = dict(os.environ, NO_COLOR="1")
    with tempfile.TemporaryDirectory(prefix="zvr-guide-repl-") as tmp:
        env["HOME"] = tmp
        p = subprocess.run([binary, "repl"], input=("\n".join(typed) + "\n").encode(), cwd=tmp, env=env,
                           capture_output=True, timeout=60)
    want = "".join(line + "\n" for line in printed)
    got = p.stdout.decode("utf-8", "replace")
    if got != want:
        failures.append(f"printed:\n{got}\nthe guide shows:\n{want}")
    try:
        import pexpect
        with tempfile.TemporaryDirectory(prefix="zvr-guide-repl-") as tmp:
            s = pexpect.spawn(binary, ["repl"], cwd=tmp, env=env, encoding="utf-8", timeout=10)
            s.expect_exact("zvr> ")
            if s.before.strip() != banner:
                failures.append(f"banner {s.before.strip()!r}, the guide shows {banner!r}")
            s.sendeof()
            s.expect(pexpect.EOF)
    except ImportError:
        print("pexpect not installed: the banner is not checked")
    for f in failures:
        print("FAIL:", f)
    if failures:
        return 1
    print("the guide's repl transcript matches")
    return 0


if __name__ == "__main__":
    sys.exit(main())
