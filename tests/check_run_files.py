#!/usr/bin/env python3
"""Scripted checks of what a run reads and writes beside the script:
links planted at the cache paths are replaced, never written through, and
links at the cache folders are refused; a run interrupted while it writes
a cache file leaves no temporary file, and a later run removes those of
runs that were killed; runs of different scripts started together in one
directory each run their own script and leave cache files that parse; a
huge script without line ends fails fast within a small address space;
`run -` writes the cache files; a byte-order mark at the start of a script
changes neither its run nor its cache files.

Usage: check_run_files.py PATH/TO/ZVR-CLI"""
import json
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time

CACHE = (".zivran/cache/Tokens.json", ".zivran/cache/AST.json")
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def run(zvr, cwd, args, **kw):
    return subprocess.run([zvr] + args, cwd=cwd, capture_output=True, timeout=60, **kw)


def parses(path):
    try:
        with open(path, "rb") as f:
            json.load(f)
        return True
    except (OSError, ValueError):
        return False


def planted_links(zvr):
    for cache in CACHE:
        for kind in ("symlink", "hard link"):
            with tempfile.TemporaryDirectory(prefix="zvr-links-") as d:
                os.makedirs(os.path.join(d, ".zivran/cache"))
                target = os.path.join(d, "precious.txt")
                with open(target, "w") as f:
                    f.write("keep me\n")
                path = os.path.join(d, cache)
                (os.symlink if kind == "symlink" else os.link)(target, path)
                with open(os.path.join(d, "s.zvr"), "w") as f:
                    f.write('output "hi";\n')
                r = run(zvr, d, ["run", "s.zvr"])
                where = f"{kind} at {cache}"
                check(r.returncode == 0 and r.stdout == b"hi\n", f"{where}: run gave {r.returncode} {r.stdout!r} {r.stderr!r}")
                with open(target) as f:
                    check(f.read() == "keep me\n", f"{where}: the link's target was written")
                check(not os.path.islink(path) and os.stat(path).st_ino != os.stat(target).st_ino,
                      f"{where}: the link was not replaced")
                check(parses(path), f"{where}: the new cache file does not parse")
                check(sorted(os.listdir(os.path.join(d, ".zivran/cache"))) == ["AST.json", "Tokens.json"],
                      f"{where}: stray files {os.listdir(os.path.join(d, '.zivran/cache'))}")


def linked_cache_folders(zvr):
    # A link at .zivran or .zivran/cache is refused: the files there are
    # neither written nor replaced nor removed.
    for link in (".zivran", ".zivran/cache"):
        with tempfile.TemporaryDirectory(prefix="zvr-linkdir-") as d:
            elsewhere = os.path.join(d, "elsewhere")
            os.makedirs(os.path.join(elsewhere, "cache"))
            kept = {}
            for name in ("Tokens.json", "AST.json", "cache/Tokens.json", "cache/AST.json"):
                with open(os.path.join(elsewhere, name), "w") as f:
                    f.write(f"precious {name}\n")
                kept[name] = os.stat(os.path.join(elsewhere, name)).st_ino
            if link == ".zivran/cache":
                os.mkdir(os.path.join(d, ".zivran"))
                os.symlink(os.path.join(elsewhere, "cache"), os.path.join(d, link))
            else:
                os.symlink(elsewhere, os.path.join(d, link))
            with open(os.path.join(d, "s.zvr"), "w") as f:
                f.write('output "hi";\n')
            r = run(zvr, d, ["run", "s.zvr"])
            want = (f"cannot write .zivran/cache/Tokens.json: {link} is a symbolic link; "
                    "the cache folders are never followed through one\n").encode()
            check((r.returncode, r.stdout, r.stderr) == (2, b"", want),
                  f"link at {link}: run gave {r.returncode} {r.stdout!r} {r.stderr!r}")
            for name, ino in kept.items():
                path = os.path.join(elsewhere, name)
                with open(path) as f:
                    check(f.read() == f"precious {name}\n" and os.stat(path).st_ino == ino,
                          f"link at {link}: {name} behind it was changed")
            check(sorted(os.listdir(os.path.join(elsewhere, "cache"))) == ["AST.json", "Tokens.json"],
                  f"link at {link}: files were made behind it")


def concurrent_pairs(zvr, pairs=15):
    # Big enough that the stages of two runs overlap.
    scripts = {}
    for name in ("a", "b"):
        lines = [f'output "{name} {i}";' for i in range(3000)]
        scripts[name] = ("\n".join(lines) + "\n", "".join(f"{name} {i}\n" for i in range(3000)).encode())
    with tempfile.TemporaryDirectory(prefix="zvr-pairs-") as d:
        for name, (text, _) in scripts.items():
            with open(os.path.join(d, f"{name}.zvr"), "w") as f:
                f.write(text)
        for i in range(pairs):
            procs = {n: subprocess.Popen([zvr, "run", f"{n}.zvr"], cwd=d, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                     for n in scripts}
            for n, p in procs.items():
                out, err = p.communicate(timeout=60)
                check(p.returncode == 0 and out == scripts[n][1],
                      f"pair {i}: {n}.zvr exited {p.returncode}, {len(out)} bytes of output, stderr {err[:200]!r}")
            for cache in CACHE:
                check(parses(os.path.join(d, cache)), f"pair {i}: {cache} does not parse")
        check(sorted(os.listdir(os.path.join(d, ".zivran/cache"))) == ["AST.json", "Tokens.json"],
              "concurrent runs left stray files")


def default_signals():
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, signal.SIG_DFL)


def temporaries(d):
    cache = os.path.join(d, ".zivran/cache")
    return [n for n in os.listdir(cache) if ".tmp-" in n] if os.path.isdir(cache) else []


