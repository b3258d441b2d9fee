"""One program with a stream on its standard input, a socket or a pipe, and its output
to /dev/null: the time from its spawn to its end, with no terminal in the way."""

import os
import select
import signal
import socket

from harness.pty_run import now_ns


class StreamRunFailed(Exception):
    pass


def line_through(argv, env, through, data, seconds):
    """Runs `argv` fed `data` through a "socket" (AF_UNIX, SOCK_STREAM) or a "pipe";
    returns the ns from just before the spawn to its end. Fails on a status other than
    0, or past `seconds`."""
    if through == "socket":
        ours, theirs = (end.detach() for end in socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM))
    else:
        theirs, ours = os.pipe()
    os.set_blocking(ours, False)
    null = os.open(os.devnull, os.O_WRONLY)
    # A session of its own, so that it has no controlling terminal to find.
    actions = [(os.POSIX_SPAWN_DUP2, theirs, 0), (os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
    try:
        spawn_ns = now_ns()
        pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setsid=True,
                             setsigdef=(signal.SIGPIPE,))  # Python ignores it; a shell does not
    except OSError as error:
        for end in (ours, theirs, null):
            os.close(end)
        raise StreamRunFailed(f"it could not be started: {error}") from error
    os.close(theirs)
    os.close(null)
    pidfd = os.pidfd_open(pid)
    exit_ns = None
    try:
        exit_ns = _feed_until_exit(ours, pidfd, memoryview(data), spawn_ns + int(seconds * 1e9))
    finally:
        os.close(ours)
        if exit_ns is None:
            os.kill(pid, signal.SIGKILL)
        _, status, _ = os.wait4(pid, 0)
        os.close(pidfd)
    if exit_ns is None:
        raise StreamRunFailed(f"still running {seconds:g} s after the start")
    status = os.waitstatus_to_exitcode(status)
    if status != 0:
        raise StreamRunFailed(f"it ended with {status}")
    return exit_ns - spawn_ns


def _feed_until_exit(ours, pidfd, pending, deadline):
    """Writes what the program takes until it ends; the time it ended, or None."""
    while True:
        left = deadline - now_ns()
        if left <= 0:
            return None
        ready, writable, _ = select.select([pidfd], [ours] if pending else [], [], left / 1e9)
        if ready:
            return now_ns()
        if writable:
            try:
                pending = pending[os.write(ours, pending):]
            except BlockingIOError:
                pass
            except (BrokenPipeError, ConnectionResetError):
                pending = pending[:0]  # it closed its input: its end comes next
