"""The terminal the benchmark plays, without any I/O: it takes the bytes a program
writes, keeps a screen of text and the cursor, and gives back the answers a real
terminal would send to the program's questions.

It is enough of an xterm for a program that writes text, moves the cursor and erases:
printing with the wrap after the last column, CR, LF, BS, TAB, scrolling, the CSI
cursor moves and erases. It answers the cursor position (CSI 6 n) and the primary
device attributes (CSI c, as a VT220-class terminal: CSI ? 62 c), and leaves the kitty
keyboard query (CSI ? u) unanswered, as a terminal without that protocol does.
"""

GROUND, ESCAPE, ESCAPE_INTERMEDIATE, CSI, STRING, STRING_ESCAPE = range(6)

ESC = 0x1B
DEVICE_ATTRIBUTES_ANSWER = b"\x1b[?62c"


class TerminalModel:
    def __init__(self, rows=24, cols=80):
        self.rows, self.cols = rows, cols
        self.lines = [self._blank_line() for _ in range(rows)]
        self.row = self.col = 0
        self.wrap_pending = False  # the last column was just written
        self.saved = (0, 0)
        self.scrolled = 0  # lines that went off the top since the start
        self.state = GROUND
        self.sequence = bytearray()  # the escape sequence being read
        self.utf8 = bytearray()  # the start of a character not complete yet
        self.counts = {"escape sequences": 0, "escape sequence bytes": 0,
                       "cursor queries": 0, "device attribute queries": 0,
                       "kitty keyboard queries": 0}

    # ---- what the benchmark asks

    def feed(self, data):
        """Takes bytes from the program; returns the answers to send back."""
        answers = bytearray()
        for byte in data:
            self._take(byte, answers)
        return bytes(answers)

    def contains(self, text):
        return any(text in "".join(line) for line in self.lines)

    def absolute_row_of(self, text):
        """The row where `text` stands, counted from the first row ever shown."""
        for index, line in enumerate(self.lines):
            if text in "".join(line):
                return self.scrolled + index
        return None

    def text_from(self, absolute_row, length):
        """`length` characters from the start of a row on, across the rows below it."""
        start = absolute_row - self.scrolled
        if start < 0:
            return ""
        return "".join("".join(line) for line in self.lines[start:])[:length]

    def screen_text(self):
        return "\n".join("".join(line).rstrip() for line in self.lines).rstrip()

    # ---- the parser

    def _take(self, byte, answers):
        if self.state == GROUND:
            self._ground(byte)
        elif self.state == ESCAPE:
            self._escape(byte)
        elif self.state == ESCAPE_INTERMEDIATE:
            self.sequence.append(byte)
            if byte >= 0x30:
                self._end_sequence()
        elif self.state == CSI:
            self._csi(byte, answers)
        elif self.state == STRING:
            self.sequence.append(byte)
            if byte == 0x07:
                self._end_sequence()
            elif byte == ESC:
                self.state = STRING_ESCAPE
        else:  # STRING_ESCAPE: ESC \ ends the string, as does anything else here
            self.sequence.append(byte)
            self._end_sequence()

    def _ground(self, byte):
        if byte == ESC:
            self.state = ESCAPE
            self.sequence = bytearray([byte])
        elif byte < 0x20:
            self._control(byte)
        elif byte < 0x7F:
            self._print(chr(byte))
        elif byte >= 0x80:
            self._utf8(byte)

    def _utf8(self, byte):
        if byte >= 0xC0:
            self.utf8 = bytearray([byte])
        elif self.utf8:
            self.utf8.append(byte)
        else:
            return  # a stray continuation byte
        lead = self.utf8[0]
        needed = 2 if lead < 0xE0 else 3 if lead < 0xF0 else 4
        if len(self.utf8) == needed:
            self._print(self.utf8.decode("utf-8", errors="replace")[:1])
            self.utf8 = bytearray()

    def _escape(self, byte):
        self.sequence.append(byte)
        if byte == ord("["):
            self.state = CSI
        elif byte in b"]P_^X":
            self.state = STRING
        elif 0x20 <= byte < 0x30:
            self.state = ESCAPE_INTERMEDIATE
        else:
            self._escape_command(byte)
            self._end_sequence()

    def _csi(self, byte, answers):
        if byte == ESC:  # a new sequence cuts this one
            self._end_sequence()
            self._ground(byte)
            return
        if byte < 0x20:  # a control inside a sequence acts at once
            self._control(byte)
            return
        self.sequence.append(byte)
        if 0x40 <= byte <= 0x7E:
            self._csi_command(self.sequence[2:-1].decode("latin-1"), chr(byte), answers)
            self._end_sequence()

    def _end_sequence(self):
        self.counts["escape sequences"] += 1
        self.counts["escape sequence bytes"] += len(self.sequence)
        self.sequence = bytearray()
        self.state = GROUND

    # ---- the screen

    def _blank_line(self):
        return [" "] * self.cols

    def _control(self, byte):
        if byte == 0x0D:
            self.col, self.wrap_pending = 0, False
        elif byte in (0x0A, 0x0B, 0x0C):
            self._line_feed()
        elif byte == 0x08:
            self.col, self.wrap_pending = max(0, self.col - 1), False
        elif byte == 0x09:
            self.col = min(self.cols - 1, (self.col // 8 + 1) * 8)

    def _print(self, character):
        if self.wrap_pending:
            self.col, self.wrap_pending = 0, False
            self._line_feed()
        self.lines[self.row][self.col] = character
        if self.col == self.cols - 1:
            self.wrap_pending = True
        else:
            self.col += 1

    def _line_feed(self):
        self.wrap_pending = False
        if self.row == self.rows - 1:
            self._scroll_up(1)
        else:
            self.row += 1

    def _scroll_up(self, count):
        for _ in range(min(count, self.rows)):
            del self.lines[0]
            self.lines.append(self._blank_line())
            self.scrolled += 1

    def _scroll_down(self, count):
        for _ in range(min(count, self.rows)):
            del self.lines[-1]
            self.lines.insert(0, self._blank_line())

    def _move_to(self, row, col):
        self.row = min(max(row, 0), self.rows - 1)
        self.col = min(max(col, 0), self.cols - 1)
        self.wrap_pending = False

    def _escape_command(self, byte):
        if byte == ord("7"):
            self.saved = (self.row, self.col)
        elif byte == ord("8"):
            self._move_to(*self.saved)
        elif byte == ord("D"):
            self._line_feed()
        elif byte == ord("E"):
            self.col = 0
            self._line_feed()
        elif byte == ord("M"):
            if self.row == 0:
                self._scroll_down(1)
            else:
                self.row -= 1
        elif byte == ord("c"):
            self.__init__(self.rows, self.cols)

    def _csi_command(self, parameters, final, answers):
        prefix = parameters[:1] if parameters[:1] in ("?", ">", "<", "=") else ""
        numbers = [int(part) if part.isdigit() else 0
                   for part in parameters[len(prefix):].split(";")] if parameters[len(prefix):] else []
        first = numbers[0] if numbers else 0
        count = max(first, 1)
        if prefix == "?" and final == "u":
            self.counts["kitty keyboard queries"] += 1
        elif prefix:
            return  # private modes and the like change nothing on this screen
        elif final == "n" and first == 6:
            self.counts["cursor queries"] += 1
            answers += b"\x1b[%d;%dR" % (self.row + 1, self.col + 1)
        elif final == "c" and first == 0:
            self.counts["device attribute queries"] += 1
            answers += DEVICE_ATTRIBUTES_ANSWER
        elif final in "AF":
            self._move_to(self.row - count, 0 if final == "F" else self.col)
        elif final in "BeE":
            self._move_to(self.row + count, 0 if final == "E" else self.col)
        elif final in "Ca":
            self._move_to(self.row, self.col + count)
        elif final == "D":
            self._move_to(self.row, self.col - count)
        elif final in "G`":
            self._move_to(self.row, count - 1)
        elif final == "d":
            self._move_to(count - 1, self.col)
        elif final in "Hf":
            column = numbers[1] if len(numbers) > 1 else 0
            self._move_to(count - 1, max(column, 1) - 1)
        elif final == "K":
            self._erase_in_line(first)
        elif final == "J":
            self._erase_in_display(first)
        elif final == "X":
            line = self.lines[self.row]
            line[self.col:self.col + count] = [" "] * len(line[self.col:self.col + count])
        elif final == "P":
            line = self.lines[self.row]
            del line[self.col:self.col + count]
            line.extend([" "] * (self.cols - len(line)))
        elif final == "@":
            line = self.lines[self.row]
            line[self.col:self.col] = [" "] * count
            del line[self.cols:]
        elif final == "S":
            self._scroll_up(count)
        elif final == "T":
            self._scroll_down(count)
        elif final == "s":
            self.saved = (self.row, self.col)
        elif final == "u":
            self._move_to(*self.saved)
        elif final == "r":
            self._move_to(0, 0)  # xterm homes the cursor on a new scrolling region

    def _erase_in_line(self, mode):
        line = self.lines[self.row]
        start, end = {0: (self.col, self.cols), 1: (0, self.col + 1)}.get(mode, (0, self.cols))
        line[start:end] = [" "] * (end - start)

    def _erase_in_display(self, mode):
        self._erase_in_line(mode)
        above = range(self.row) if mode in (1, 2, 3) else range(0)
        below = range(self.row + 1, self.rows) if mode in (0, 2, 3) else range(0)
        for index in list(above) + list(below):
            self.lines[index] = self._blank_line()
