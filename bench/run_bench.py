#!/usr/bin/env python3
"""Times ZVR-CLI against Lua 5.4 and Python 3 on the programs in
bench/programs, whole processes, interleaved round by round, and prints one
table of medians and ratios, plus the big straight-line programs that
bench/gen_twins.py writes in all three languages, with their peak memory.

Usage: run_bench.py PATH/TO/ZVR-CLI [ROUNDS] [--before PATH/TO/OLD/ZVR-CLI]
With --before, an older build runs in the same rounds: its column and
ratios sit beside the new ones."""
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS = ["count", "sum", "arith", "print", "strings", "files"]
LUA = shutil.which("lua5.4") or "lua5.4"
PYTHON = "/usr/bin/python3"  # Debian's interpreter, as a user would run it
BIG = [100_000, 200_000]


def env_for_peers():
    env = dict(os.environ)
    env.pop("PYTHONUNBUFFERED", None)
    return env


def commands(zvr, before=None):
    cmds = []  # (label, program, argv)
    for p in PROGRAMS:
        cmds.append(("zvr", p, [zvr, "run", f"{p}.zvr"]))
        if before:
            cmds.append(("before", p, [before, "run", f"{p}.zvr"]))
        cmds.append(("lua", p, [LUA, f"{p}.lua"]))
        cmds.append(("py", p, [PYTHON, f"{p}.py"]))
    cmds.append(("zvr", "startup", [zvr, "run", "startup.zvr"]))
    if before:
        cmds.append(("before", "startup", [before, "run", "startup.zvr"]))
    cmds.append(("lua", "startup", [LUA, "-e", "print(5)"]))
    cmds.append(("py", "startup", [PYTHON, "-c", "print(5)"]))
    for n in BIG:
        for label, argv in big_argvs(zvr, n):
            cmds.append((label, big_name(n), argv))
        if before:
            cmds.append(("before", big_name(n), [before, "run", f"big_{n}.zvr"]))
    return cmds


def big_name(n):
    return f"big{n // 1000}k"


def big_argvs(zvr, n):
    return (("zvr", [zvr, "run", f"big_{n}.zvr"]), ("lua", [LUA, f"big_{n}.lua"]), ("py", [PYTHON, f"big_{n}.py"]))


def prepare(work):
    # The file benchmark reads and deletes bench.tmp inside its loop; the
    # checker sees the file before the run starts.
    with open(os.path.join(work, "bench.tmp"), "w") as f:
        f.write("seed")


def check_twins(zvr, work):
    ok = True
    runs = [(p, (("zvr", [zvr, "run", f"{p}.zvr"]), ("lua", [LUA, f"{p}.lua"]), ("py", [PYTHON, f"{p}.py"])))
            for p in PROGRAMS]
    runs += [(big_name(n), big_argvs(zvr, n)) for n in BIG]
    for p, argvs in runs:
        outs = {}
        for label, argv in argvs:
            prepare(work)
            r = subprocess.run(argv, cwd=work, capture_output=True, env=env_for_peers())
            if r.returncode != 0:
                print(f"check: {p} ({label}) exited {r.returncode}: {r.stdout[-400:]!r} {r.stderr[-400:]!r}")
                ok = False
            outs[label] = r.stdout
        if not (outs["zvr"] == outs["lua"] == outs["py"]):
            print(f"check: {p}: outputs differ: " + ", ".join(f"{k}={v[:60]!r}..({len(v)} bytes)"
                                                          for k, v in outs.items()))
            ok = False
    return ok


def peak_rss_mb(argv, work):
    prepare(work)
    with open(os.devnull, "wb") as null:
        p = subprocess.Popen(argv, cwd=work, stdout=null, stderr=null)
        _, status, ru = os.wait4(p.pid, 0)
    return ru.ru_maxrss / 1024.0, status


def main():
    args = sys.argv[1:]
    before = None
    if "--before" in args:
        i = args.index("--before")
        before = os.path.abspath(args[i + 1])
        del args[i:i + 2]
    zvr = os.path.abspath(args[0])
    rounds = int(args[1]) if len(args) > 1 else int(os.environ.get("BENCH_ROUNDS", "10"))
    work = tempfile.mkdtemp(prefix="zvr-bench-")
    try:
        for f in os.listdir(os.path.join(HERE, "programs")):
            shutil.copy(os.path.join(HERE, "programs", f), work)
        subprocess.run([sys.executable, os.path.join(HERE, "gen_twins.py"), "-o", work] + [str(n) for n in BIG],
                       check=True, stdout=subprocess.DEVNULL)
        if not check_twins(zvr, work):
            print("bench: the twins do not print the same bytes")
            return 1
        print("check: every program prints the same bytes in ZVR-CLI, Lua and Python")

        cmds = commands(zvr, before)
        times = {i: [] for i in range(len(cmds))}
        export = os.path.join(work, "round.json")
        for r in range(rounds + 1):  # round 0 warms caches and is not counted
            argv = ["hyperfine", "-N", "--runs", "1", "--style", "none", "--prepare",
                    "touch bench.tmp", "--export-json", export]
            # A new order each round: a command run right after a big one
            # (whose freed memory the system is still reclaiming) would
            # otherwise always pay for it.
            order = list(range(len(cmds)))
            random.Random(r).shuffle(order)
            argv += [" ".join(cmds[i][2]) for i in order]
            subprocess.run(argv, cwd=work, check=True, env=env_for_peers(), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            if r == 0:
                continue
            with open(export) as f:
                results = json.load(f)["results"]
            for i, res in zip(order, results):
                times[i].append(res["times"][0] if res.get("times") else res["mean"])

        med = {}
        for i, (label, prog, _) in enumerate(cmds):
            med[(label, prog)] = statistics.median(times[i]) * 1000.0

        print(f"\n{rounds} interleaved rounds, median wall time in ms\n")
        head = f"{'program':<10}{'ZVR-CLI':>10}{'Lua 5.4':>10}{'Python 3':>10}{'ZVR/Lua':>10}{'ZVR/Py':>10}"
        print(head + (f"{'before':>10}{'bef/Lua':>10}" if before else ""))
        for prog in PROGRAMS + ["startup"] + [big_name(n) for n in BIG]:
            z, l, p = med[("zvr", prog)], med[("lua", prog)], med[("py", prog)]
            row = f"{prog:<10}{z:>10.2f}{l:>10.2f}{p:>10.2f}{z / l:>10.2f}{z / p:>10.2f}"
            if before:
                b = med[("before", prog)]
                row += f"{b:>10.2f}{b / l:>10.2f}"
            print(row)
        print(f"\npeak memory in MB\n{'program':<10}{'ZVR-CLI':>10}{'Lua 5.4':>10}{'Python 3':>10}"
              + (f"{'before':>10}" if before else ""))
        for n in BIG:
            row = f"{big_name(n):<10}"
            argvs = list(big_argvs(zvr, n)) + ([("before", [before, "run", f"big_{n}.zvr"])] if before else [])
            for label, argv in argvs:
                mb, status = peak_rss_mb(argv, work)
                row += f"{mb:>10.1f}" if status == 0 else f"{'exit ' + str(status):>10}"
            print(row)
        a, b = med[("zvr", "big100k")], med[("zvr", "big200k")]
        print(f"\nbig200k / big100k = {b / a:.2f}")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
