#!/usr/bin/env python3
"""Checks of the benchmark's own reading of what it sees (not part of `make test`):
python3 bench/harness_test.py"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True

from harness.dialogues import count_terminal_writes  # noqa: E402
from harness.report import p99  # noqa: E402
from harness.terminal_model import TerminalModel  # noqa: E402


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


if __name__ == "__main__":
    unittest.main()
