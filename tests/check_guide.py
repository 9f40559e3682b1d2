#!/usr/bin/env python3
"""Keeps the language guide and the README in step with the golden cases.

Usage: check_guide.py REPO_ROOT

Fenced blocks name the case they show in their info string:

  ```zvr case=NAME        the script tests/scripts/guide/NAME.zvr, byte for byte
  ```text case=NAME       its standard output NAME.out, colour sequences removed
  ```zvr example=NAME     the script examples/NAME.zvr
  ```text example=NAME    its output tests/examples/NAME.out
  ```LANG file=PATH       the file PATH of the source tree, byte for byte
  ```zvr formatted=NAME   the output of case NAME that prints a script (such as
                          `fmt`, by its NAME.args), colour sequences removed

Every zvr block must name a case, every guide case must appear in the guide,
and every guide case that prints something must show its output there. A
block always ends with a line end, so an output without a final line end is
compared as if it had one.
"""
import os
import re
import sys

COLOUR = re.compile(r"\x1b\[[0-9;]*m")
FENCE = re.compile(r"^```(.*)$")


def blocks(path):
    """Yields (line number, language, {key: value}, content) per fenced block."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        start = i + 1
        words = m.group(1).split()
        lang = words[0] if words else ""
        tags = dict(w.split("=", 1) for w in words[1:] if "=" in w)
        i += 1
        body = []
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        if i == len(lines):
            yield start, lang, tags, None  # unclosed
            return
        yield start, lang, tags, "\n".join(body) + "\n"
        i += 1


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", errors="replace")


def where(root, kind, name):
    """The script and the expected-output path of a case or an example."""
    if kind == "case":
        base = os.path.join(root, "tests", "scripts", "guide", name)
        return base + ".zvr", base + ".out"
    return os.path.join(root, "examples", name + ".zvr"), os.path.join(root, "tests", "examples", name + ".out")


def show_diff(got, want):
    import difflib
    return "".join(difflib.unified_diff(want.splitlines(True), got.splitlines(True), "expected", "document"))


def check(root, docs):
    problems = []
    shown_scripts, shown_outputs = set(), set()
    for doc in docs:
        rel = os.path.relpath(doc, root)
        for line, lang, tags, content in blocks(doc):
            if content is None:
                problems.append(f"{rel}:{line}: block is not closed")
                continue
            if "file" in tags:
                path = os.path.join(root, tags["file"])
                if not os.path.isfile(path):
                    problems.append(f"{rel}:{line}: no file {tags['file']}")
                elif content != read_text(path):
                    problems.append(f"{rel}:{line}: block differs from {tags['file']}\n"
                                    + show_diff(content, read_text(path)))
                continue
            keys = [k for k in ("case", "example", "formatted") if k in tags]
            if lang == "zvr" and not keys:
                problems.append(f"{rel}:{line}: zvr block names no case (add case=NAME or example=NAME)")
                continue
            if not keys:
                continue
            kind = keys[0]
            name = tags[kind]
            shows_output = lang != "zvr" or kind == "formatted"
            if kind == "formatted":
                kind = "case"
            script, out = where(root, kind, name)
            if not shows_output:
                if not os.path.exists(script):
                    problems.append(f"{rel}:{line}: no script {os.path.relpath(script, root)}")
                    continue
                want = read_text(script)
                shown_scripts.add((kind, name))
            else:
                if not os.path.exists(out):
                    problems.append(f"{rel}:{line}: no expected output {os.path.relpath(out, root)}")
                    continue
                want = COLOUR.sub("", read_text(out))
                if not want.endswith("\n"):
                    want += "\n"
                shown_outputs.add((kind, name))
            if content != want:
                problems.append(f"{rel}:{line}: {lang} block differs from {kind} {name}\n" + show_diff(content, want))
    guide_dir = os.path.join(root, "tests", "scripts", "guide")
    for f in sorted(os.listdir(guide_dir)) if os.path.isdir(guide_dir) else []:
        if not f.endswith(".zvr"):
            continue
        name = f[: -len(".zvr")]
        if ("case", name) not in shown_scripts:
            problems.append(f"guide case {name} is not shown in the guide")
        elif os.path.getsize(os.path.join(guide_dir, name + ".out")) and ("case", name) not in shown_outputs:
            problems.append(f"guide case {name} prints something, but the guide does not show its output")
    return problems


def main():
    root = os.path.abspath(sys.argv[1])
    docs = [os.path.join(root, "docs", "language.md"), os.path.join(root, "README.md")]
    problems = check(root, docs)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} problem(s): the documents and the golden cases differ")
        return 1
    print("guide and golden cases agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
