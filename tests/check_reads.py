#!/usr/bin/env python3
"""What run and check read: a pipe, FIFO or device that a script reads is
read once, by the run, when its statement runs; check never opens one.
Input without an end (a script from `yes`, a read() of /dev/zero) stops at
its documented cap with a message and status 2, within an address space
that leaves no room for more.

Usage: check_reads.py PATH-TO-ZVR-CLI

Each case runs the program in a fresh temporary directory.
"""
import os
import resource
import subprocess
import sys
import tempfile
import threading
import unittest

BINARY = None
TIMEOUT = 20

MIB = 1 << 20
CAP_MESSAGES = {
    "script": b"script - is too big: a script may hold at most 512 MiB\n",
    "read": b"read /dev/zero: file too big: read() takes at most 512 MiB\n",
}

READ_FIFO = 'let x: string = read("fifo");\noutput "got: ", x, "|";\n'


class Case(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="zvr-reads-")
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def put(self, name, data):
        with open(self.path(name), "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)

    def run_zvr(self, *args, **kw):
        kw.setdefault("capture_output", True)
        return subprocess.run([BINARY, *args], cwd=self.dir, timeout=TIMEOUT, **kw)

    def fifo_writer(self, data):
        """A FIFO that one writer fills once: the writer waits for a reader,
        writes `data` and closes."""
        os.mkfifo(self.path("fifo"))
        done = threading.Event()

        def write():
            try:
                with open(self.path("fifo"), "wb") as f:
                    f.write(data)
            except OSError:
                pass
            done.set()

        threading.Thread(target=write, daemon=True).start()

        def release():
            # A writer still waiting for a reader is let go.
            if not done.is_set():
                fd = os.open(self.path("fifo"), os.O_RDONLY | os.O_NONBLOCK)
                done.wait(5)
                os.close(fd)
        self.addCleanup(release)
        return done


class SpecialFiles(Case):
    def test_run_reads_a_fifo_once(self):
        self.put("s.zvr", READ_FIFO)
        self.fifo_writer(b"from the writer")
        r = self.run_zvr("run", "s.zvr")
        self.assertEqual((r.returncode, r.stdout), (0, b"got: from the writer|\n"), r.stderr)

    def test_check_leaves_a_fifo_unopened(self):
        self.put("s.zvr", READ_FIFO)
        done = self.fifo_writer(b"for the run")
        r = self.run_zvr("check", "s.zvr")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        # The writer still waits for its reader: the data is all there.
        self.assertFalse(done.is_set())
        with open(self.path("fifo"), "rb") as f:
            self.assertEqual(f.read(), b"for the run")



def sanitized():
    with open(BINARY, "rb") as f:
        return b"__asan_init" in f.read()


def address_space(mib):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (mib * MIB, mib * MIB))
    return limit


class Caps(Case):
    def test_endless_input_stops_at_the_cap(self):
        if sanitized():
            self.skipTest("the address sanitizer cannot start within a limited address space")
        # 1,200 MiB of address space: room for a text at its cap of 512 MiB
        # while it grows, not for growing past it.
        line = b'output "' + b"x" * 1000 + b'";'
        self.put("zero.zvr", 'let x: string = read("/dev/zero");\noutput "never";\n')
        cases = [
            ("script", ["run", "-"], ["yes", line]),
            ("read", ["run", "zero.zvr"], None),
        ]
        for name, args, feeder in cases:
            with self.subTest(name):
                feed = subprocess.Popen(feeder, stdout=subprocess.PIPE) if feeder else None
                try:
                    r = self.run_zvr(*args, stdin=feed.stdout if feed else subprocess.DEVNULL,
                                     preexec_fn=address_space(1200))
                finally:
                    if feed:
                        feed.stdout.close()
                        feed.kill()
                        feed.wait()
                self.assertEqual((r.returncode, r.stdout, r.stderr), (2, b"", CAP_MESSAGES[name]))

    def test_regular_files_over_the_cap_are_refused_unread(self):
        with open(self.path("big"), "wb") as f:
            f.truncate(513 * MIB)  # sparse: no disk used, and never read
        self.put("s.zvr", 'output "first";\nlet x: string = read("big");\n')
        read_message = b"read big: file too big: read() takes at most 512 MiB\n"
        cases = [
            (["run", "big"], b"script big is too big: a script may hold at most 512 MiB\n"),
            # Found while checking, before anything runs.
            (["check", "s.zvr"], read_message),
            (["run", "s.zvr"], read_message),
        ]
        for args, message in cases:
            with self.subTest(args):
                r = self.run_zvr(*args, preexec_fn=None if sanitized() else address_space(256))
                self.assertEqual((r.returncode, r.stdout, r.stderr), (2, b"", message))


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main()