def interrupted_cache_write(zvr):
    # A signal while a cache file is being written removes the new file.
    with tempfile.TemporaryDirectory(prefix="zvr-interrupt-") as d:
        with open(os.path.join(d, "big.zvr"), "w") as f:
            f.writelines(f'output "line {i} of a big script";\n' for i in range(200000))
        for sig in (signal.SIGTERM, signal.SIGINT):
            p = subprocess.Popen([zvr, "run", "big.zvr"], cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 preexec_fn=default_signals)
            seen = []
            deadline = time.monotonic() + 60
            while not seen and p.poll() is None and time.monotonic() < deadline:
                seen = temporaries(d)
            if seen:
                p.send_signal(sig)
            status = p.wait(timeout=60)
            p.stderr.close()
            check(seen, f"{sig.name}: no cache file was seen being written")
            check(status == -sig, f"{sig.name}: the run ended with {status}")
            check(temporaries(d) == [], f"{sig.name}: left {temporaries(d)}")


def stale_temporaries(zvr):
    # A run removes the new files of runs that no longer exist, once they
    # are a minute old; those of a live process, or fresh ones, stay.
    with tempfile.TemporaryDirectory(prefix="zvr-stale-") as d:
        cache = os.path.join(d, ".zivran/cache")
        os.makedirs(cache)
        gone = subprocess.Popen(["true"])
        gone.wait()
        hour_ago = time.time() - 3600
        files = {  # name: kept
            f"Tokens.json.tmp-{gone.pid}-1f2e": False,
            f"AST.json.tmp-{gone.pid}-3d4c": False,
            f"Tokens.json.tmp-{os.getpid()}-5b6a": True,
            f"AST.json.tmp-{gone.pid}-fresh": True,
            f"notes.tmp-{gone.pid}-1f2e": True,  # not a cache file's
        }
        for name in files:
            with open(os.path.join(cache, name), "w") as f:
                f.write("[")
            if not name.endswith("fresh"):
                os.utime(os.path.join(cache, name), (hour_ago, hour_ago))
        with open(os.path.join(d, "s.zvr"), "w") as f:
            f.write('output "hi";\n')
        r = run(zvr, d, ["run", "s.zvr"])
        check(r.returncode == 0, f"stale temporaries: run gave {r.returncode} {r.stderr!r}")
        left = sorted(temporaries(d))
        check(left == sorted(n for n, kept in files.items() if kept), f"stale temporaries: left {left}")


def sanitized(zvr):
    with open(zvr, "rb") as f:
        return b"__asan_init" in f.read()


def huge_script(zvr):
    with tempfile.TemporaryDirectory(prefix="zvr-huge-") as d:
        path = os.path.join(d, "huge.zvr")
        with open(path, "wb") as f:
            # 500 MB of zero bytes, no line end, no disk used: within the
            # size a script may have, so the line limit stops it.
            f.truncate(500 << 20)

        def limit():
            # Far less address space than the file's size (the sanitizers
            # reserve more than that for themselves).
            if not sanitized(zvr):
                resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))

        r = run(zvr, d, ["run", "huge.zvr"], preexec_fn=limit)
        want = b"script line 1 is too long: a line may hold at most 65536 bytes including its line end\n"
        check(r.returncode == 2 and r.stderr == want and r.stdout == b"",
              f"500 MB script: exit {r.returncode}, stderr {r.stderr[:300]!r}")


def stdin_cache_files(zvr):
    with tempfile.TemporaryDirectory(prefix="zvr-stdin-") as d:
        r = run(zvr, d, ["run", "-"], input=b'output "x";\n')
        check(r.returncode == 0 and r.stdout == b"x\n", f"run -: {r.returncode} {r.stdout!r} {r.stderr!r}")
        for cache in CACHE:
            check(parses(os.path.join(d, cache)), f"run -: {cache} missing or does not parse")


def byte_order_mark(zvr):
    # A script saved with a UTF-8 byte-order mark runs as the script without
    # it: same output, same cache files; also from standard input, where the
    # mark may arrive in pieces.
    script = b'let who: string = "world";\noutput "hello ", who;\n'
    results = {}
    for name, text, args in (("plain", script, ["run", "s.zvr"]), ("marked", b"\xef\xbb\xbf" + script, ["run", "s.zvr"]),
                             ("stdin", b"\xef\xbb\xbf" + script, ["run", "-"])):
        with tempfile.TemporaryDirectory(prefix="zvr-bom-") as d:
            with open(os.path.join(d, "s.zvr"), "wb") as f:
                f.write(text)
            p = subprocess.Popen([zvr] + args, cwd=d, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            if name == "stdin":
                for piece in (text[:1], text[1:2], text[2:]):  # the mark in three reads
                    p.stdin.write(piece)
                    p.stdin.flush()
                    time.sleep(0.05)
            out, err = p.communicate(timeout=60)
            files = []
            for cache in CACHE:
                path = os.path.join(d, cache)
                files.append(open(path, "rb").read() if os.path.exists(path) else None)
            results[name] = (p.returncode, out, err, files)
    check(results["plain"][:3] == (0, b"hello world\n", b""), f"byte-order mark: plain script {results['plain'][:3]}")
    for name in ("marked", "stdin"):
        check(results[name] == results["plain"], f"byte-order mark ({name}): {results[name][:3]}")


def main():
    zvr = os.path.abspath(sys.argv[1])
    planted_links(zvr)
    linked_cache_folders(zvr)
    interrupted_cache_write(zvr)
    stale_temporaries(zvr)
    concurrent_pairs(zvr)
    huge_script(zvr)
    stdin_cache_files(zvr)
    byte_order_mark(zvr)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
