#!/usr/bin/env python3
"""Checks of the benchmark's own reading of what it sees (not part of `make test`):
python3 bench/harness_test.py"""

import os
import re
import sys
import types
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True

from harness import report, stream_run  # noqa: E402
from harness.dialogues import count_terminal_writes  # noqa: E402
from harness.pty_run import TerminalRun  # noqa: E402
from harness.report import p99  # noqa: E402
from harness.terminal_model import TerminalModel  # noqa: E402

PYTHON = sys.executable


class TerminalModelTest(unittest.TestCase):
    def test_the_cursor_report_follows_text_wrap_and_moves(self):
        terminal = TerminalModel(rows=3, cols=10)
        # Ten letters fill the row and leave the wrap pending; the eleventh wraps.
        self.assertEqual(terminal.feed(b"abcdefghij\x1b[6n"), b"\x1b[1;10R")
        self.assertEqual(terminal.feed(b"k\r\nxy\x08\x1b[2D\x1b[A\x1b[6n"), b"\x1b[2;1R")
        self.assertEqual(terminal.text_from(0, 11), "abcdefghijk")  # across the wrap
        terminal.feed(b"\x1b[3;1H\n")  # a line feed on the last row scrolls
        self.assertEqual((terminal.scrolled, terminal.text_from(1, 1)), (1, "k"))
        self.assertEqual(terminal.feed(b"\x1b[3;5H\x1b[6n"), b"\x1b[3;5R")

    def test_device_attributes_are_answered_and_the_kitty_query_is_not(self):
        terminal = TerminalModel()
        self.assertEqual(terminal.feed(b"\x1b[?u\x1b[c\x1b[>c\x1b]0;title\x07"), b"\x1b[?62c")
        self.assertEqual(terminal.counts["kitty keyboard queries"], 1)
        self.assertEqual(terminal.counts["device attribute queries"], 1)
        self.assertEqual(terminal.counts["escape sequences"], 4)
        self.assertEqual(terminal.screen_text(), "")


class ReadingTest(unittest.TestCase):
    def test_writes_to_the_terminal_are_counted_across_threads(self):
        trace = [
            '10 write(1</dev/pts/7>, ""..., 14) = 14',
            '10 write(3</tmp/log>, ""..., 9) = 9',
            '11 writev(1</dev/pts/7>, [{iov_base=""..., iov_len=5}], 1 <unfinished ...>',
            '10 write(1</dev/pts/7>, ""..., 2)     = 2',
            '11 <... writev resumed>)                = 5',
            '12 write(2</dev/tty>, ""..., 1) = -1 EIO (Input/output error)',
        ]
        calls, written, by_thread = count_terminal_writes(trace, {"/dev/pts/7", "/dev/tty"})
        self.assertEqual((calls, written, by_thread), (4, 21, {10: 2, 11: 1, 12: 1}))

    def test_p99_is_the_nearest_rank(self):
        self.assertEqual(p99(list(range(1, 201))), 198)
        self.assertEqual(p99([5, 1, 3]), 5)


def side(**figures):
    """The samples of one subject, empty but for `figures`."""
    samples = {"command": "x", "size": None, "runs": 0, "startup_ns": [], "exit_ns": [], "bytes": [],
               "escape_sequences": [], "peak_kib": [], "queries": [], "echo_ns": [], "first_key_ns": [],
               "idle": [], "strace": None, "paste_ns": [], "stream_line_ns": [], "failures": []}
    samples.update(figures)
    return samples


def cpu(idle, final_wait):
    return {"idle": {"program": idle, "helpers": {}}, "final_wait": {"program": final_wait, "helpers": {}}}


