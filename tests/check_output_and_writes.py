#!/usr/bin/env python3
"""Output that is never lost or misreported, and the modes of script writes.

Usage: check_output_and_writes.py PATH-TO-ZVR-CLI

Each case runs the program in a fresh temporary directory. The program is
started with the default action for SIGINT, SIGTERM and SIGHUP unless a
case says otherwise (a background job of a shell would start with SIGINT
ignored).
"""
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None
END_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

# Prints a line, then leaves a marker file, then runs until stopped.
PRINT_THEN_LOOP = """let data: string = "ready";
output "printed before the signal";
write("marker", data);
let x: int = 1;
while x == 1 {
    x += 0;
}
"""

ENDLESS = """let x: int = 1;
while x == 1 {
    output "line";
}
"""


def defaults(ignored=()):
    def setup():
        for sig in END_SIGNALS:
            signal.signal(sig, signal.SIG_IGN if sig in ignored else signal.SIG_DFL)
    return setup


def wait_for(predicate, what, seconds=20):
    deadline = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting for {what}")
        time.sleep(0.02)


class Case(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="zvr-out-")
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def put(self, name, data):
        with open(self.path(name), "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def start(self, script, stdout, ignored=(), **kw):
        self.put("s.zvr", script)
        proc = subprocess.Popen([BINARY, "run", "s.zvr"], cwd=self.dir, stdout=stdout, stderr=subprocess.PIPE,
                                preexec_fn=defaults(ignored), **kw)
        self.addCleanup(lambda: (proc.poll() is None and proc.kill(), proc.wait()))
        return proc


class Signals(Case):
    def run_until_marker(self, ignored=()):
        out = open(self.path("out.txt"), "wb")
        self.addCleanup(out.close)
        proc = self.start(PRINT_THEN_LOOP, out, ignored)
        wait_for(lambda: os.path.exists(self.path("marker")) or proc.poll() is not None, "the marker")
        if proc.poll() is not None:
            self.fail(f"ended early with status {proc.returncode}: {proc.stderr.read()!r}")
        return proc

    def test_signal_flushes_then_dies_by_it(self):
        for sig in END_SIGNALS:
            with self.subTest(signal=sig.name):
                for name in ("marker", "out.txt"):
                    if os.path.exists(self.path(name)):
                        os.remove(self.path(name))
                proc = self.run_until_marker()
                proc.send_signal(sig)
                self.assertEqual(proc.wait(timeout=20), -sig)
                self.assertEqual(self.read("out.txt"), b"printed before the signal\n")

    def test_signal_ends_the_run_while_the_pipe_is_full(self):
        for sig in END_SIGNALS:
            with self.subTest(signal=sig.name):
                r, w = os.pipe()  # nobody reads: the pipe fills up and the run waits
                proc = self.start(ENDLESS, w)
                os.close(w)
                try:
                    time.sleep(0.3)
                    self.assertIsNone(proc.poll())
                    proc.send_signal(sig)
                    self.assertEqual(proc.wait(timeout=10), -sig)
                finally:
                    os.close(r)

    def test_signal_ignored_at_start_stays_ignored(self):
        proc = self.run_until_marker(ignored=(signal.SIGINT,))
        proc.send_signal(signal.SIGINT)
        with self.assertRaises(subprocess.TimeoutExpired):
            proc.wait(timeout=0.5)
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(timeout=20), -signal.SIGTERM)
        self.assertEqual(self.read("out.txt"), b"printed before the signal\n")

    def test_interrupt_during_key_wait_prints_no_value(self):
        self.put("bin.dat", bytes(range(256)))
        out = open(self.path("out.txt"), "wb")
        self.addCleanup(out.close)
        proc = self.start('let data: string = read("bin.dat");\noutput "before";\noutput data;\n', out,
                          stdin=subprocess.PIPE)
        wait_for(lambda: b"press Enter" in self.read("out.txt") or proc.poll() is not None, "the warning")
        proc.send_signal(signal.SIGINT)
        self.assertEqual(proc.wait(timeout=20), -signal.SIGINT)
        got = self.read("out.txt")
        self.assertTrue(got.startswith(b"before\n\033[31m--- WARNING"), got)
        self.assertTrue(got.endswith(b"Or press Enter to continue regardless\n"), got)


