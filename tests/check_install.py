#!/usr/bin/env python3
"""Installs the build into a scratch prefix and checks what a user gets.

Usage: check_install.py CMAKE BUILD_DIR

The installed program must run, the bash, zsh and fish completion files must
sit where those shells look for them and be the program's own scripts, the
manual page must be installed, render cleanly and list every command the
program's help lists, and the language guide must be installed beside it. Checks that need a tool this machine lacks (a shell,
groff) are skipped with a note.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

COMPLETIONS = {
    "bash": "share/bash-completion/completions/ZVR-CLI",
    "zsh": "share/zsh/site-functions/_ZVR-CLI",
    "fish": "share/fish/vendor_completions.d/ZVR-CLI.fish",
}
MAN_PAGE = "share/man/man1/ZVR-CLI.1"
GUIDE = "share/doc/ZVR-CLI/language.md"


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=60, **kw)


def help_commands(binary):
    """(name, short text) of every command in the program's usage text."""
    usage = run([binary, "--help"]).stdout
    section = usage.split("Available Commands:\n", 1)[1].split("\n\n", 1)[0]
    return [tuple(re.split(r"\s{2,}", line.strip(), maxsplit=1)) for line in section.splitlines() if line.strip()]


def main():
    cmake, build = sys.argv[1], os.path.abspath(sys.argv[2])
    failures, notes = [], []
    with tempfile.TemporaryDirectory(prefix="zvr-install-") as prefix:
        proc = run([cmake, "--install", build, "--prefix", prefix])
        if proc.returncode != 0:
            print("cmake --install failed:\n" + proc.stdout + proc.stderr)
            return 1

        binary = os.path.join(prefix, "bin", "ZVR-CLI")
        if not os.access(binary, os.X_OK):
            print(f"no executable {binary}")
            return 1
        proc = run([binary, "version"], cwd=prefix)
        if proc.returncode != 0 or "Version: v0.8" not in proc.stdout:
            failures.append(f"installed `ZVR-CLI version` failed: status {proc.returncode}, output {proc.stdout!r}")

        for shell, rel in COMPLETIONS.items():
            path = os.path.join(prefix, rel)
            if not os.path.isfile(path):
                failures.append(f"missing {rel}")
                continue
            with open(path) as f:
                installed = f.read()
            if installed != run([binary, "completion", shell]).stdout:
                failures.append(f"{rel} is not what `ZVR-CLI completion {shell}` prints")
            if not shutil.which(shell):
                notes.append(f"{shell} not installed: its completion file is not loaded")
            elif shell == "bash":
                proc = run(["bash", "-c", f'source "{path}" && complete -p ZVR-CLI'])
                if proc.returncode != 0 or "ZVR-CLI" not in proc.stdout:
                    failures.append(f"bash cannot load {rel}: {proc.stderr}")
            else:
                proc = run([shell, "-n", path])
                if proc.returncode != 0:
                    failures.append(f"{shell} rejects the syntax of {rel}: {proc.stderr}")

        if not os.path.isfile(os.path.join(prefix, GUIDE)):
            failures.append(f"missing {GUIDE}")

        page = os.path.join(prefix, MAN_PAGE)
        if not os.path.isfile(page):
            failures.append(f"missing {MAN_PAGE}")
        else:
            with open(page) as f:
                source = f.read()
            for name, short in help_commands(binary):
                if f"\n.B {name}" not in source and f"\n.BI {name}" not in source:
                    failures.append(f"the man page has no entry for the command {name}")
                if short.rstrip(".") not in source:
                    failures.append(f"the man page lacks the help text of {name}: {short!r}")
            if shutil.which("groff"):
                proc = run(["groff", "-man", "-Tutf8", "-ww", "-z", page])
                if proc.returncode != 0 or proc.stderr:
                    failures.append(f"groff warns about the man page: {proc.stderr}")
                # Drop the overstrike (bold, underline) and colour that grotty adds.
                text = re.sub(r"\x1b\[[0-9;]*m", "", re.sub(r".\x08", "", run(["groff", "-man", "-Tutf8", page]).stdout))
                if "ZVR-CLI" not in text or "EXIT STATUS" not in text:
                    failures.append("the rendered man page lacks its name or its EXIT STATUS section")
            else:
                notes.append("groff not installed: the man page is not rendered")

    for n in notes:
        print("note:", n)
    for f in failures:
        print("FAIL:", f)
    if failures:
        return 1
    print("install ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
