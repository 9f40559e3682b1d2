#!/usr/bin/env python3
"""The language server on a big script: the time from sending a didChange
of a 10,000-line script to receiving its publishDiagnostics (goal: within
50 ms), and the server's resident memory across 1,000 changes (goal:
steady). The changes alternate between a valid script and one with an error
on its last line, each a little different from the one before. Then the
answer times of completion and hover requests on it (goal: median under
20 ms), at output statements spread over the script: completion after one
typed letter, and after none (every variable declared above), and hover on
the name output prints.

Usage: lsp_bench.py PATH/TO/ZVR-CLI [LINES] [CHANGES]"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def frame(obj):
    body = json.dumps(obj).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def read_message(out):
    length = None
    while True:
        line = out.readline()
        if not line:
            raise SystemExit("lsp_bench: the server closed its output")
        line = line.strip()
        if not line:
            break
        name, _, value = line.partition(b":")
        if name.lower() == b"content-length":
            length = int(value)
    return json.loads(out.read(length))


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    """User and system time the process has used."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def request_times(post, out, uri, text, pid, count=200):
    """Answer times (ms) of completion and hover at `count` output
    statements spread over `text`, with what the answers held."""
    lines = text.split("\n")
    outputs = [i for i, l in enumerate(lines) if l.startswith("output ") and l[7:8].isalpha()]
    picks = outputs[::max(1, len(outputs) // count)][:count]
    kinds = {
        "completion after one letter": ("textDocument/completion", 8),
        "completion after nothing": ("textDocument/completion", 7),
        "hover on a name": ("textDocument/hover", 8),
    }
    results = {}
    next_id = 1000
    for name, (method, column) in kinds.items():
        ms, items, answered = [], 0, 0
        cpu = cpu_seconds(pid)
        for line in picks:
            next_id += 1
            msg = frame({"jsonrpc": "2.0", "id": next_id, "method": method,
                         "params": {"textDocument": {"uri": uri}, "position": {"line": line, "character": column}}})
            start = time.perf_counter()
            post(msg)
            reply = read_message(out)
            ms.append((time.perf_counter() - start) * 1000)
            assert reply["id"] == next_id and "error" not in reply, reply
            result = reply["result"]
            if method.endswith("completion"):
                items += len(result["items"])
                answered += any(i["kind"] == 6 for i in result["items"])
            else:
                answered += result is not None
        cpu_ms = (cpu_seconds(pid) - cpu) * 1000 / len(picks)
        what = f"{answered} answers held variables, {items // len(picks)} items on average"
        if method.endswith("hover"):
            what = f"{answered} of {len(picks)} answered"
        what += f"; server CPU {cpu_ms:.2f} ms each"
        results[name] = (ms, what)
    return results


def main():
    zvr = os.path.abspath(sys.argv[1])
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 10_000
    changes = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([sys.executable, os.path.join(HERE, "gen_twins.py"), "-o", work, str(lines)], check=True,
                       stdout=subprocess.DEVNULL)
        script = os.path.join(work, f"big_{lines}.zvr")
        with open(script) as f:
            base = f.read()
        uri = "file://" + script
        proc = subprocess.Popen([zvr, "lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=work)
        send = proc.stdin

        def post(data):
            send.write(data)
            send.flush()

        post(frame({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}}))
        read_message(proc.stdout)
        post(frame({"jsonrpc": "2.0", "method": "initialized", "params": {}}))
        post(frame({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                    "params": {"textDocument": {"uri": uri, "languageId": "zivran", "version": 1, "text": base}}}))
        first = read_message(proc.stdout)
        assert first["params"]["diagnostics"] == [], first["params"]["diagnostics"][:1]

        requests = request_times(post, proc.stdout, uri, base, proc.pid)

        times_ms, errors_seen = [], 0
        rss = {0: rss_kib(proc.pid)}
        cpu_before = cpu_seconds(proc.pid)
        for i in range(1, changes + 1):
            text = base + f"let changed: int = {i};\n"
            if i % 2:
                text += "output undeclared_name;\n"
            msg = frame({"jsonrpc": "2.0", "method": "textDocument/didChange",
                         "params": {"textDocument": {"uri": uri, "version": i + 1},
                                    "contentChanges": [{"text": text}]}})
            start = time.perf_counter()
            post(msg)
            published = read_message(proc.stdout)
            times_ms.append((time.perf_counter() - start) * 1000)
            assert published["params"]["version"] == i + 1
            errors_seen += len(published["params"]["diagnostics"])
            if i in (10, 100, 250, 500, 750, 1000) or i == changes:
                rss[i] = rss_kib(proc.pid)
        cpu_ms = (cpu_seconds(proc.pid) - cpu_before) * 1000 / changes
        post(frame({"jsonrpc": "2.0", "id": 2, "method": "shutdown"}))
        read_message(proc.stdout)
        post(frame({"jsonrpc": "2.0", "method": "exit"}))
        status = proc.wait(timeout=30)

    times_ms.sort()
    p95 = times_ms[int(len(times_ms) * 0.95) - 1]
    print(f"\nlanguage server, {lines}-line script ({len(base) // 1024} KiB), {changes} changes:")
    print(f"  didChange -> publishDiagnostics: median {statistics.median(times_ms):.1f} ms, "
          f"p95 {p95:.1f} ms, max {times_ms[-1]:.1f} ms (goal <= 50 ms)")
    print(f"  server CPU time per change: {cpu_ms:.1f} ms (the wall times above include waiting for a CPU "
          f"on a busy machine; load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs)")
    print("  resident memory (MiB) after N changes: " +
          ", ".join(f"{n}: {kib / 1024:.1f}" for n, kib in sorted(rss.items())))
    print(f"  errors published: {errors_seen} of {(changes + 1) // 2} expected; exit status {status}")
    for name, (ms, answered) in requests.items():
        ms.sort()
        print(f"  {name}: median {statistics.median(ms):.2f} ms, p95 {ms[int(len(ms) * 0.95) - 1]:.2f} ms, "
              f"max {ms[-1]:.2f} ms over {len(ms)} requests, {answered} (goal: median under 20 ms)")


if __name__ == "__main__":
    main()