class StdoutFailures(Case):
    def test_reader_gone_ends_by_sigpipe(self):
        proc = self.start(ENDLESS, subprocess.PIPE)
        head = subprocess.Popen(["head", "-1"], stdin=proc.stdout, stdout=subprocess.PIPE)
        proc.stdout.close()
        self.assertEqual(head.communicate(timeout=20)[0], b"line\n")
        self.assertEqual(proc.wait(timeout=20), -signal.SIGPIPE)
        self.assertEqual(proc.stderr.read(), b"")

    def test_reader_gone_with_sigpipe_ignored_is_status_2(self):
        def ignore_pipe():
            defaults()()
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        self.put("s.zvr", ENDLESS)
        proc = subprocess.Popen([BINARY, "run", "s.zvr"], cwd=self.dir, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, preexec_fn=ignore_pipe)
        self.addCleanup(lambda: (proc.poll() is None and proc.kill(), proc.wait()))
        head = subprocess.Popen(["head", "-1"], stdin=proc.stdout, stdout=subprocess.PIPE)
        proc.stdout.close()
        self.assertEqual(head.communicate(timeout=20)[0], b"line\n")
        self.assertEqual(proc.wait(timeout=20), 2)
        self.assertEqual(proc.stderr.read(), b"write standard output: Broken pipe\n")

    def test_write_failure_is_status_2_with_one_line(self):
        script_error = 'output "first";\nlet x: int = "text";\n'
        cases = [
            ("full device", 'output "hello";\n', lambda: open("/dev/full", "wb"), "No space left on device"),
            ("full device, error box", script_error, lambda: open("/dev/full", "wb"), "No space left on device"),
            ("closed descriptor", 'output "hello";\n', None, "Bad file descriptor"),
        ]
        for name, script, target, message in cases:
            with self.subTest(name):
                self.put("s.zvr", script)
                stdout = target() if target else None
                close = (lambda: os.close(1)) if target is None else (lambda: None)
                proc = subprocess.run([BINARY, "run", "s.zvr"], cwd=self.dir, stdout=stdout,
                                      stderr=subprocess.PIPE, preexec_fn=close, timeout=20)
                if stdout:
                    stdout.close()
                self.assertEqual(proc.returncode, 2)
                lines = proc.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(message, lines[0])


class NonBlocking(Case):
    """Descriptors that the parent made non-blocking, with the other end
    slow to start: the run waits for them as for blocking ones."""

    def test_nonblocking_stdout_with_a_late_reader(self):
        lines = 20000  # about 200 KB: far more than a pipe holds
        self.put("s.zvr", f'repeat i -> {lines} {{ output "line ", i; }}\n')
        r, w = os.pipe()
        os.set_blocking(w, False)
        proc = subprocess.Popen([BINARY, "run", "s.zvr"], cwd=self.dir, stdout=w, stderr=subprocess.PIPE,
                                preexec_fn=defaults())
        self.addCleanup(lambda: (proc.poll() is None and proc.kill(), proc.wait()))
        os.close(w)
        time.sleep(0.5)  # the pipe fills up before anyone reads
        with os.fdopen(r, "rb") as reader:
            got = reader.read()
        self.assertEqual(proc.wait(timeout=20), 0, proc.stderr.read())
        self.assertEqual(got, b"".join(b"line %d\n" % i for i in range(lines)))

    def test_nonblocking_stdin_with_a_late_writer(self):
        cases = [
            # (arguments, script file, what the writer sends, output)
            (["run", "-"], None, b'output "from stdin";\n', b"from stdin\n"),
            (["run", "s.zvr"], 'let x: string = read("/dev/stdin");\noutput "got: ", x, "|";\n', b"late text",
             b"got: late text|\n"),
        ]
        for args, script, sent, want in cases:
            with self.subTest(args):
                if script:
                    self.put("s.zvr", script)
                r, w = os.pipe()
                os.set_blocking(r, False)
                proc = subprocess.Popen([BINARY, *args], cwd=self.dir, stdin=r, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, preexec_fn=defaults())
                os.close(r)
                time.sleep(0.3)  # the run finds nothing to read yet
                try:
                    os.write(w, sent)
                except BrokenPipeError:
                    pass  # the run has given up already: its status tells
                os.close(w)
                out, err = proc.communicate(timeout=20)
                self.assertEqual((proc.returncode, out), (0, want), err)