class ReportTest(unittest.TestCase):
    SETTINGS = types.SimpleNamespace(idle_seconds=3, final_wait_seconds=1, paste_bytes=1024, socket_bytes=2048)

    def own_kind_rows(self, samples, comparisons):
        """{label: (program, floor, its value, ratio)} of the table against each kind's floor."""
        rows = {}
        for line in report.own_kind_table(samples, self.SETTINGS, comparisons)[1:]:
            label, *columns = re.split(r" {2,}", line.strip())
            rows[label] = tuple(columns) if len(columns) == 4 else (*columns, "")
        return rows

    def test_each_figure_stands_against_its_own_floor_and_a_group_left_out_has_no_line(self):
        samples = {"program": side(startup_ns=[2_000_000, 4_000_000], exit_ns=[900_000], idle=[cpu(2.0, 99.0)],
                                   paste_ns=[3_000_000_000]),
                   "line": side(startup_ns=[1_000_000], exit_ns=[100_000], idle=[cpu(0.0, 0.0)]),
                   "queries": side(startup_ns=[1_500_000, 1_500_000, 9_000_000]),
                   "echo": side(exit_ns=[300_000], paste_ns=[2_000_000_000]),
                   "idle": side(idle=[cpu(0.5, 0.0)])}
        rows = self.own_kind_rows(samples, {"startup": "queries", "exit": "echo", "idle": "idle",
                                            "final_wait": None, "paste": "echo"})
        self.assertEqual(rows, {
            "start-up to prompt, median (ms)": ("3.00", "queries", "1.50", "2.00"),
            "start-up to prompt, min .. max (ms)": ("2.00 .. 4.00", "queries", "1.50 .. 9.00", ""),
            "CPU, 3 s idle name entry (% of a core)": ("2.00", "idle", "0.500", "4.00"),
            "CPU, 1 s final wait (% of a core)": ("99.00", "-", "-", "-"),
            "final key to exit, median (ms)": ("0.900", "echo", "0.300", "3.00"),
            "paste of 1024 bytes to greeting (ms)": ("3000.0", "echo", "2000.0", "1.50"),
        })

    def test_the_line_floor_table_keeps_to_the_line_floors_figures(self):
        samples = {"program": side(startup_ns=[2_000_000], paste_ns=[1], stream_line_ns=[1]),
                   "line": side(startup_ns=[1_000_000])}
        text = "\n".join(report.line_floor_table(samples, self.SETTINGS, "line"))
        self.assertIn("start-up to prompt, median (ms)", text)
        self.assertNotIn("paste", text)
        self.assertNotIn("socket", text)

    def test_a_phase_runs_the_program_the_line_floor_and_the_floors_compared_in_it(self):
        comparisons = {"startup": "queries", "exit": "echo", "idle": "idle_1ms", "final_wait": None,
                       "paste": "echo", "stream_line": "pipe"}
        cases = [("dialogue", {"program", "line", "queries", "echo"}),
                 ("idle", {"program", "line", "idle_1ms"}),
                 ("paste", {"program", "echo"}),
                 ("stream_line", {"program", "pipe"}),
                 ("echo", {"program"})]  # no echo figure compared here
        for phase, expected in cases:
            with self.subTest(phase=phase):
                self.assertEqual(report.subjects_of_phase(phase, comparisons, "line"), expected)


class RunsTest(unittest.TestCase):
    # Echoes every byte in raw mode up to a CR, then greets: in a paste it blocks on
    # its echo as soon as the benchmark stops reading.
    RAW_ECHO = "\n".join(["import os, tty", "tty.setraw(0)", "data = b''",
                          "while not data.endswith(b'\\r'):",
                          "    data = os.read(0, 4096)",
                          "    os.write(1, data.rstrip(b'\\r'))",
                          "os.write(1, b'\\r\\nBonjour, !\\r\\n')"])

    def test_a_paste_larger_than_the_terminal_holds_is_taken_while_the_echo_is_read(self):
        run = TerminalRun([PYTHON, "-c", self.RAW_ECHO], dict(os.environ))
        try:
            run.pump(0.5)
            first_ns, shown_ns = run.paste(b"a" * 200_000 + b"\r", 20, lambda: run.model.contains("Bonjour"))
            self.assertIsNotNone(shown_ns)
            self.assertGreater(shown_ns, first_ns)
            self.assertGreaterEqual(run.bytes_received, 200_000)
        finally:
            run.close()

    def test_a_stream_line_is_timed_to_the_end_or_fails_with_the_status(self):
        line = b"x" * 4_000_000 + b"\nqls\n"
        cases = [("socket", "import sys; sys.stdin.buffer.readline()", None),
                 ("pipe", "import sys; sys.stdin.buffer.readline()", None),
                 ("socket", "pass", None),  # ends with the line unread: the writes stop
                 ("pipe", "raise SystemExit(3)", "it ended with 3")]
        for through, code, failure in cases:
            with self.subTest(through=through, code=code):
                argv = [PYTHON, "-c", code]
                if failure is None:
                    self.assertGreater(stream_run.line_through(argv, dict(os.environ), through, line, 20), 0)
                else:
                    with self.assertRaisesRegex(stream_run.StreamRunFailed, failure):
                        stream_run.line_through(argv, dict(os.environ), through, line, 20)

    def test_a_stream_line_that_never_ends_fails_in_time(self):
        argv = [PYTHON, "-c", "import time; time.sleep(30)"]
        with self.assertRaisesRegex(stream_run.StreamRunFailed, "still running 0.5 s"):
            stream_run.line_through(argv, dict(os.environ), "socket", b"x\n", 0.5)


if __name__ == "__main__":
    unittest.main()
