"""What /proc says about a running process: its session, CPU time and peak memory."""

import os


def _stat_fields(pid):
    """The fields of /proc/PID/stat after the command name, which may hold spaces."""
    with open(f"/proc/{pid}/stat") as stat:
        text = stat.read()
    return text[text.rindex(")") + 2:].split()


def session_members(session):
    """Every process in `session`, its leader included while it runs."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if int(_stat_fields(entry)[3]) == session:
                members.append(int(entry))
        except (OSError, ValueError, IndexError):
            pass  # ended while we looked
    return members


def processes_with_env(name, value):
    """The processes whose environment sets `name` to `value`: a Wine prefix's."""
    wanted = f"{name}={value}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    if wanted in environ.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:
                pass
    return found


def threads(pid):
    """The thread ids of `pid`, which is what strace -f shows a call's caller by."""
    try:
        return [int(thread) for thread in os.listdir(f"/proc/{pid}/task")]
    except OSError:
        return []


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return "?"


def cpu_ns(pid):
    """CPU time of every thread of `pid` that runs now, in ns (0 once it is gone).

    The scheduler's own count is used rather than utime and stime, which come in
    10 ms ticks and would round an idle program's few milliseconds to nothing."""
    total = 0
    try:
        threads = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0
    for thread in threads:
        try:
            with open(f"/proc/{pid}/task/{thread}/schedstat") as schedstat:
                total += int(schedstat.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def peak_resident_kib(pid):
    """VmHWM: the most resident memory the process has held so far."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None
