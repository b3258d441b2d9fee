#!/usr/bin/env python3
"""The echo of a letter typed after a quiet moment, and after a Backspace's echo and a
quiet moment: the second once took 3 ms under Wine where the first took 1 ms.

    bench/backspace_echo.py [--rounds 15] [--quiet 0.2] COMMAND...
    WINEPREFIX=$(mktemp -d) bench/backspace_echo.py wine build/windows/greeting.exe

Prints the median of each, in ms. The terminal it plays answers the cursor position
query at row 1, column 1, and nothing else."""

import argparse
import os
import pty
import select
import signal
import statistics
import sys
import time


def read_until(fd, seen, timeout):
    """Reads until `seen(bytes so far)`; the time it held, or None."""
    got, end = b"", time.perf_counter() + timeout
    while time.perf_counter() < end:
        if select.select([fd], [], [], 0.05)[0]:
            try:
                got += os.read(fd, 65536)
            except OSError:
                return None
            if b"\x1b[6n" in got:
                os.write(fd, b"\x1b[1;1R")
                got = got.replace(b"\x1b[6n", b"")
            if seen(got):
                return time.perf_counter()
    return None


def echo_ms(fd, key, shown, quiet):
    """Waits `quiet` s, types `key`, and times it until the output holds `shown`."""
    time.sleep(quiet)
    read_until(fd, lambda _: False, 0.01)
    sent = time.perf_counter()
    os.write(fd, key)
    done = read_until(fd, lambda got: shown in got if shown else bool(got), 5)
    return None if done is None else (done - sent) * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--quiet", type=float, default=0.2, help="s of quiet before each key (0.2)")
    parser.add_argument("command", nargs="+")
    settings = parser.parse_args()
    env = dict(os.environ, TERM="xterm-256color")
    env.setdefault("WINEDEBUG", "-all")
    pid, fd = pty.fork()
    if pid == 0:
        os.execvpe(settings.command[0], settings.command, env)
    if read_until(fd, lambda got: b"nom ? :" in got, 60) is None:
        print("no prompt within 60 s", file=sys.stderr)
        return 1
    plain, after_backspace = [], []
    for _ in range(settings.rounds):
        plain.append(echo_ms(fd, b"a", b"a", settings.quiet))
        echo_ms(fd, b"\x7f", b"", settings.quiet)
        after_backspace.append(echo_ms(fd, b"b", b"b", settings.quiet))
        echo_ms(fd, b"\x7f", b"", 0.05)
        echo_ms(fd, b"\x7f", b"", 0.05)
    os.write(fd, b"\r")
    time.sleep(0.5)
    os.write(fd, b"x")
    time.sleep(0.5)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    timed = [[value for value in values if value is not None] for values in (plain, after_backspace)]
    print(f"a letter after {settings.quiet:g} s of quiet: {statistics.median(timed[0]):.2f} ms; "
          f"after a Backspace's echo and {settings.quiet:g} s of quiet: {statistics.median(timed[1]):.2f} ms "
          f"(medians of {len(timed[0])} and {len(timed[1])})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
