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

    def test_initialize_advertises_incremental_sync_and_the_features(self):
        reply = self.server.initialize()
        self.assertEqual(reply["id"], 1)
        caps = reply["result"]["capabilities"]
        self.assertEqual(caps["textDocumentSync"], {"openClose": True, "change": 2})
        for provider in ("hoverProvider", "definitionProvider", "referencesProvider", "documentHighlightProvider",
                         "documentSymbolProvider", "foldingRangeProvider", "documentFormattingProvider"):
            self.assertIs(caps[provider], True, provider)
        self.assertIn("completionProvider", caps)
        # Rename options with prepareProvider only go to a client that asks first.
        self.assertIs(caps["renameProvider"], True)
        s = Server(self.cwd)
        try:
            s.request(1, "initialize", {"capabilities": {"textDocument": {"rename": {"prepareSupport": True}}}})
            self.assertEqual(s.recv()["result"]["capabilities"]["renameProvider"], {"prepareProvider": True})
        finally:
            s.kill()
            for f in (s.proc.stdin, s.proc.stdout, s.proc.stderr):
                f.close()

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
            (json.dumps({"jsonrpc": "2.0", "id": 4, "method": "textDocument/signatureHelp"}).encode(), 4, -32601),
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


# --- the language features -------------------------------------------------------

FULL_CAPS = {"textDocument": {
    "completion": {"completionItem": {"snippetSupport": True}},
    "hover": {"contentFormat": ["markdown", "plaintext"]},
    "documentSymbol": {"hierarchicalDocumentSymbolSupport": True},
    "rename": {"prepareSupport": True}}}


def rng(l1, c1, l2, c2):
    return {"start": {"line": l1, "character": c1}, "end": {"line": l2, "character": c2}}


def utf16_index(line, character):
    """The index in a Python string of a UTF-16 position on that line."""
    units = 0
    for i, ch in enumerate(line):
        if units >= character:
            return i
        units += 2 if ord(ch) > 0xFFFF else 1
    return len(line)


def apply_edits(text, edits):
    lines = text.split("\n")

    def offset(pos):
        return sum(len(l) + 1 for l in lines[:pos["line"]]) + utf16_index(lines[pos["line"]], pos["character"])

    for e in sorted(edits, key=lambda e: (e["range"]["start"]["line"], e["range"]["start"]["character"]),
                    reverse=True):
        a, b = offset(e["range"]["start"]), offset(e["range"]["end"])
        text = text[:a] + e["newText"] + text[b:]
    return text