class FullDisk(Case):
    """write() and append() on a file system that runs out of room: a
    failure leaves no trace. The file system is a small tmpfs mounted in
    the case's own directory (as root; elsewhere the case is skipped)."""

    def setUp(self):
        super().setUp()
        self.mnt = self.path("mnt")
        os.mkdir(self.mnt)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0755", "tmpfs", self.mnt],
                           capture_output=True)
        if r.returncode != 0:
            self.skipTest(f"cannot mount a tmpfs here: {r.stderr.decode().strip() or r.returncode}")
        self.mounted = True
        # 1 MiB of text outside the small file system, for the script to write into it.
        self.put("big.txt", "0123456789abcdef" * 65536)

    def tearDown(self):
        if getattr(self, "mounted", False):
            subprocess.run(["umount", "-l", self.mnt], capture_output=True)
        super().tearDown()

    def fill(self):
        """Takes every free block of the small file system."""
        fd = os.open(os.path.join(self.mnt, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(fd, b"\0" * 4096):
                pass
        except OSError:
            pass
        finally:
            os.close(fd)

    def test_failed_writes_leave_no_trace(self):
        old = b"the old text, kept whole\n"
        keep = os.path.join(self.mnt, "keep.txt")
        cases = [
            # (statement, path it names, message on standard error)
            ('write("mnt/keep.txt", big);', "mnt/keep.txt", "write mnt/keep.txt: No space left on device"),
            ('write("link", big, 600);', "link", "write link: No space left on device"),
            ('append("mnt/keep.txt", big);', "mnt/keep.txt", "write mnt/keep.txt: No space left on device"),
            ('write("mnt/new.txt", big);', "mnt/new.txt", "write mnt/new.txt: No space left on device"),
        ]
        for statement, _, message in cases:
            with self.subTest(statement):
                for name in ("filler", "keep.txt", "twin.txt", "new.txt"):
                    if os.path.exists(os.path.join(self.mnt, name)):
                        os.remove(os.path.join(self.mnt, name))
                with open(keep, "wb") as f:
                    f.write(old)
                os.chmod(keep, 0o640)
                os.link(keep, os.path.join(self.mnt, "twin.txt"))
                if not os.path.lexists(self.path("link")):
                    os.symlink("mnt/keep.txt", self.path("link"))
                before = os.stat(keep)
                self.fill()
                self.put("s.zvr", f'let big: string = read("big.txt");\n{statement}\noutput "not reached";\n')
                r = subprocess.run([BINARY, "run", "s.zvr"], cwd=self.dir, capture_output=True, timeout=20)
                self.assertEqual((r.returncode, r.stdout), (2, b""), r.stderr)
                self.assertEqual(r.stderr.decode().strip(), message)
                with open(keep, "rb") as f:
                    self.assertEqual(f.read(), old)
                after = os.stat(keep)
                self.assertEqual((after.st_ino, after.st_nlink, stat.S_IMODE(after.st_mode), after.st_uid),
                                 (before.st_ino, 2, 0o640, before.st_uid))
                self.assertTrue(os.path.islink(self.path("link")))
                self.assertFalse(os.path.exists(os.path.join(self.mnt, "new.txt")))

    def test_write_that_fits_keeps_inode_links_and_mode(self):
        keep = os.path.join(self.mnt, "keep.txt")
        with open(keep, "wb") as f:
            f.write(b"x" * 50000)
        os.chmod(keep, 0o604)
        os.link(keep, os.path.join(self.mnt, "twin.txt"))
        before = os.stat(keep)
        for text in ("short", "a longer text " * 4000):  # shrinks, then grows past the old end
            with self.subTest(len(text)):
                self.put("s.zvr", f'let t: string = "{text}";\nwrite("mnt/keep.txt", t);\n')
                r = subprocess.run([BINARY, "run", "s.zvr"], cwd=self.dir, capture_output=True, timeout=20)
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(os.path.join(self.mnt, "twin.txt"), "rb") as f:
                    self.assertEqual(f.read(), text.encode())
                after = os.stat(keep)
                self.assertEqual((after.st_ino, after.st_nlink, stat.S_IMODE(after.st_mode)),
                                 (before.st_ino, 2, 0o604))


class WriteModes(Case):
    SCRIPT = """let data: string = "hello";
write("new_default.txt", data);
write("new_given.txt", data, 640);
write("old_default.txt", data);
write("old_given.txt", data, 604);
"""

    def test_modes(self):
        expected = {
            0o077: {"new_default.txt": 0o600, "new_given.txt": 0o640, "old_default.txt": 0o600,
                    "old_given.txt": 0o604},
            0o022: {"new_default.txt": 0o644, "new_given.txt": 0o640, "old_default.txt": 0o600,
                    "old_given.txt": 0o604},
        }
        for umask, modes in expected.items():
            with self.subTest(umask=oct(umask)):
                for name in modes:
                    if os.path.exists(self.path(name)):
                        os.remove(self.path(name))
                for name in ("old_default.txt", "old_given.txt"):
                    self.put(name, "previous text")
                    os.chmod(self.path(name), 0o600)
                self.put("s.zvr", self.SCRIPT)
                proc = subprocess.run([BINARY, "run", "s.zvr"], cwd=self.dir, capture_output=True, umask=umask,
                                      timeout=20)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                for name, mode in modes.items():
                    self.assertEqual(self.read(name), b"hello")
                    got = stat.S_IMODE(os.stat(self.path(name)).st_mode)
                    self.assertEqual(oct(got), oct(mode), name)


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main()
