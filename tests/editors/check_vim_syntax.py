#!/usr/bin/env python3
"""Loads editors/vim in a headless Vim and checks the syntax items (and the
highlight groups they link to) at chosen places of tests/editors/vim/sample.zvr;
also that ftdetect picks the file type from the .zvr extension and from a
first line "#!... ZVR-CLI", and that loading gave no error message.

Usage: check_vim_syntax.py REPO_ROOT
"""
import os
import subprocess
import sys
import tempfile

# (line, text on that line, which occurrence, syntax item, linked group);
# "" is plain text outside every item.
EXPECT = [
    (1, "#!/usr/bin/env", 0, "zivranShebang", "PreProc"),
    (2, "A line", 0, "zivranLineComment", "Comment"),
    (3, "let", 0, "zivranDeclare", "Statement"),
    (3, "url", 0, "", ""),
    (3, "string", 0, "zivranType", "Type"),
    (3, "//example.org", 0, "zivranString", "Constant"),
    (3, "// note", 0, "zivranLineComment", "Comment"),
    (4, "A", 0, "zivranChar", "Constant"),
    (5, "6", 0, "zivranNumber", "Constant"),
    (5, " * ", 0, "zivranNumberText", "zivranNumberText"),
    (6, "true", 0, "zivranBoolean", "Constant"),
    (7, "write", 0, "zivranFunction", "Identifier"),
    (7, "644", 0, "zivranNumber", "Constant"),
    (8, "if", 0, "zivranConditional", "Statement"),
    (8, "&&", 0, "zivranExprOperator", "Statement"),
    (8, "{", 0, "zivranDelimiter", "Special"),
    (9, "output", 0, "zivranOutput", "Statement"),
    (10, "else", 0, "zivranConditional", "Statement"),
    (10, "if", 0, "zivranCondWord", "Statement"),
    (10, "!=", 0, "zivranExprOperator", "Statement"),
    (12, "or", 0, "zivranOrIf", "Statement"),
    (13, "stop", 0, "zivranFlow", "Statement"),
    (15, "repeat", 0, "zivranRepeat", "Statement"),
    (15, "->", 0, "zivranArrow", "Statement"),
    (16, "break", 0, "zivranFlow", "Statement"),
    (18, "[[[", 0, "zivranTextBlockMark", "Special"),
    (19, "// text", 0, "zivranTextLine", "Constant"),
    (20, "]]] an", 0, "zivranTextLine", "Constant"),
    (21, "/*", 0, "zivranTextLine", "Constant"),
    (22, "]]]", 0, "zivranTextBlockMark", "Special"),
    (22, "ignored", 0, "zivranIgnored", "Comment"),
    # "/* ... */" on one line: the rest of the line is code, and the
    # comment runs on to the line that reads "*/" alone.
    (23, "/*", 0, "zivranBlockComment", "Comment"),
    (23, "note", 0, "zivranOpeningRest", "zivranOpeningRest"),
    (23, "*/", 0, "zivranOperator", "Statement"),
    (24, "output", 0, "zivranCommentLine", "Comment"),
    (25, "*/ not", 0, "zivranCommentLine", "Comment"),
    (26, "*/", 0, "zivranBlockComment", "Comment"),
    (27, "output", 0, "zivranOutput", "Statement"),
    (28, ".", 0, "zivranIllegal", "Error"),
    (29, "x", 0, "", ""),
    (29, "1", 0, "zivranNumber", "Constant"),
]

PROBE = """
set nocompatible
let &rtp = {rtp} . ',' . &rtp
filetype on
syntax on
let out = []
execute 'edit ' . fnameescape({sample})
call add(out, 'filetype=' . &filetype)
for [l, c] in {places}
  let id = synID(l, c, 1)
  call add(out, synIDattr(id, 'name') . '/' . synIDattr(synIDtrans(id), 'name'))
endfor
execute 'edit ' . fnameescape({hashbang})
call add(out, 'filetype=' . &filetype)
call add(out, 'errmsg=' . v:errmsg)
call writefile(out, {result})
qall!
"""


def vim_string(s):
    return "'" + s.replace("'", "''") + "'"


def main():
    root = os.path.abspath(sys.argv[1])
    sample = os.path.join(root, "tests", "editors", "vim", "sample.zvr")
    with open(sample, encoding="utf-8") as f:
        lines = f.read().split("\n")
    places, want = [], []
    for line, text, nth, item, group in EXPECT:
        col = -1
        for _ in range(nth + 1):
            col = lines[line - 1].index(text, col + 1)
        places.append([line, col + 1])
        want.append(f"{item}/{group}")
    with tempfile.TemporaryDirectory() as tmp:
        hashbang = os.path.join(tmp, "hello")  # no extension: found by its first line
        with open(hashbang, "w") as f:
            f.write('#!/usr/bin/env -S ZVR-CLI run\noutput "hi";\n')
        result = os.path.join(tmp, "result")
        probe = os.path.join(tmp, "probe.vim")
        with open(probe, "w") as f:
            f.write(PROBE.format(rtp=vim_string(os.path.join(root, "editors", "vim")), sample=vim_string(sample),
                                 places=places, hashbang=vim_string(hashbang), result=vim_string(result)))
        try:
            subprocess.run(["vim", "-Nu", "NONE", "-i", "NONE", "-n", "-es", "-S", probe], stdin=subprocess.DEVNULL,
                           timeout=60, check=False)
        except FileNotFoundError:
            print("vim is not installed: run scripts/install-deps.sh (or make deps)")
            return 1
        if not os.path.exists(result):
            print("vim wrote no result")
            return 1
        with open(result, encoding="utf-8") as f:
            got = f.read().split("\n")
    problems = []
    if got[0] != "filetype=zivran":
        problems.append(f"sample.zvr: {got[0]}, expected filetype=zivran")
    for (line, text, nth, _, _), g, w in zip(EXPECT, got[1:], want):
        if g != w:
            problems.append(f"sample.zvr:{line}: at {text!r}: {g}, expected {w}")
    if got[-3] != "filetype=zivran":
        problems.append(f"a #! script without extension: {got[-3]}, expected filetype=zivran")
    if got[-2] != "errmsg=":
        problems.append(f"Vim reported an error: {got[-2]}")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} problem(s) in the Vim syntax")
        return 1
    print(f"Vim syntax: {len(EXPECT)} places and the file-type detection as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