class FeatureTest(unittest.TestCase):
    """Each request on small scripts, with the answers the scripts call for."""

    caps = FULL_CAPS

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.server = Server(self.tmp.name)
        self.server.request(1, "initialize", {"processId": None, "rootUri": None, "capabilities": self.caps})
        self.server.recv()
        self.server.notify("initialized", {})
        self.next_id = 100
        self.count = 0

    def tearDown(self):
        self.server.kill()
        for f in (self.server.proc.stdin, self.server.proc.stdout, self.server.proc.stderr):
            f.close()
        self.tmp.cleanup()

    def open(self, text):
        """Opens `text` as a new document; returns its uri and the diagnostics published."""
        self.count += 1
        uri = uri_of(os.path.join(self.tmp.name, "doc%d.zvr" % self.count))
        self.server.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "zivran",
                                                                     "version": 1, "text": text}})
        published = self.server.recv()
        self.assertEqual(published["params"]["uri"], uri)
        return uri, published["params"]["diagnostics"]

    def ask(self, method, uri, **params):
        self.next_id += 1
        params["textDocument"] = {"uri": uri}
        self.server.request(self.next_id, method, params)
        reply = self.server.recv()
        self.assertEqual(reply["id"], self.next_id)
        return reply

    def result(self, method, uri, line=None, character=None, **params):
        if line is not None:
            params["position"] = {"line": line, "character": character}
        reply = self.ask(method, uri, **params)
        self.assertNotIn("error", reply, (method, line, character))
        return reply["result"]

    def change(self, uri, version, changes):
        self.server.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version},
                                                      "contentChanges": changes})
        published = self.server.recv()
        self.assertEqual(published["params"]["version"], version)
        return published["params"]["diagnostics"]

    @staticmethod
    def marks(diagnostics):
        return [(d["range"], d["severity"], d["message"]) for d in diagnostics]

    # --- diagnostics and synchronisation -----------------------------------------

    def test_diagnostics_mark_the_offending_token_and_every_warning(self):
        not_found = "VariableNotFound: This variable was not found"
        cases = [
            ("let x: int = 5;\noutput y;\n", [(rng(1, 7, 1, 8), 1, not_found)]),
            # UTF-16 columns: the emoji counts two, the accented letter one.
            ('write("\U0001F600\u00e9.txt", ghost);\n', [(rng(0, 17, 0, 22), 1, not_found)]),
            ("\toutput ghost;\n", [(rng(0, 8, 0, 13), 1, not_found)]),
            ("let c: char = 'ab';\n", [(rng(0, 14, 0, 18), 1, "LexerErr: Invalid char")]),
            # Every warning, each on its statement's first token, then the error.
            ("output 1;\n5;\n   stray;\noutput y;\n",
             [(rng(1, 0, 1, 1), 2, '"5" starts no statement; skipped'),
              (rng(2, 3, 2, 8), 2, '"stray" starts no statement; skipped'),
              (rng(3, 7, 3, 8), 1, not_found)]),
            ("/* note */\nlet x: int = 1;\n*/\n",
             [(rng(0, 0, 0, 2), 2, '"/*" comments out lines 2 to 3; a block comment ends only at a line that '
                                   'reads "*/"')]),
            # A missing token marks its whole line.
            ("output 1;\nlet x: int =\n", [(rng(1, 0, 1, 12), 1,
                                              "UnknownValue: The following value could not be correctly parsed")]),
        ]
        for text, want in cases:
            _, diagnostics = self.open(text)
            self.assertEqual(self.marks(diagnostics), want, text)

    def test_incremental_changes(self):
        uri, diagnostics = self.open('let x: int = 5;\nwrite("\U0001F600", x);\n')
        self.assertEqual(diagnostics, [])
        # Applied in order, each on the text the one before left; the emoji
        # is two UTF-16 units.
        diagnostics = self.change(uri, 2, [
            {"range": rng(1, 7, 1, 9), "text": "abc"},
            {"range": rng(1, 13, 1, 14), "text": "ghost"},
            {"range": rng(0, 0, 0, 0), "text": "output 1;\n"},
        ])
        self.assertEqual([d["range"] for d in diagnostics], [rng(2, 13, 2, 18)])
        # A deletion across a line end.
        diagnostics = self.change(uri, 3, [{"range": rng(0, 0, 1, 0), "text": ""}])
        self.assertEqual([d["range"] for d in diagnostics], [rng(1, 13, 1, 18)])
        # A change without a range is the whole text; a range past the end
        # is moved onto the end.
        self.assertEqual(self.change(uri, 4, [{"text": "output 2;\n"}]), [])
        diagnostics = self.change(uri, 5, [{"range": rng(99, 0, 99, 5), "text": "output ghost;\n"}])
        self.assertEqual([d["range"] for d in diagnostics], [rng(1, 7, 1, 12)])

    # --- completion ---------------------------------------------------------------

    def labels(self, uri, line, character):
        items = self.result("textDocument/completion", uri, line, character)["items"]
        return {i["label"]: i for i in items}

    def test_completion(self):
        uri, _ = self.open('let count: int = 1;\n'
                           'let name: string = "Ann";\n'
                           'if count > 0 {\n'
                           '    output c\n'
                           '}\n'
                           'let later: float = 2.5;\n'
                           '// a comment c\n'
                           'output "text c";\n'
                           'let t: \n')
        # A value: the variables declared above (with their types), true and false.
        items = self.labels(uri, 3, 11)
        self.assertEqual(items["count"]["detail"], "int")
        self.assertEqual(items["name"]["detail"], "string")
        self.assertNotIn("later", items)
        self.assertTrue({"true", "false"} <= set(items))
        self.assertNotIn("let", items)
        # What is typed narrows the list.
        self.assertEqual(set(self.labels(uri, 3, 12)), {"count"})
        # At a statement's start: keywords, file functions, variables, and
        # snippets for a client that takes them.
        items = self.labels(uri, 4, 0)
        self.assertTrue({"let", "output", "if", "while", "repeat", "write", "del", "count"} <= set(items))
        snippets = [i for i in self.result("textDocument/completion", uri, 4, 0)["items"] if i["kind"] == 15]
        self.assertEqual(sorted(i["label"] for i in snippets), ["if", "let", "repeat", "while"])
        self.assertTrue(all(i["insertTextFormat"] == 2 and "$" in i["insertText"] for i in snippets))
        # After "let NAME:" only the types.
        self.assertEqual(set(self.labels(uri, 8, 7)), {"int", "float", "bool", "string", "char", "order", "ord"})
        # Nothing inside a comment or a text.
        self.assertEqual(self.labels(uri, 6, 14), {})
        self.assertEqual(self.labels(uri, 7, 14), {})

    def test_completion_offers_the_nearest_thousand_variables(self):
        def name(i):  # letters only: a digit would split a name
            return "v" + "".join(chr(ord("a") + (i // 26 ** k) % 26) for k in range(3))
        text = "".join("let %s: int = %d;\n" % (name(i), i) for i in range(1200)) + "output \n"
        uri, _ = self.open(text)
        answer = self.result("textDocument/completion", uri, 1200, 7)
        variables = {i["label"] for i in answer["items"] if i["kind"] == 6}
        self.assertTrue(answer["isIncomplete"])
        self.assertEqual(variables, {name(i) for i in range(200, 1200)})
        # With letters typed the list is whole again.
        self.change(uri, 2, [{"range": rng(1200, 7, 1200, 7), "text": "vaa"}])
        answer = self.result("textDocument/completion", uri, 1200, 10)
        self.assertFalse(answer["isIncomplete"])
        self.assertEqual({i["label"] for i in answer["items"]}, {name(0), name(676)})

    def test_completion_and_hover_while_the_text_does_not_parse(self):
        uri, diagnostics = self.open("let total: int = 0;\n"
                                     "while total < 3 {\n"
                                     '    let inner: string = "x";\n'
                                     '    output "unclosed\n'
                                     "    output to\n")
        self.assertEqual(self.marks(diagnostics)[0][2], "String ranged out")
        items = self.labels(uri, 4, 13)
        self.assertEqual((set(items), items["total"]["detail"]), ({"total"}, "int"))
        self.assertTrue({"total", "inner"} <= set(self.labels(uri, 4, 11)))
        hover = self.result("textDocument/hover", uri, 1, 8)["contents"]["value"]
        self.assertIn("total: int", hover)
        self.assertIn("line 1", hover)
        self.assertIn("`0`", hover)
        # The names of the lines the lexer takes still lead to their declarations.
        self.assertEqual(self.result("textDocument/definition", uri, 1, 8)["range"], rng(0, 4, 0, 9))
        self.assertEqual(len(self.result("textDocument/documentHighlight", uri, 1, 8)), 2)

    # --- hover ----------------------------------------------------------------------

    def test_hover(self):
        uri, diagnostics = self.open("let sum: int = 2 + 3;\n"
                                     "let count: int = 4;\n"
                                     "let count: int = 7;\n"
                                     "repeat i -> count {\n"
                                     "    output i, sum;\n"
                                     "}\n"
                                     'write("f.txt", count);\n'
                                     'output "words";\n')
        self.assertEqual(diagnostics, [])

        def hover(line, character):
            return self.result("textDocument/hover", uri, line, character)

        h = hover(4, 15)  # sum: its value as the check computed it
        self.assertEqual(h["contents"]["kind"], "markdown")
        self.assertEqual(h["contents"]["value"], "```zivran\nsum: int\n```\nDeclared on line 1. Value: `5`.")
        self.assertEqual(h["range"], rng(4, 14, 4, 17))
        # A use goes with the nearest declaration above it.
        self.assertIn("Declared on line 3. Value: `7`.", hover(3, 13)["contents"]["value"])
        self.assertIn("Declared on line 2. Value: `4`.", hover(1, 5)["contents"]["value"])
        # The counter of a repeat has no value of its own.
        self.assertEqual(hover(4, 11)["contents"]["value"], "```zivran\ni: int\n```\nDeclared on line 4.")
        # Words of the language: one line of help.
        for line, character, word in ((0, 1, "declares a variable"), (4, 6, "prints"), (6, 2, "file"),
                                      (0, 9, "whole number"), (3, 2, "COUNT")):
            value = hover(line, character)["contents"]["value"]
            self.assertIn(word, value)
            self.assertNotIn("\n", value)
        # A text, or nothing at all, has no hover.
        self.assertIsNone(hover(7, 10))
        self.assertIsNone(hover(5, 1))

    def test_hover_in_plain_text_for_a_client_without_markdown(self):
        self.tearDown()
        self.caps = {}
        self.setUp()
        uri, _ = self.open("let x: int = 5;\noutput x;\n")
        contents = self.result("textDocument/hover", uri, 1, 7)["contents"]
        self.assertEqual(contents, {"kind": "plaintext", "value": "x: int\nDeclared on line 1. Value: 5."})

    # --- definition, references, highlights, rename -----------------------------------------

    NAMES = ("let x: int = 1;\n"
             "output x;\n"
             "let x: int = 2;\n"
             "if x > 1 {\n"
             '    output x, "x";\n'
             "}\n"
             'let s: string = "a" + x + "b";\n'
             "// x in a comment\n")

    def test_definition_references_and_highlights(self):
        uri, diagnostics = self.open(self.NAMES)
        self.assertEqual(diagnostics, [])
        definition = lambda line, ch: self.result("textDocument/definition", uri, line, ch)
        self.assertEqual(definition(1, 7), {"uri": uri, "range": rng(0, 4, 0, 5)})
        self.assertEqual(definition(3, 3)["range"], rng(2, 4, 2, 5))  # the nearest declaration above
        self.assertEqual(definition(4, 15)["range"], rng(2, 4, 2, 5))  # a quoted item the output takes as x
        self.assertEqual(definition(2, 4)["range"], rng(2, 4, 2, 5))  # a declaration is its own
        self.assertIsNone(definition(6, 22))  # a piece joined with "+" is its own text
        self.assertIsNone(definition(0, 13))  # a literal

        uses = [rng(1, 7, 1, 8), rng(3, 3, 3, 4), rng(4, 11, 4, 12), rng(4, 15, 4, 16)]
        declarations = [rng(0, 4, 0, 5), rng(2, 4, 2, 5)]
        for line, ch in ((1, 7), (2, 4), (4, 15)):
            with_decl = self.result("textDocument/references", uri, line, ch, context={"includeDeclaration": True})
            self.assertEqual(sorted(json.dumps(r["range"], sort_keys=True) for r in with_decl),
                             sorted(json.dumps(r, sort_keys=True) for r in uses + declarations))
            self.assertTrue(all(r["uri"] == uri for r in with_decl))
            without = self.result("textDocument/references", uri, line, ch, context={"includeDeclaration": False})
            self.assertEqual(sorted(json.dumps(r["range"], sort_keys=True) for r in without), sorted(json.dumps(r, sort_keys=True) for r in uses))
        self.assertEqual(self.result("textDocument/references", uri, 6, 22, context={"includeDeclaration": True}), [])

        highlights = self.result("textDocument/documentHighlight", uri, 0, 4)
        self.assertEqual(sorted((json.dumps(h["range"], sort_keys=True), h["kind"]) for h in highlights),
                         sorted([(json.dumps(r, sort_keys=True), 3) for r in declarations] + [(json.dumps(r, sort_keys=True), 2) for r in uses]))

    def test_rename(self):
        uri, _ = self.open(self.NAMES)
        prepared = self.result("textDocument/prepareRename", uri, 1, 7)
        self.assertEqual(prepared, {"range": rng(1, 7, 1, 8), "placeholder": "x"})
        for line, ch, why in ((0, 1, "keyword"), (0, 8, "type"), (0, 13, "literal"), (6, 17, "literal"),
                              (3, 0, "keyword"), (6, 22, "text")):
            reply = self.ask("textDocument/prepareRename", uri, position={"line": line, "character": ch})
            self.assertEqual(reply["error"]["code"], -32803, (line, ch))
            self.assertIn(why, reply["error"]["message"])

        edit = self.result("textDocument/rename", uri, 4, 11, newName="total")
        self.assertEqual(list(edit["changes"]), [uri])
        self.assertEqual(apply_edits(self.NAMES, edit["changes"][uri]),
                         "let total: int = 1;\n"
                         "output total;\n"
                         "let total: int = 2;\n"
                         "if total > 1 {\n"
                         '    output total, "total";\n'
                         "}\n"
                         'let s: string = "a" + x + "b";\n'
                         "// x in a comment\n")
        # Names that are no names, words of the language, and names that
        # already stand in the script (as a variable or inside a text).
        for bad in ("2x", "x2", "let", "order", "", "s", "a", "istrue", "é"):
            reply = self.ask("textDocument/rename", uri, position={"line": 1, "character": 7}, newName=bad)
            self.assertEqual(reply.get("error", {}).get("code"), -32803, bad)
        reply = self.ask("textDocument/rename", uri, position={"line": 1, "character": 7})
        self.assertEqual(reply["error"]["code"], -32602)
        # A text the parser refuses is not renamed.
        self.change(uri, 2, [{"range": rng(5, 0, 5, 1), "text": ""}])
        reply = self.ask("textDocument/rename", uri, position={"line": 1, "character": 7}, newName="total")
        self.assertEqual(reply["error"]["code"], -32803)

    def test_a_renamed_script_runs_the_same(self):
        text = ('let n: int = 2;\nrepeat k -> n {\n    output k, "n";\n}\nlet m: order = [n, "n", 5];\n'
                'output m;\nn += 1;\noutput n;\n')
        uri, _ = self.open(text)
        edit = self.result("textDocument/rename", uri, 0, 4, newName="limit")
        renamed = apply_edits(text, edit["changes"][uri])
        runs = []
        for script in (text, renamed):
            path = os.path.join(self.tmp.name, "run.zvr")
            with open(path, "w") as f:
                f.write(script)
            runs.append(subprocess.run([PROGRAM, "run", path], cwd=self.tmp.name, capture_output=True).stdout)
        self.assertNotEqual(renamed, text)
        self.assertEqual(runs[0], runs[1])
        self.assertNotIn(b"Error", runs[0])

    # --- outline ----------------------------------------------------------------------

    OUTLINE = ("let a: int = 1;\n"
               "while a < 3 {\n"
               '    let b: string = "x";\n'
               "    repeat i -> 2 {\n"
               "        a += 1;\n"
               "    }\n"
               "}\n"
               "let c: order = [1, 2];\n")

    def test_document_symbols(self):
        uri, _ = self.open(self.OUTLINE)

        def shape(symbols):
            return [(s["name"], s["kind"], s.get("detail"), shape(s.get("children", []))) for s in symbols]

        symbols = self.result("textDocument/documentSymbol", uri)
        self.assertEqual(shape(symbols), [
            ("a", 13, "int", []),
            ("while a < 3", 3, None, [("b", 13, "string", []),
                                      ("repeat i -> 2", 3, None, [("i", 13, "int", [])])]),
            ("c", 13, "order", []),
        ])
        b = symbols[1]["children"][0]
        self.assertEqual((b["range"], b["selectionRange"]), (rng(2, 4, 2, 24), rng(2, 8, 2, 9)))
        self.assertEqual(symbols[1]["range"], rng(1, 0, 6, 1))
        # While the text does not parse (the while is not closed) the
        # outline still holds every name.
        self.change(uri, 2, [{"range": rng(6, 0, 7, 0), "text": ""}])
        names = []

        def walk(symbols):
            for s in symbols:
                names.append(s["name"])
                walk(s.get("children", []))

        walk(self.result("textDocument/documentSymbol", uri))
        self.assertTrue({"a", "b", "i", "c"} <= set(names))

    def test_document_symbols_flat_for_a_client_without_trees(self):
        self.tearDown()
        self.caps = {}
        self.setUp()
        uri, _ = self.open(self.OUTLINE)
        flat = {s["name"]: s.get("containerName") for s in self.result("textDocument/documentSymbol", uri)}
        self.assertEqual(flat, {"a": None, "while a < 3": None, "b": "while a < 3", "repeat i -> 2": "while a < 3",
                                "i": "repeat i -> 2", "c": None})

    def test_folding_ranges(self):
        uri, _ = self.open("if 1 > 0 {\n"
                           "    output 1;\n"
                           "    output 2;\n"
                           "}\n"
                           "/* note\n"
                           "still note\n"
                           "*/\n"
                           "let t: string = [[[\n"
                           "one\n"
                           "two\n"
                           "]]]\n")
        folds = self.result("textDocument/foldingRange", uri)
        self.assertEqual(sorted((f["startLine"], f["endLine"], f.get("kind")) for f in folds),
                         [(0, 2, None), (4, 6, "comment"), (7, 9, None)])

    def test_formatting(self):
        uri, _ = self.open('let x:int=5\nif x>1{\noutput x,"a"\n}\n\n\n// kept\noutput   x;\n')
        edits = self.result("textDocument/formatting", uri, options={"tabSize": 4, "insertSpaces": True})
        formatted = apply_edits('let x:int=5\nif x>1{\noutput x,"a"\n}\n\n\n// kept\noutput   x;\n', edits)
        self.assertEqual(formatted, 'let x: int = 5;\nif x > 1 {\n    output x, "a";\n}\n\n// kept\noutput x;\n')
        # Formatted already: no edit; only the lines that change are replaced.
        uri, _ = self.open(formatted)
        self.assertEqual(self.result("textDocument/formatting", uri, options={}), [])
        uri, _ = self.open('output 1;\noutput 2;\noutput   3;\noutput 4;\n')
        self.assertEqual(self.result("textDocument/formatting", uri, options={}),
                         [{"range": rng(2, 0, 3, 0), "newText": "output 3;\n"}])
        # A script the lexer refuses is left as it is.
        uri, _ = self.open('output "open\n')
        self.assertIsNone(self.result("textDocument/formatting", uri, options={}))

    # --- requests that cannot be answered -----------------------------------------------

    def test_documents_not_open_and_positions_past_the_end_get_empty_answers(self):
        uri, _ = self.open("let x: int = 1;\noutput x;\n")
        closed = uri_of(os.path.join(self.tmp.name, "never-opened.zvr"))
        positional = ["textDocument/completion", "textDocument/hover", "textDocument/definition",
                      "textDocument/references", "textDocument/documentHighlight"]
        for method in positional + ["textDocument/documentSymbol", "textDocument/foldingRange"]:
            self.assertIn(self.result(method, closed, 0, 0, context={"includeDeclaration": True}), (None, []), method)
        for method in positional:
            for line, ch in ((99, 0), (0, 999), (-1, 0)):
                got = self.result(method, uri, line, ch, context={"includeDeclaration": True})
                self.assertIn(got, (None, [], {"isIncomplete": False, "items": []}), (method, line, ch))
        # A position of the wrong shape, or parameters that are no object.
        self.assertIsNone(self.result("textDocument/hover", uri, position="here"))
        self.server.request(7, "textDocument/hover", [1, 2])
        self.assertEqual(self.server.recv()["error"]["code"], -32602)
        # The server is still there.
        self.assertEqual(self.result("textDocument/definition", uri, 1, 7)["range"], rng(0, 4, 0, 5))


def main():
    global PROGRAM
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
