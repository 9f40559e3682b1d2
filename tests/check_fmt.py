#!/usr/bin/env python3
"""Scripted checks of `fmt`:

- the scripts in tests/scripts/fmt/ get the layouts written beside them;
- every golden script and example that fmt formats runs, formatted, with
  the same output, exit status and files as the original, and formatting
  it again changes nothing; every one it refuses gets exactly the report
  and status of `check`;
- -w rewrites through a new file renamed over the old one (a hard link to
  the old file keeps the old text), keeps the mode, follows a symbolic
  link to its target, leaves an unchanged file untouched (same inode and
  time) and leaves no temporary file behind; a refused file is not written;
- --check names the files that would change, with exit status 1 if any
  would and 0 if none; standard input with "-";
- misuse: two files without -w or --check, -w with "-", -w with --check.

Usage: check_fmt.py PATH/TO/ZVR-CLI SOURCE_DIR"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def run(zvr, cwd, args, stdin=b""):
    env = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
    return subprocess.run([zvr] + args, cwd=cwd, input=stdin, capture_output=True, timeout=120, env=env,
                          umask=0o022)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data, mode=None):
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def tree(d):
    """The files a run left, but for the cache directory, by their bytes."""
    out = {}
    for root, dirs, files in os.walk(d):
        dirs[:] = [x for x in dirs if x != ".zivran"]
        for f in files:
            p = os.path.join(root, f)
            out[os.path.relpath(p, d)] = read(p) if not os.path.islink(p) else b"-> " + os.readlink(p).encode()
    return out


# An error box names the line; formatting moves lines, so only the number
# may differ.
LINE = re.compile(rb"(Line:(?:\x1b\[0m)?) \d+")


def cases(src):
    base = os.path.join(src, "tests", "scripts")
    for root, _, files in os.walk(base):
        for f in sorted(files):
            if f.endswith(".zvr"):
                stem = os.path.join(root, f[:-4])
                if not os.path.exists(stem + ".args"):  # run NAME.zvr
                    yield os.path.join(root, f), stem
    ex = os.path.join(src, "examples")
    for f in sorted(os.listdir(ex)):
        if f.endswith(".zvr"):
            yield os.path.join(ex, f), os.path.join(src, "tests", "examples", f[:-4])


def run_case(zvr, script, stem, text):
    """Runs `text` as the script of a golden case in a fresh directory."""
    name = os.path.basename(script)
    with tempfile.TemporaryDirectory(prefix="zvr-fmt-") as d:
        if os.path.isdir(stem + ".setup"):
            shutil.copytree(stem + ".setup", d, dirs_exist_ok=True, symlinks=True)
        write(os.path.join(d, name), text)
        stdin = read(stem + ".stdin") if os.path.exists(stem + ".stdin") else b""
        r = run(zvr, d, ["run", name], stdin)
        files = tree(d)
        files.pop(name, None)
        for root, dirs, _ in os.walk(d):
            for x in dirs:
                try:
                    os.chmod(os.path.join(root, x), 0o755)
                except OSError:
                    pass
        return r, files


def golden(zvr, src):
    formatted = refused = 0
    for script, stem in cases(src):
        name = os.path.relpath(script, src)
        original = read(script)
        with tempfile.TemporaryDirectory(prefix="zvr-fmt-") as d:
            write(os.path.join(d, "s.zvr"), original)
            f = run(zvr, d, ["fmt", "s.zvr"])
            if f.returncode != 0:
                refused += 1
                check(os.listdir(d) == ["s.zvr"], f"{name}: a refused fmt left files: {os.listdir(d)}")
                c = run(zvr, d, ["check", "s.zvr"])
                check((f.returncode, f.stdout) == (c.returncode, c.stdout),
                      f"{name}: fmt refused it with {f.returncode} {f.stdout[:300]!r}, check gives "
                      f"{c.returncode} {c.stdout[:300]!r}")
                check(read(os.path.join(d, "s.zvr")) == original, f"{name}: fmt changed a refused script")
                continue
            formatted += 1
            write(os.path.join(d, "f.zvr"), f.stdout)
            again = run(zvr, d, ["fmt", "f.zvr"])
            check(again.returncode == 0 and again.stdout == f.stdout, f"{name}: formatting twice changes it")
        a, fa = run_case(zvr, script, stem, original)
        b, fb = run_case(zvr, script, stem, f.stdout)
        same_out = LINE.sub(rb"\1 N", a.stdout) == LINE.sub(rb"\1 N", b.stdout)
        check(a.returncode == b.returncode and same_out,
              f"{name}: formatted it runs differently:\n  original  {a.returncode} {a.stdout[:400]!r}\n"
              f"  formatted {b.returncode} {b.stdout[:400]!r}")
        check(fa == fb, f"{name}: formatted it leaves other files: {sorted(fa)} vs {sorted(fb)}")
    check(formatted > 100 and refused > 20, f"only {formatted} formatted and {refused} refused")
    return formatted, refused


def expected_layouts(zvr, src):
    """tests/scripts/fmt/NAME.fmt: the layout of NAME.zvr, written out by hand."""
    base = os.path.join(src, "tests", "scripts", "fmt")
    count = 0
    for f in sorted(os.listdir(base)):
        if not f.endswith(".fmt"):
            continue
        count += 1
        r = run(zvr, base, ["fmt", f[:-4] + ".zvr"])
        want = read(os.path.join(base, f))
        check(r.returncode == 0 and r.stdout == want, f"fmt {f[:-4]}.zvr: {r.returncode}\n  got:      {r.stdout!r}\n"
                                                      f"  expected: {want!r}")
    check(count > 0, "no expected layouts in tests/scripts/fmt")


MESSY = b"let   x:int=5\nif x>1 { output x; }\n"
NEAT = b"let x: int = 5;\nif x > 1 {\n    output x;\n}\n"


def rewrite(zvr):
    with tempfile.TemporaryDirectory(prefix="zvr-fmt-w-") as d:
        p = lambda n: os.path.join(d, n)
        write(p("messy.zvr"), MESSY, 0o640)
        os.link(p("messy.zvr"), p("other_name.zvr"))
        write(p("tool.zvr"), b"#!/usr/bin/env -S ZVR-CLI run\noutput   1\n", 0o755)
        write(p("target.zvr"), MESSY, 0o600)
        os.symlink("target.zvr", p("link.zvr"))
        write(p("neat.zvr"), NEAT)
        write(p("bom.zvr"), b"\xef\xbb\xbf" + NEAT)
        os.utime(p("neat.zvr"), ns=(1_000_000_000, 1_000_000_000))
        before = {n: os.stat(p(n)) for n in ("messy.zvr", "neat.zvr", "target.zvr")}
        r = run(zvr, d, ["fmt", "--check", "neat.zvr", "bom.zvr"])
        check(r.returncode == 1 and r.stdout == b"bom.zvr\n", f"fmt --check of a byte-order mark: {r.stdout!r}")
        r = run(zvr, d, ["fmt", "-w", "messy.zvr", "tool.zvr", "link.zvr", "neat.zvr", "bom.zvr"])
        check(r.returncode == 0 and r.stdout == b"" and r.stderr == b"",
              f"fmt -w: {r.returncode} {r.stdout!r} {r.stderr!r}")
        check(read(p("messy.zvr")) == NEAT, f"fmt -w wrote {read(p('messy.zvr'))!r}")
        st = os.stat(p("messy.zvr"))
        check(st.st_ino != before["messy.zvr"].st_ino, "fmt -w wrote into the old file instead of renaming over it")
        check(read(p("other_name.zvr")) == MESSY, "fmt -w changed a hard link to the old file")
        check(st.st_mode & 0o7777 == 0o640, f"fmt -w made the mode {oct(st.st_mode & 0o7777)}, not 0o640")
        check(os.stat(p("tool.zvr")).st_mode & 0o7777 == 0o755, "fmt -w lost the executable bits")
        check(read(p("tool.zvr")) == b"#!/usr/bin/env -S ZVR-CLI run\noutput 1;\n", f"tool.zvr: {read(p('tool.zvr'))!r}")
        check(os.path.islink(p("link.zvr")) and os.readlink(p("link.zvr")) == "target.zvr",
              "fmt -w replaced the symbolic link instead of its target")
        check(read(p("target.zvr")) == NEAT, "fmt -w did not format the link's target")
        check(read(p("bom.zvr")) == NEAT, "fmt -w kept the byte-order mark")
        check(os.stat(p("target.zvr")).st_mode & 0o7777 == 0o600, "fmt -w changed the link target's mode")
        n = os.stat(p("neat.zvr"))
        check((n.st_ino, n.st_mtime_ns) == (before["neat.zvr"].st_ino, before["neat.zvr"].st_mtime_ns),
              "fmt -w touched a file that was already formatted")
        check(sorted(os.listdir(d)) == ["bom.zvr", "link.zvr", "messy.zvr", "neat.zvr", "other_name.zvr", "target.zvr",
                                        "tool.zvr"],
              f"fmt -w left files behind: {sorted(os.listdir(d))}")

        # A refused file: check's report and status, the file as it was; the
        # others are still formatted.
        write(p("bad.zvr"), b"output \"open\noutput 1\n")
        write(p("messy2.zvr"), MESSY)
        r = run(zvr, d, ["fmt", "-w", "bad.zvr", "messy2.zvr"])
        c = run(zvr, d, ["check", "bad.zvr"])
        check(r.returncode == 2 and c.returncode == 2 and c.stderr.strip() in r.stderr and b"bad.zvr" in r.stderr,
              f"fmt -w of an unclosed string: {r.returncode} {r.stderr!r}, check: {c.stderr!r}")
        check(read(p("bad.zvr")) == b"output \"open\noutput 1\n", "fmt -w wrote a refused file")
        check(read(p("messy2.zvr")) == NEAT, "fmt -w stopped at a refused file")


def check_flag(zvr):
    with tempfile.TemporaryDirectory(prefix="zvr-fmt-check-") as d:
        write(os.path.join(d, "a.zvr"), MESSY)
        write(os.path.join(d, "b.zvr"), NEAT)
        write(os.path.join(d, "c.zvr"), b"output 1\n")
        r = run(zvr, d, ["fmt", "--check", "a.zvr", "b.zvr", "c.zvr"])
        check(r.returncode == 1 and r.stdout == b"a.zvr\nc.zvr\n", f"fmt --check: {r.returncode} {r.stdout!r}")
        check(read(os.path.join(d, "a.zvr")) == MESSY, "fmt --check wrote a file")
        r = run(zvr, d, ["fmt", "--check", "b.zvr"])
        check(r.returncode == 0 and r.stdout == b"", f"fmt --check of a formatted file: {r.returncode} {r.stdout!r}")
        r = run(zvr, d, ["fmt", "--check", "-"], MESSY)
        check(r.returncode == 1 and r.stdout == b"<standard input>\n", f"fmt --check -: {r.returncode} {r.stdout!r}")
        r = run(zvr, d, ["fmt", "-"], MESSY)
        check(r.returncode == 0 and r.stdout == NEAT, f"fmt -: {r.returncode} {r.stdout!r}")
        for args, what in ((["fmt", "a.zvr", "b.zvr"], b"accepts 1 arg(s)"), (["fmt"], b"requires at least 1"),
                           (["fmt", "-w", "-"], b"-w cannot rewrite standard input"),
                           (["fmt", "-w", "--check", "a.zvr"], b"cannot be used together"),
                           (["fmt", "-x", "a.zvr"], b"unknown shorthand flag")):
            r = run(zvr, d, args)
            check(r.returncode == 1 and what in r.stdout and r.stderr.startswith(b"Error: "),
                  f"{' '.join(args)}: {r.returncode} {r.stdout!r} {r.stderr!r}")
        check(read(os.path.join(d, "a.zvr")) == MESSY, "a misuse wrote a file")
        check(sorted(os.listdir(d)) == ["a.zvr", "b.zvr", "c.zvr"], f"fmt left files: {sorted(os.listdir(d))}")


def main():
    zvr, src = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    formatted, refused = golden(zvr, src)
    expected_layouts(zvr, src)
    rewrite(zvr)
    check_flag(zvr)
    if failures:
        print("FAIL:\n" + "\n".join(failures))
        return 1
    print(f"ok: fmt ({formatted} golden scripts formatted and run, {refused} refused as check refuses them)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
