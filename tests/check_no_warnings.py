#!/usr/bin/env python3
"""Every example and golden script runs without a warning, except the cases
meant to warn (their NAME.err holds "warning:").

Usage: check_no_warnings.py ZVR-CLI REPO_ROOT
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    binary, root = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    cases = [(s, os.path.join(root, "tests", "examples", os.path.basename(s)[:-4]))
             for s in sorted(glob.glob(os.path.join(root, "examples", "*.zvr")))]
    cases += [(s, s[:-4]) for s in sorted(glob.glob(os.path.join(root, "tests", "scripts", "*", "*.zvr")))]
    failures, checked = [], 0
    for script, base in cases:
        err_file = base + ".err"
        if os.path.exists(err_file) and b"warning:" in open(err_file, "rb").read():
            continue
        with tempfile.TemporaryDirectory(prefix="zvr-warn-") as tmp:
            if os.path.isdir(base + ".setup"):
                shutil.copytree(base + ".setup", tmp, dirs_exist_ok=True, symlinks=True)
            name = os.path.basename(script)
            if not os.path.isdir(os.path.join(tmp, name)):
                shutil.copyfile(script, os.path.join(tmp, name))
            stdin = open(base + ".stdin", "rb").read() if os.path.exists(base + ".stdin") else b""
            proc = subprocess.run([binary, "run", name], cwd=tmp, input=stdin, capture_output=True, timeout=120)
        checked += 1
        warnings = [l for l in proc.stderr.decode("utf-8", "replace").splitlines() if l.startswith("warning:")]
        if warnings:
            failures.append(f"{os.path.relpath(script, root)}: " + "; ".join(warnings))
    if checked == 0:
        failures.append("no script was run")
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
