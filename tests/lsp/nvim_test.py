#!/usr/bin/env python3
"""Neovim's built-in LSP client against `ZVR-CLI lsp`: a script with an
error gets its diagnostic (line and message), one without gets none.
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
        result = os.path.join(tmp, "result.jsonl")
        env = dict(os.environ, ZVR_CLI=program, ZVR_FILES=bad + "\n" + good, ZVR_OUT=result,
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
        expected = [
            {"file": bad, "received": True,
             "diagnostics": [{"lnum": 2, "severity": 1, "message": "VariableNotFound: This variable was not found"}]},
            {"file": good, "received": True, "diagnostics": []},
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
