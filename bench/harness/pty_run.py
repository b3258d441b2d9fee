"""One program in a fresh pseudo-terminal, with the benchmark as its terminal.

The program runs in a session of its own with the pseudo-terminal as its controlling
terminal, as a shell would start it. Every read from the terminal's side is timed the
moment it returns, and the terminal model answers the program's questions at once.
"""

import errno
import fcntl
import os
import select
import signal
import struct
import termios
import time

from harness import procfs
from harness.terminal_model import TerminalModel


def now_ns():
    return time.perf_counter_ns()  # CLOCK_MONOTONIC: the clock the pty reads are timed by


class TerminalRun:
    def __init__(self, argv, env, rows=24, cols=80):
        self.model = TerminalModel(rows, cols)
        self.bytes_received = 0
        self.last_read_ns = None
        self.exit_ns = None
        self.exit_status = None
        self.hung_up = False  # no process has the terminal open any more
        self.paste_answers = None  # the answers held back while a paste fills the terminal
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        slave_path = os.ttyname(slave)
        # Opened again in the child after setsid(), so that it becomes the child's
        # controlling terminal; posix_spawn returns once the program is exec'd.
        actions = [(os.POSIX_SPAWN_OPEN, 0, slave_path, os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)]
        self.slave_path = slave_path
        self.spawn_ns = now_ns()
        try:
            self.pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setsid=True,
                                      setsigdef=(signal.SIGPIPE,))  # Python ignores it; a shell does not
        except OSError:
            os.close(self.master)
            raise
        finally:
            os.close(slave)
        self.pidfd = os.pidfd_open(self.pid)

    # ---- the terminal's side

    def write(self, data):
        """Types `data`; returns the time just before it went to the terminal."""
        sent_ns = now_ns()
        os.write(self.master, data)
        return sent_ns

    def pump(self, seconds, until=None):
        """Reads and answers for `seconds`, or until `until()` is true after a read.

        Returns the time of the read after which `until()` held, else None."""
        deadline = now_ns() + int(seconds * 1e9)
        while True:
            if until is not None and until():
                return self.last_read_ns or now_ns()
            left = deadline - now_ns()
            if left <= 0:
                return None
            watched = [] if self.hung_up else [self.master]
            if self.exit_ns is None:
                watched.append(self.pidfd)
            if not watched:
                time.sleep(left / 1e9)
                return None
            ready, _, _ = select.select(watched, [], [], left / 1e9)
            if self.pidfd in ready:
                self._reap()
            if self.master in ready and self._read() and until is not None and until():
                return self.last_read_ns

    def paste(self, data, seconds, until):
        """Types `data` as fast as the terminal takes it, reading and answering meanwhile.

        Returns the time just before the first byte went, and that of the read after
        which `until()` held once every byte was taken (None past `seconds`). The
        terminal takes a few KiB at a time, so the writes do not wait: a full terminal
        waits for the program to read, and the program may wait for its echo to be read."""
        deadline = now_ns() + int(seconds * 1e9)
        pending = memoryview(data)
        flags = fcntl.fcntl(self.master, fcntl.F_GETFL)
        fcntl.fcntl(self.master, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        self.paste_answers = bytearray()
        first_ns = now_ns()
        try:
            while pending and not self.hung_up and now_ns() < deadline:
                ready, writable, _ = select.select([self.master], [self.master], [],
                                                   max(deadline - now_ns(), 0) / 1e9)
                if ready:
                    self._read()
                if writable:
                    pending = pending[self._write_some(pending):]
        finally:
            fcntl.fcntl(self.master, fcntl.F_SETFL, flags)
            answers, self.paste_answers = self.paste_answers, None
        if pending or self.hung_up:
            return first_ns, None
        if answers:
            os.write(self.master, answers)
        return first_ns, self.pump(max(deadline - now_ns(), 0) / 1e9, until)

    def _write_some(self, data):
        try:
            return os.write(self.master, data)
        except BlockingIOError:
            return 0

    def wait_for_text(self, text, seconds):
        return self.pump(seconds, lambda: self.model.contains(text))

    def wait_quiet(self, quiet_seconds, seconds):
        """Reads until nothing has come for `quiet_seconds`; False when it never stopped."""
        deadline = now_ns() + int(seconds * 1e9)
        quiet_ns = int(quiet_seconds * 1e9)
        while now_ns() < deadline:
            since = self.last_read_ns or self.spawn_ns
            left = since + quiet_ns - now_ns()
            if left <= 0:
                return True
            self.pump(left / 1e9, until=lambda: self.last_read_ns != since)
        return False

    def wait_exit(self, seconds):
        self.pump(seconds, lambda: self.exit_ns is not None)
        return self.exit_ns

    def drain(self, seconds):
        """Reads what is still coming once the program has ended (Wine's console, say)."""
        self.pump(seconds, lambda: self.hung_up)

    def _read(self):
        try:
            data = os.read(self.master, 65536)
        except OSError as error:
            if error.errno != errno.EIO:
                raise
            data = b""
        read_ns = now_ns()
        if not data:
            self.hung_up = True
            return False
        self.last_read_ns = read_ns
        self.bytes_received += len(data)
        answers = self.model.feed(data)
        if answers and self.paste_answers is not None:
            self.paste_answers += answers  # sent once the paste is in
        elif answers:
            os.write(self.master, answers)
        return True

    def _reap(self):
        self.exit_ns = now_ns()
        _, status, _ = os.wait4(self.pid, 0)
        self.exit_status = os.waitstatus_to_exitcode(status)

    # ---- the end

    def close(self):
        """Ends whatever of the run is left: the program, then the rest of its session."""
        if self.exit_ns is None:
            _kill(self.pid)
            self.wait_exit(5)
        for pid in procfs.session_members(self.pid):
            _kill(pid)
        os.close(self.pidfd)
        os.close(self.master)


def _kill(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
