#!/usr/bin/env python3
"""Drives `ZVR-CLI lsp` over its standard input and output: framing, the
protocol's error answers, the end of the server, and the diagnostics it
publishes for scripts on disk.

Usage: lsp_protocol_test.py PATH/TO/ZVR-CLI
"""
import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

PROGRAM = None
TIMEOUT = 10  # seconds for any one answer; nothing here should take long


def frame(obj):
    body = json.dumps(obj).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def uri_of(path):
    return "file://" + urllib.parse.quote(path)


class Server:
    def __init__(self, cwd):
        self.proc = subprocess.Popen([PROGRAM, "lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=cwd)
        self.messages = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        out = self.proc.stdout
        while True:
            headers = {}
            while True:
                line = out.readline()
                if not line:
                    self.messages.put(None)
                    return
                line = line.rstrip(b"\r\n")
                if not line:
                    break
                name, _, value = line.partition(b":")
                headers[name.strip().lower()] = value.strip()
            body = out.read(int(headers[b"content-length"]))
            self.messages.put(json.loads(body))

    def raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, obj):
        self.raw(frame(obj))

    def request(self, id_, method, params=None):
        msg = {"jsonrpc": "2.0", "id": id_, "method": method}
        if params is not None:
            msg["params"] = params
        self.send(msg)

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def recv(self, timeout=TIMEOUT):
        msg = self.messages.get(timeout=timeout)
        if msg is None:
            raise AssertionError("the server closed its output")
        return msg

    def silent(self, seconds):
        """True when nothing arrives within `seconds`."""
        try:
            self.messages.get(timeout=seconds)
            return False
        except queue.Empty:
            return True

    def initialize(self):
        self.request(1, "initialize", {"processId": None, "rootUri": None, "capabilities": {}})
        reply = self.recv()
        self.notify("initialized", {})
        return reply

    def open(self, path, text, version=1):
        self.notify("textDocument/didOpen", {"textDocument": {"uri": uri_of(path), "languageId": "zivran",
                                                               "version": version, "text": text}})
        return self.recv()

    def finish(self, timeout=TIMEOUT):
        """Closes the input and returns (status, stderr)."""
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        status = self.proc.wait(timeout=timeout)
        return status, self.proc.stderr.read().decode()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class LspTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.cwd = os.path.join(self.dir, "cwd")
        os.mkdir(self.cwd)
        self.server = Server(self.cwd)

    def tearDown(self):
        self.server.kill()
        self.server.proc.stdin.close() if not self.server.proc.stdin.closed else None
        self.server.proc.stdout.close()
        self.server.proc.stderr.close()
        self.tmp.cleanup()

    def diagnostics(self, published):
        self.assertEqual(published["method"], "textDocument/publishDiagnostics")
        return [(d["range"]["start"]["line"], d["severity"], d["message"]) for d in published["params"]["diagnostics"]]

    # --- framing and protocol errors -------------------------------------------------

    def test_initialize_advertises_full_sync(self):
        reply = self.server.initialize()
        self.assertEqual(reply["id"], 1)
        sync = reply["result"]["capabilities"]["textDocumentSync"]
        self.assertEqual(sync["change"], 1)
        self.assertTrue(sync["openClose"])

    def test_message_split_across_writes_and_short_body_waited_for(self):
        data = frame({"jsonrpc": "2.0", "id": 7, "method": "initialize", "params": {}})
        for piece in (data[:5], data[5:17], data[17:30], data[30:-10]):
            self.server.raw(piece)
            time.sleep(0.05)
        # The body is ten bytes short: the server waits instead of answering.
        self.assertTrue(self.server.silent(0.3))
        self.assertIsNone(self.server.proc.poll())
        self.server.raw(data[-10:])
        self.assertEqual(self.server.recv()["id"], 7)

    def test_error_answers(self):
        # Before initialize, a request gets ServerNotInitialized.
        self.server.request("early", "shutdown")
        reply = self.server.recv()
        self.assertEqual((reply["id"], reply["error"]["code"]), ("early", -32002))
        self.server.initialize()
        cases = [
            (b'{"jsonrpc": "2.0", "id": 3, "method": ', None, -32700),  # malformed JSON: id null
            (b'[1, 2]', None, -32600),  # not a request object
            (json.dumps({"jsonrpc": "2.0", "id": 4, "method": "textDocument/hover"}).encode(), 4, -32601),
        ]
        for body, want_id, code in cases:
            self.server.raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)
            reply = self.server.recv()
            self.assertIsNone(reply.get("result"), body)
            self.assertEqual((reply["id"], reply["error"]["code"]), (want_id, code), body)
        # Unknown notifications are ignored; the next request is answered.
        self.server.notify("$/someNotification", {})
        self.server.request(5, "shutdown")
        self.assertEqual(self.server.recv(), {"jsonrpc": "2.0", "id": 5, "result": None})

    def test_header_without_valid_length_is_skipped(self):
        self.server.raw(b"Content-Type: application/vscode-jsonrpc\r\n\r\n")
        self.server.raw(b"Content-Length: twelve\r\n\r\n")
        self.server.request(9, "initialize", {})
        self.assertEqual(self.server.recv()["id"], 9)
        status, err = self.server.finish()
        self.assertEqual(status, 1)  # end of input without shutdown
        self.assertIn("Content-Length", err)

    def test_length_over_64_mib_ends_with_status_1(self):
        self.server.raw(b"Content-Length: %d\r\n\r\n{}" % (64 * 1024 * 1024 + 1))
        status = self.server.proc.wait(timeout=TIMEOUT)
        self.assertEqual(status, 1)
        self.assertIn("67108865", self.server.proc.stderr.read().decode())

    def test_end_of_input_and_exit(self):
        # Shutdown then end of input: a clean end.
        self.server.initialize()
        self.server.request(2, "shutdown")
        self.server.recv()
        self.assertEqual(self.server.finish()[0], 0)
        # exit without shutdown: status 1; after shutdown: 0.
        for shut, want in ((False, 1), (True, 0)):
            s = Server(self.cwd)
            try:
                s.initialize()
                if shut:
                    s.request(2, "shutdown")
                    s.recv()
                s.notify("exit", {})
                self.assertEqual(s.proc.wait(timeout=TIMEOUT), want)
            finally:
                s.kill()
                for f in (s.proc.stdin, s.proc.stdout, s.proc.stderr):
                    f.close()

    def test_nonblocking_stdin_is_waited_for(self):
        r, w = os.pipe()
        os.set_blocking(r, False)
        proc = subprocess.Popen([PROGRAM, "lsp"], stdin=r, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                cwd=self.cwd)
        os.close(r)
        try:
            time.sleep(0.3)  # nothing to read yet: the server waits
            self.assertIsNone(proc.poll())
            for msg in ({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {}},
                        {"jsonrpc": "2.0", "id": 2, "method": "shutdown"}):
                os.write(w, frame(msg))
        finally:
            os.close(w)
        out, err = proc.communicate(timeout=TIMEOUT)
        self.assertEqual(proc.returncode, 0, err)
        bodies = [json.loads(b) for b in out.split(b"\r\n\r\n")[1:] for b in [b.split(b"Content-Length")[0]]]
        self.assertEqual([m["id"] for m in bodies], [1, 2])
        self.assertIsNone(bodies[1]["result"])

    # --- diagnostics ---------------------------------------------------------------

    def test_diagnostics_for_box_and_fatal_errors(self):
        self.server.initialize()
        path = os.path.join(self.dir, "a.zvr")
        cases = [
            # (text, [(line, severity, message)])
            ("let x: int = 5;\noutput x;\n", []),
            ("let x: int = 5;\n\noutput y;\n", [(2, 1, "VariableNotFound: This variable was not found")]),
            ('let x: int = 5;\noutput "open\n', [(1, 1, "String ranged out")]),
            # A byte-order mark at the start is not part of the script.
            ("\ufefflet x: int = 5;\noutput x;\noutput y;\n",
             [(2, 1, "VariableNotFound: This variable was not found")]),
            ("output 1;\n" + "x" * 70000 + "\n",
             [(1, 1, "script line 2 is too long: a line may hold at most 65536 bytes including its line end")]),
        ]
        for version, (text, want) in enumerate(cases, 1):
            if version == 1:
                published = self.server.open(path, text)
            else:
                self.server.notify("textDocument/didChange",
                                   {"textDocument": {"uri": uri_of(path), "version": version},
                                    "contentChanges": [{"text": text}]})
                published = self.server.recv()
            self.assertEqual(published["params"]["uri"], uri_of(path))
            self.assertEqual(published["params"]["version"], version)
            self.assertEqual(self.diagnostics(published), want, text[:40])
            for d in published["params"]["diagnostics"]:
                self.assertNotIn("\033", d["message"])
        # Closing the document clears its diagnostics.
        self.server.notify("textDocument/didClose", {"textDocument": {"uri": uri_of(path)}})
        self.assertEqual(self.diagnostics(self.server.recv()), [])
        # The server never wrote the cache files.
        for d in (self.cwd, self.dir):
            self.assertFalse(os.path.exists(os.path.join(d, ".zivran")))

    # --- hostile and large documents: generous ceilings that catch unbounded behaviour -------

    def test_many_warnings_publish_fast_and_capped(self):
        self.server.initialize()
        text = 'print "x";\n' * 80000 + "output ghost;\n"
        start = time.monotonic()
        published = self.server.open(os.path.join(self.dir, "w.zvr"), text)
        elapsed = time.monotonic() - start
        self.assertLess(elapsed, 5.0)  # about 0.3 s; searching each line from the start took 21 s
        diags = self.diagnostics(published)
        self.assertEqual(len(diags), 1000)
        self.assertEqual(diags[:998], [(i, 2, '"print" starts no statement; skipped') for i in range(998)])
        self.assertEqual(diags[998:], [(998, 3, "79002 more warnings are not shown"),
                                       (80000, 1, "VariableNotFound: This variable was not found")])

    def peak_memory_mib(self):
        with open(f"/proc/{self.server.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        raise AssertionError("no VmHWM in /proc")

    def test_deep_nesting_is_refused_before_it_is_built(self):
        self.server.initialize()
        depth = 4000000  # 24 MB of message
        body = b'{"jsonrpc": "2.0", "id": 7, "method": "x", "params": ' + b'{"a":' * depth + b"1" + b"}" * depth + b"}"
        self.server.raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        reply = self.server.recv()
        self.assertEqual((reply["id"], reply["error"]["code"]), (None, -32700))
        # Nesting within the limit is still read.
        ok = b'{"jsonrpc": "2.0", "id": 8, "method": "x", "params": ' + b"[" * 500 + b"]" * 500 + b"}"
        self.server.raw(b"Content-Length: %d\r\n\r\n" % len(ok) + ok)
        self.assertEqual(self.server.recv()["error"]["code"], -32601)
        # The message is held a few times over; building the nesting took
        # 720 MB more (and gigabytes at the largest message allowed).
        self.assertLess(self.peak_memory_mib(), 300)

    def bytes_read(self):
        with open(f"/proc/{self.server.proc.pid}/io") as f:
            return int(next(line for line in f if line.startswith("rchar:")).split()[1])

    def change(self, path, version, text):
        self.server.notify("textDocument/didChange", {"textDocument": {"uri": uri_of(path), "version": version},
                                                      "contentChanges": [{"text": text}]})
        return self.server.recv()

    def test_huge_read_target_is_not_read_on_each_change(self):
        self.server.initialize()
        with open(os.path.join(self.dir, "huge.txt"), "wb") as f:
            f.truncate(1 << 30)  # 1 GiB, sparse
        path = os.path.join(self.dir, "h.zvr")
        start = time.monotonic()
        self.assertEqual(self.diagnostics(self.server.open(path, 'let s: string = read("huge.txt");\n')), [])
        for version in range(2, 7):
            text = 'let s: string = read("huge.txt");\n' + "output s;\n" * version
            self.assertEqual(self.diagnostics(self.change(path, version, text)), [])
        # Milliseconds; each change read the whole file, a second and 1 GB apiece.
        self.assertLess(time.monotonic() - start, 2.0)
        self.assertLess(self.peak_memory_mib(), 200)

    def test_read_targets_are_read_again_only_when_they_change(self):
        self.server.initialize()
        data = os.path.join(self.dir, "data.txt")
        with open(data, "wb") as f:
            f.write(b"d" * 1000000)
        path = os.path.join(self.dir, "r.zvr")
        script = 'let s: string = read("data.txt");\nlet t: string = read("data.txt");\n'
        self.assertEqual(self.diagnostics(self.server.open(path, script)), [])
        before = self.bytes_read()
        for version in range(2, 7):
            self.assertEqual(self.diagnostics(self.change(path, version, script + "output s;\n" * version)), [])
        self.assertLess(self.bytes_read() - before, 100000)  # the messages only
        with open(data, "ab") as f:
            f.write(b"more")
        before = self.bytes_read()
        self.assertEqual(self.diagnostics(self.change(path, 7, script)), [])
        self.assertGreaterEqual(self.bytes_read() - before, 1000004)

    def test_devices_and_fifos_are_never_opened(self):
        self.server.initialize()
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)
        opened = threading.Event()

        def writer():
            try:
                fd = os.open(fifo, os.O_WRONLY)  # waits for a reader
                opened.set()
                os.close(fd)
            except OSError:
                opened.set()
        threading.Thread(target=writer, daemon=True).start()
        path = os.path.join(self.dir, "f.zvr")
        text = 'let a: string = read("fifo");\nlet b: string = read("/dev/zero");\noutput a;\n'
        self.assertEqual(self.diagnostics(self.server.open(path, text)), [])
        self.assertFalse(opened.wait(0.3))
        os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))  # lets the writer go
        opened.wait(5)

    def test_versions_are_echoed_as_given(self):
        self.server.initialize()
        path = os.path.join(self.dir, "v.zvr")
        for version in (2**63 - 1, 2**63, 2**64 - 1, 0):
            published = self.server.open(path, "output 1;\n", version)
            self.assertEqual(published["params"]["version"], version)

    def test_files_resolve_against_the_document_folder(self):
        self.server.initialize()
        folder = os.path.join(self.dir, "my scripts")
        os.mkdir(folder)
        with open(os.path.join(folder, "data.txt"), "w") as f:
            f.write("5")
        os.mkfifo(os.path.join(folder, "pipe"))
        path = os.path.join(folder, "s.zvr")
        cases = [
            # Found beside the script, not in the server's working directory;
            # deleting it is only checked, never done.
            ('let s: string = read("data.txt");\ndel("data.txt");\n', []),
            ('let s: string = read("missing.txt");\n',
             [(0, 1, "FileError: The following file does not exist")]),
            ('output 1;\ndel("missing.txt");\n', [(1, 1, "FileError: The following file does not exist")]),
            # A FIFO with no writer reads as empty text instead of blocking.
            ('let s: string = read("pipe");\noutput s;\n', []),
        ]
        for i, (text, want) in enumerate(cases):
            published = self.server.open(path + str(i), text)
            self.assertEqual(self.diagnostics(published), want, text)
        self.assertTrue(os.path.exists(os.path.join(folder, "data.txt")))


def main():
    global PROGRAM
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
