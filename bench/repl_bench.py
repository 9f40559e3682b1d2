#!/usr/bin/env python3
"""The interactive session's two figures, in a real pseudo-terminal:

- latency: the time from sending an entry (`output 1;` and Enter) to its
  output appearing, median over 1,000 entries in one session (goal: under
  1 ms);
- start-up: the time from starting `ZVR-CLI repl` to its first prompt,
  median over 50 starts (goal: under 20 ms).

Usage: repl_bench.py ZVR-CLI [ENTRIES]
"""
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time


def spawn(binary, home):
    master, slave = os.openpty()
    env = {k: v for k, v in os.environ.items() if k != "XDG_STATE_HOME"}
    env.update(HOME=home, NO_COLOR="1", TERM="xterm", LANG="C.UTF-8")
    proc = subprocess.Popen([binary, "repl"], stdin=slave, stdout=slave, stderr=slave, env=env, cwd=home,
                            start_new_session=True)
    os.close(slave)
    return proc, master


def read_until(fd, marker, buf=b"", limit=10.0):
    """Reads until `marker` is in what was read; returns the rest after it."""
    deadline = time.monotonic() + limit
    while marker not in buf:
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"no {marker!r} in {buf[-200:]!r}")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            buf += os.read(fd, 65536)
    return buf[buf.index(marker) + len(marker):]


def close(proc, fd):
    os.write(fd, b"\x04")  # Ctrl-D on the empty line
    deadline = time.monotonic() + 10
    while proc.poll() is None and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        try:
            if ready:
                os.read(fd, 65536)
        except OSError:
            break
    proc.wait(timeout=10)
    os.close(fd)


def figures(samples):
    samples = sorted(samples)
    return (statistics.median(samples) * 1000, samples[int(len(samples) * 0.9)] * 1000)


def main():
    binary = os.path.abspath(sys.argv[1])
    entries = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    with tempfile.TemporaryDirectory(prefix="zvr-repl-bench-") as home:
        starts = []
        for _ in range(50):
            t0 = time.perf_counter()
            proc, fd = spawn(binary, home)
            read_until(fd, b"zvr> ")
            starts.append(time.perf_counter() - t0)
            close(proc, fd)

        proc, fd = spawn(binary, home)
        rest = read_until(fd, b"zvr> ")
        latencies = []
        for _ in range(entries):
            t0 = time.perf_counter()
            os.write(fd, b"output 1;\r")
            rest = read_until(fd, b"\r\n1\r\n", rest)
            latencies.append(time.perf_counter() - t0)
            rest = read_until(fd, b"zvr> ", rest)
        close(proc, fd)

    med, p90 = figures(latencies)
    print(f"repl: entry to output, output 1; x{entries} in one session: median {med:.3f} ms, p90 {p90:.3f} ms "
          f"(goal under 1 ms)")
    med, p90 = figures(starts)
    print(f"repl: start to first prompt, 50 starts: median {med:.3f} ms, p90 {p90:.3f} ms (goal under 20 ms)")


if __name__ == "__main__":
    main()
