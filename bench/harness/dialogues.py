"""The runs the figures come from: each one plays the whole dialogue with one program
in a fresh terminal (or, for the stream line, feeds it a socket or a pipe) and returns
what it measured, or raises RunFailed with the reason and the last screen."""

import re
import tempfile

from harness import procfs, stream_run
from harness.pty_run import TerminalRun, now_ns

PROMPT = "Quel est votre nom ? :"
GREETING_START = "Bonjour, "
NAME = "abcde"
FINAL_KEY = b" "


class RunFailed(Exception):
    pass


class Subject:
    """A program to run: its command, its environment, how long a step may take, and
    under Wine the server, whose CPU counts with the program's while it waits."""

    def __init__(self, label, argv, env, step_seconds=10.0, server_pid=None):
        self.label, self.argv, self.env = label, argv, env
        self.step_seconds = step_seconds
        self.server_pid = server_pid


class Dialogue:
    """One run, up to where the figures of each kind are taken."""

    def __init__(self, subject, argv=None):
        self.subject = subject
        try:
            self.run = TerminalRun(argv or subject.argv, subject.env)
        except OSError as error:
            raise RunFailed(f"it could not be started: {error}") from error
        self.prompt_row = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.run.close()

    def _fail(self, what):
        screen = self.run.model.screen_text() or "(nothing shown)"
        status = "" if self.run.exit_status is None else f" (it ended with {self.run.exit_status})"
        raise RunFailed(f"{what}{status}; the screen:\n{screen}")

    def reach_prompt(self):
        """The time from just before the spawn to the read that showed the prompt."""
        shown_ns = self.run.wait_for_text(PROMPT, self.subject.step_seconds)
        if shown_ns is None:
            self._fail(f"no prompt within {self.subject.step_seconds:g} s")
        self.prompt_row = self.run.model.absolute_row_of(PROMPT)
        self.settle()
        return shown_ns - self.run.spawn_ns

    def settle(self):
        """Lets the program finish what it draws before the next key comes."""
        self.run.wait_quiet(0.05, self.subject.step_seconds)

    def type_key(self, typed_so_far, key):
        """Types one letter; the time until the screen shows it after the prompt."""
        expected = typed_so_far + key
        sent_ns = self.run.write(key.encode())
        shown_ns = self.run.pump(self.subject.step_seconds,
                                 lambda: self.run.model.text_from(self.prompt_row + 1, len(expected)) == expected)
        if shown_ns is None:
            self._fail(f"the key {key!r} was not shown within {self.subject.step_seconds:g} s")
        return shown_ns - sent_ns

    def type_name(self, name):
        for index, key in enumerate(name):
            self.type_key(name[:index], key)

    def end_name(self, greeting):
        self.run.write(b"\r")
        if self.run.wait_for_text(greeting, self.subject.step_seconds) is None:
            self._fail(f"no {greeting!r} within {self.subject.step_seconds:g} s")
        self.settle()

    def press_final_key(self):
        """The time from the final key to the program's exit."""
        sent_ns = self.run.write(FINAL_KEY)
        exit_ns = self.run.wait_exit(self.subject.step_seconds)
        if exit_ns is None:
            self._fail(f"still running {self.subject.step_seconds:g} s after the final key")
        self.run.drain(1.0)
        if self.run.exit_status != 0:
            self._fail("a wrong exit status")
        return exit_ns - sent_ns

    def helper_pids(self):
        """Wine's console helper runs in the program's session; its server does not."""
        helpers = [pid for pid in procfs.session_members(self.run.pid) if pid != self.run.pid]
        if self.subject.server_pid is not None:
            helpers.append(self.subject.server_pid)
        return helpers


def dialogue_run(subject):
    """Start-up, the bytes of a whole dialogue, peak memory, final key to exit."""
    with Dialogue(subject) as dialogue:
        startup_ns = dialogue.reach_prompt()
        dialogue.type_name(NAME)
        dialogue.end_name(f"{GREETING_START}{NAME} !")
        peak_kib = procfs.peak_resident_kib(dialogue.run.pid)
        exit_ns = dialogue.press_final_key()
        counts = dialogue.run.model.counts
        return {"startup_ns": startup_ns, "exit_ns": exit_ns, "peak_kib": peak_kib,
                "bytes": dialogue.run.bytes_received,
                "escape_sequences": counts["escape sequences"],
                "queries": {key: value for key, value in counts.items() if key.endswith("queries")}}


def echo_run(subject, keys, gap_seconds):
    """Keystroke to echo for `keys` letters a..z, `gap_seconds` after each echo."""
    with Dialogue(subject) as dialogue:
        dialogue.reach_prompt()
        typed, echoes = "", []
        for index in range(keys):
            key = chr(ord("a") + index % 26)
            echoes.append(dialogue.type_key(typed, key))
            typed += key
            dialogue.run.pump(gap_seconds)
        dialogue.end_name(GREETING_START)
        dialogue.press_final_key()
        return echoes


