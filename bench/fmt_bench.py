#!/usr/bin/env python3
"""Times `ZVR-CLI fmt` on the 100,000-line twin program that gen_twins.py
writes (already in the standard layout: the output is the input), and on the
same program written untidily (blanks squeezed out, ";" left off, tabs, blanks
at line ends: the output must be the tidy program). Prints the median wall
time and CPU time of whole processes, output to /dev/null. Goal: under 0.3 s
for the twin program.

Usage: fmt_bench.py PATH/TO/ZVR-CLI [ROUNDS]"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LINES = 100_000


def untidy(text):
    """The program with its layout spoiled but its meaning kept."""
    out = []
    for i, line in enumerate(text.split("\n")):
        # Comments and the lines of a text block (and its closing line) stay.
        if line.startswith("//") or line.startswith("]]]") or (line.startswith("  ") and not line.startswith("    ")):
            out.append(line)
            continue
        for a, b in ((": ", ":"), (" = ", "="), (" + ", "+"), (" * ", "*"), (" - ", "-"), (" / ", "/"),
                     (" > ", ">"), (", ", ",")):
            line = line.replace(a, b)
        if line.endswith(";"):
            line = line[:-1]
        line = line.lstrip()
        if i % 3 == 0:
            line = "\t" + line + "   "
        out.append(line)
    return "\n".join(out)


def timed(argv, stdout):
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        p = subprocess.Popen(argv, stdout=stdout or null)
        _, status, ru = os.wait4(p.pid, 0)
    return time.perf_counter() - start, ru.ru_utime + ru.ru_stime, ru.ru_maxrss / 1024.0, status


def main():
    zvr = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else int(os.environ.get("BENCH_ROUNDS", "10"))
    with tempfile.TemporaryDirectory(prefix="zvr-fmt-bench-") as work:
        subprocess.run([sys.executable, os.path.join(HERE, "gen_twins.py"), "-o", work, str(LINES)], check=True,
                       stdout=subprocess.DEVNULL)
        tidy = os.path.join(work, f"big_{LINES}.zvr")
        messy = os.path.join(work, "messy.zvr")
        with open(tidy) as f:
            tidy_text = f.read()
        with open(messy, "w") as f:
            f.write(untidy(tidy_text))
        for path in (tidy, messy):
            r = subprocess.run([zvr, "fmt", path], capture_output=True)
            if r.returncode != 0 or r.stdout.decode() != tidy_text:
                print(f"fmt_bench: fmt {os.path.basename(path)} did not give the twin program "
                      f"(status {r.returncode}, {len(r.stdout)} bytes)")
                return 1
        print(f"\nfmt of the {LINES:,}-line twin program, {rounds} rounds (medians)\n")
        print(f"{'input':<22}{'wall ms':>10}{'CPU ms':>10}{'peak MB':>10}")
        for label, path in (("twin (already tidy)", tidy), ("twin, untidy", messy)):
            runs = [timed([zvr, "fmt", path], None) for _ in range(rounds + 1)][1:]  # the first warms caches
            if any(r[3] != 0 for r in runs):
                print(f"fmt_bench: fmt {label} failed")
                return 1
            wall = statistics.median(r[0] for r in runs) * 1000
            cpu = statistics.median(r[1] for r in runs) * 1000
            mb = statistics.median(r[2] for r in runs)
            print(f"{label:<22}{wall:>10.1f}{cpu:>10.1f}{mb:>10.1f}")
        print("\ngoal: under 300 ms for the twin program")
    return 0


if __name__ == "__main__":
    sys.exit(main())
