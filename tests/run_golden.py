#!/usr/bin/env python3
"""Runs one golden case: NAME.zvr in a fresh temporary directory.

Beside NAME.zvr:
  NAME.out     expected standard output, byte for byte (required)
  NAME.status  expected exit status (default 0)
  NAME.err     text that standard error must contain (without it, standard
               error must be empty unless the status is 2)
  NAME.stdin   bytes fed to standard input (default: none)
  NAME.args    the command line, one argument per line (default: run NAME.zvr)
  NAME.env     lines NAME=VALUE added to the environment of the run (NO_COLOR
               is taken out of the inherited environment unless set here)
  NAME.setup/  copied into the directory before the run
  NAME.files/  files expected after the run, compared byte for byte
  NAME.modes   lines "path octal-mode" checked after the run (the program
               runs with the file-creation mask 022)
  NAME.absent  lines naming paths that must not exist after the run

An optional third argument names the base path of these files when they do
not sit beside the script (the examples keep theirs under tests/examples/).
"""
import os
import shutil
import subprocess
import sys
import tempfile


def read(path, mode="rb"):
    with open(path, mode) as f:
        return f.read()


def show(data):
    return repr(data)[:4000]


def main():
    binary, script = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    base = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else script[: -len(".zvr")]
    name = os.path.basename(script)
    expected_out = read(base + ".out")
    status = int(read(base + ".status", "r").strip()) if os.path.exists(base + ".status") else 0
    failures = []
    with tempfile.TemporaryDirectory(prefix="zvr-golden-") as tmp:
        if os.path.isdir(base + ".setup"):
            shutil.copytree(base + ".setup", tmp, dirs_exist_ok=True, symlinks=True)
        shutil.copyfile(script, os.path.join(tmp, name))
        args = ["run", name]
        if os.path.exists(base + ".args"):
            args = read(base + ".args", "r").splitlines()
        stdin = read(base + ".stdin") if os.path.exists(base + ".stdin") else b""
        env = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
        if os.path.exists(base + ".env"):
            for line in read(base + ".env", "r").splitlines():
                if line.strip():
                    key, value = line.split("=", 1)
                    env[key] = value
        proc = subprocess.run([binary] + args, cwd=tmp, input=stdin, capture_output=True, timeout=120, env=env,
                              umask=0o022)
        if proc.returncode != status:
            failures.append(f"exit status {proc.returncode}, expected {status}")
        if proc.stdout != expected_out:
            failures.append(f"stdout differs\n  got:      {show(proc.stdout)}\n  expected: {show(expected_out)}")
        if os.path.exists(base + ".err"):
            want = read(base + ".err").strip()
            if want not in proc.stderr:
                failures.append(f"stderr lacks {show(want)}\n  got: {show(proc.stderr)}")
        elif proc.stderr and status != 2:
            failures.append(f"unexpected stderr: {show(proc.stderr)}")
        files = base + ".files"
        if os.path.isdir(files):
            for root, _, fnames in os.walk(files):
                for f in fnames:
                    exp_path = os.path.join(root, f)
                    rel = os.path.relpath(exp_path, files)
                    got_path = os.path.join(tmp, rel)
                    if not os.path.exists(got_path):
                        failures.append(f"missing file {rel}")
                    elif read(got_path) != read(exp_path):
                        failures.append(f"file {rel} differs\n  got:      {show(read(got_path))}\n"
                                        f"  expected: {show(read(exp_path))}")
        if os.path.exists(base + ".modes"):
            for line in read(base + ".modes", "r").splitlines():
                if not line.strip():
                    continue
                rel, mode = line.split()
                got_path = os.path.join(tmp, rel)
                if not os.path.exists(got_path):
                    failures.append(f"missing file {rel}")
                    continue
                got = os.stat(got_path).st_mode & 0o7777
                if got != int(mode, 8):
                    failures.append(f"mode of {rel} is {oct(got)}, expected {mode}")
        if os.path.exists(base + ".absent"):
            for rel in read(base + ".absent", "r").split():
                if os.path.lexists(os.path.join(tmp, rel)):
                    failures.append(f"{rel} exists")
        # Leave the tree removable whatever modes the script set.
        for root, dirs, _ in os.walk(tmp):
            for d in dirs:
                try:
                    os.chmod(os.path.join(root, d), 0o755)
                except OSError:
                    pass
    if failures:
        print(f"FAIL {name}:\n" + "\n".join(failures))
        return 1
    print(f"ok {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