def idle_run(subject, idle_seconds, final_wait_seconds):
    """CPU while the prompt waits for a name, and while the greeting waits for a key."""
    with Dialogue(subject) as dialogue:
        dialogue.reach_prompt()
        idle = _cpu_window(dialogue, idle_seconds)
        dialogue.type_name(NAME)
        dialogue.end_name(f"{GREETING_START}{NAME} !")
        final_wait = _cpu_window(dialogue, final_wait_seconds)
        dialogue.press_final_key()
        return {"idle": idle, "final_wait": final_wait}


def paste_run(subject, byte_count):
    """A paste of `byte_count` letters and a CR as one: the time from its first byte
    until the screen shows the greeting."""
    with Dialogue(subject) as dialogue:
        dialogue.reach_prompt()
        seconds = subject.step_seconds + byte_count / 50_000  # natively 2 s a MiB
        first_ns, shown_ns = dialogue.run.paste(b"a" * byte_count + b"\r", seconds,
                                                lambda: dialogue.run.model.contains(GREETING_START))
        if shown_ns is None:
            dialogue._fail(f"no {GREETING_START!r} within {seconds:g} s of the paste")
        dialogue.settle()
        dialogue.press_final_key()
        return shown_ns - first_ns


def stream_line_run(subject, through, line):
    """The time from the spawn to the end with `line` coming through a "socket" or a "pipe"."""
    seconds = subject.step_seconds + len(line) / 1e6
    try:
        return stream_run.line_through(subject.argv, subject.env, through, line, seconds)
    except stream_run.StreamRunFailed as failure:
        raise RunFailed(f"through a {through}: {failure}") from failure


def _cpu_window(dialogue, seconds):
    """The CPU used in a window of `seconds`, in % of one core: the program's own and
    that of its helpers, each process counted over the part of the window it lived."""
    pid = dialogue.run.pid
    helpers_before = {helper: procfs.cpu_ns(helper) for helper in dialogue.helper_pids()}
    start_ns, program_before = now_ns(), procfs.cpu_ns(pid)
    dialogue.run.pump(seconds)
    program_after, end_ns = procfs.cpu_ns(pid), now_ns()
    helper_ns = {}
    for helper in set(helpers_before) | set(dialogue.helper_pids()):
        used = procfs.cpu_ns(helper) - helpers_before.get(helper, 0)
        name = "wineserver" if helper == dialogue.subject.server_pid else procfs.command_name(helper)
        helper_ns[name] = helper_ns.get(name, 0) + max(used, 0)
    length = end_ns - start_ns
    return {"program": 100.0 * (program_after - program_before) / length,
            "helpers": {name: 100.0 * used / length for name, used in helper_ns.items()}}


# strace -f -y: "TID write(FD</dev/pts/N>, ...) = RESULT". A call cut in two by
# another thread's shows as "... <unfinished ...>", then "TID <... write resumed>...".
_CALL = re.compile(r"^(\d+) +(?:write|writev)\(\d+<([^>]*)>")
_RESUMED = re.compile(r"^(\d+) +<\.\.\. (?:write|writev) resumed>")
_RESULT = re.compile(r"\) += (-?\d+)")


def count_terminal_writes(trace_lines, terminal_paths):
    """The write and writev calls to the terminal, their bytes, and the calls by thread."""
    calls, written, by_thread, unfinished = 0, 0, {}, set()
    for line in trace_lines:
        call = _CALL.match(line)
        if call:
            if call.group(2) not in terminal_paths:
                continue
            thread = int(call.group(1))
            calls += 1
            by_thread[thread] = by_thread.get(thread, 0) + 1
            if line.endswith("<unfinished ...>"):
                unfinished.add(thread)
                continue
        else:
            resumed = _RESUMED.match(line)
            if not resumed or int(resumed.group(1)) not in unfinished:
                continue
            unfinished.discard(int(resumed.group(1)))
        result = _RESULT.search(line)
        if result:
            written += max(int(result.group(1)), 0)
    return calls, written, by_thread


def strace_run(subject, strace):
    """The writes to the terminal in a whole dialogue, under strace (timings unused)."""
    with tempfile.NamedTemporaryFile("r", prefix="bench-strace-", suffix=".txt") as trace:
        argv = [strace, "-f", "-qq", "-y", "-s", "0", "-e", "trace=write,writev",
                "-o", trace.name] + subject.argv
        names = {}  # the process name of each thread seen in the run's session

        def name_threads():
            for pid in procfs.session_members(dialogue.run.pid):
                names.update({thread: procfs.command_name(pid) for thread in procfs.threads(pid)})

        with Dialogue(subject, argv) as dialogue:
            dialogue.reach_prompt()
            name_threads()
            dialogue.type_name(NAME)
            dialogue.end_name(f"{GREETING_START}{NAME} !")
            name_threads()
            dialogue.press_final_key()
            terminal_paths = {dialogue.run.slave_path, "/dev/tty"}
        calls, written, by_thread = count_terminal_writes(trace.read().splitlines(), terminal_paths)
    by_name = {}
    for thread, count in by_thread.items():
        by_name[names.get(thread, "?")] = by_name.get(names.get(thread, "?"), 0) + count
    return {"calls": calls, "bytes": written, "by_process": by_name}
