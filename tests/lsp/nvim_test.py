#!/usr/bin/env python3
"""Neovim's built-in LSP client against `ZVR-CLI lsp`: a script with an
error gets its diagnostic (its range and message), one without gets none;
then definition, references, rename and formatting through Neovim's own
client, whose edits go back to the server as incremental changes.
Skipped (status 77) when nvim is not installed.

Usage: nvim_test.py PATH/TO/ZVR-CLI
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Names to follow and rename, in a layout the formatter changes, with an
# error on its last line.
NAMES = ("let count: int = 1;\n"
         "output count;\n"
         "let count:int=2\n"
         "if count>1{\n"
         'output count,"count"\n'
         "}\n"
         "output ghost;\n")


def main():
    program = os.path.abspath(sys.argv[1])
    nvim = shutil.which("nvim")
    if not nvim:
        print("nvim is not installed; skipped")
        return 77
    with tempfile.TemporaryDirectory() as tmp:
        good = os.path.join(tmp, "good.zvr")
        bad = os.path.join(tmp, "bad.zvr")
        with open(good, "w") as f:
            f.write("let x: int = 5;\noutput x;\n")
        with open(bad, "w") as f:
            f.write("let x: int = 5;\noutput x;\noutput missing;\n")
        names = os.path.join(tmp, "names.zvr")
        with open(names, "w") as f:
            f.write(NAMES)
        result = os.path.join(tmp, "result.jsonl")
        env = dict(os.environ, ZVR_CLI=program, ZVR_FILES=bad + "\n" + good, ZVR_NAMES=names, ZVR_OUT=result,
                   XDG_CONFIG_HOME=tmp, XDG_DATA_HOME=tmp, XDG_STATE_HOME=tmp, XDG_CACHE_HOME=tmp)
        try:
            subprocess.run([nvim, "--headless", "--clean", "-n", "-i", "NONE", "-u", "NONE",
                            "-c", "luafile " + os.path.join(HERE, "nvim_client.lua")],
                           env=env, cwd=tmp, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, timeout=60, check=False)
        except subprocess.TimeoutExpired:
            print("FAIL: nvim did not finish within 60 s")
            return 1
        with open(result) as f:
            rows = [json.loads(line) for line in f]
        not_found = "VariableNotFound: This variable was not found"
        expected = [
            {"file": bad, "received": True,
             "diagnostics": [{"lnum": 2, "col": 7, "end_col": 14, "severity": 1, "message": not_found}]},
            {"file": good, "received": True, "diagnostics": []},
            {"step": "diagnostics",
             "diagnostics": [{"lnum": 6, "col": 7, "end_col": 12, "severity": 1, "message": not_found}]},
            # count in the if's condition: declared again on line 3.
            {"step": "definition", "at": [2, 4]},
            {"step": "references", "at": [[0, 4], [1, 7], [2, 4], [3, 3], [4, 7], [4, 14]]},
            {"step": "rename", "synced": True, "lines": [
                "let total: int = 1;", "output total;", "let total:int=2", "if total>1{", 'output total,"total"',
                "}", "output ghost;"]},
            {"step": "formatting", "synced": True, "lines": [
                "let total: int = 1;", "output total;", "let total: int = 2;", "if total > 1 {",
                '    output total, "total";', "}", "output ghost;"]},
            {"step": "definition after the edits", "at": [2, 4]},
            {"step": "diagnostics after the edits",
             "diagnostics": [{"lnum": 6, "col": 7, "end_col": 12, "severity": 1, "message": not_found}]},
        ]
        if rows != expected:
            print("FAIL\n got:      %s\n expected: %s" % (rows, expected))
            return 1
        if os.path.exists(os.path.join(tmp, ".zivran")):
            print("FAIL: the server wrote cache files")
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
