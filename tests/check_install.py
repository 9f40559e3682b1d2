#!/usr/bin/env python3
"""Installs the build into a scratch prefix and checks what a user gets.

Usage: check_install.py CMAKE BUILD_DIR SOURCE_DIR CXX [CXX_FLAGS]

The installed program must run, the bash, zsh and fish completion files must
sit where those shells look for them and be the program's own scripts, the
manual page must be installed, render cleanly and list every command the
program's help lists, and the language guide must be installed beside it. Checks that need a tool this machine lacks (a shell,
groff) are skipped with a note.

The engine library must be installed with its header, its CMake package
and its pkg-config file, hold the engine and nothing of the command line,
the language server or the cache readers, and a program that embeds it
(examples/embed) must build against the installed tree both ways (CMake's
find_package with CMAKE_PREFIX_PATH, and pkg-config), with the compiler CXX
and the flags CXX_FLAGS of the build (a sanitizer build's library needs its
runtime), and print exactly tests/examples/embed.out.
"""
import glob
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


def run(args, timeout=60, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kw)


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", errors="replace")


def help_commands(binary):
    """(name, short text) of every command in the program's usage text."""
    usage = run([binary, "--help"]).stdout
    section = usage.split("Available Commands:\n", 1)[1].split("\n\n", 1)[0]
    return [tuple(re.split(r"\s{2,}", line.strip(), maxsplit=1)) for line in section.splitlines() if line.strip()]


def find_one(prefix, pattern):
    found = sorted(glob.glob(os.path.join(prefix, pattern), recursive=True))
    return found[0] if found else None


def check_library(cmake, prefix, source, cxx, cxx_flags, scratch, failures):
    """The installed engine library, and examples/embed built against it."""
    before = len(failures)
    archive = find_one(prefix, "lib*/**/libzivran.a")
    header = os.path.join(prefix, "include/zivran/zivran.h")
    config = find_one(prefix, "lib*/**/cmake/Zivran/ZivranConfig.cmake")
    pc = find_one(prefix, "lib*/**/pkgconfig/zivran.pc")
    for what, path in (("libzivran.a", archive), ("ZivranConfig.cmake", config), ("zivran.pc", pc)):
        if not path:
            failures.append(f"no {what} installed")
    if not os.path.isfile(header):
        failures.append("no include/zivran/zivran.h installed")
    elif read(header) != read(os.path.join(source, "include/zivran/zivran.h")):
        failures.append("the installed zivran.h is not the source's")
    if len(failures) > before:
        return

    proc = run(["nm", "-C", "--defined-only", archive])
    if proc.returncode != 0:
        failures.append(f"nm cannot read {archive}: {proc.stderr}")
    else:
        symbols = proc.stdout
        for want in ("zvr::Engine::Run(", "zvr::CompileScript(", "zvr::RunTree("):
            if want not in symbols:
                failures.append(f"libzivran.a does not define {want}")
        for unwanted in ("zvr::cli::", "zvr::lsp::", "zvr::TokensFromJson(", "zvr::NodesFromJson(", "simdjson::"):
            if unwanted in symbols:
                failures.append(f"libzivran.a holds {unwanted} (only the engine belongs in it)")

    expected = read(os.path.join(source, "tests/examples/embed.out"))
    example = os.path.join(source, "examples/embed")

    def check_run(what, binary):
        proc = run([binary], cwd=scratch)
        if proc.returncode != 0 or proc.stdout != expected:
            failures.append(f"the example built {what} printed (status {proc.returncode}):\n{proc.stdout}{proc.stderr}"
                            f"expected:\n{expected}")

    # With CMake: find_package(Zivran) through CMAKE_PREFIX_PATH.
    build = os.path.join(scratch, "embed-cmake")
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    proc = run([cmake, "-S", example, "-B", build, *generator, f"-DCMAKE_PREFIX_PATH={prefix}",
                f"-DCMAKE_CXX_COMPILER={cxx}", f"-DCMAKE_CXX_FLAGS={cxx_flags}", f"-DCMAKE_EXE_LINKER_FLAGS={cxx_flags}"],
               timeout=300)
    if proc.returncode == 0:
        proc = run([cmake, "--build", build], timeout=300)
    if proc.returncode != 0:
        failures.append("examples/embed does not build with find_package(Zivran):\n" + proc.stdout + proc.stderr)
    else:
        check_run("with CMake", os.path.join(build, "embed"))

    # With pkg-config: the flags it gives are all the program needs.
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.dirname(pc))
    proc = run(["pkg-config", "--cflags", "--libs", "zivran"], env=env)
    if proc.returncode != 0:
        failures.append("pkg-config cannot read zivran.pc: " + proc.stderr)
        return
    flags = proc.stdout.split()
    for want in ("-lzivran", "-lre2", "-pthread"):
        if want not in flags:
            failures.append(f"pkg-config --libs zivran lacks {want}: {proc.stdout.strip()}")
    binary = os.path.join(scratch, "embed-pkg-config")
    proc = run([cxx, *cxx_flags.split(), os.path.join(example, "main.cpp"), "-o", binary, *flags], timeout=300)
    if proc.returncode != 0:
        failures.append("examples/embed does not build with pkg-config's flags:\n" + proc.stdout + proc.stderr)
    else:
        check_run("with pkg-config", binary)


def main():
    cmake, build = sys.argv[1], os.path.abspath(sys.argv[2])
    source_dir, cxx = os.path.abspath(sys.argv[3]), sys.argv[4]
    cxx_flags = sys.argv[5] if len(sys.argv) > 5 else ""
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

        with tempfile.TemporaryDirectory(prefix="zvr-embed-") as scratch:
            check_library(cmake, prefix, source_dir, cxx, cxx_flags, scratch, failures)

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
