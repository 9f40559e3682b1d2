#!/usr/bin/env python3
"""What run and check read: a pipe, FIFO or device that a script reads is
read once, by the run, when its statement runs; check never opens one.

Usage: check_reads.py PATH-TO-ZVR-CLI

Each case runs the program in a fresh temporary directory.
"""
import os
import subprocess
import sys
import tempfile
import threading
import unittest

BINARY = None
TIMEOUT = 20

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


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main()
