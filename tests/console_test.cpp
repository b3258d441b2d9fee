/*
 * Drives the console operations end to end and checks what reaches the screen, what a read returns
 * and which error stays pending. Most tests type keys into a MemoryConsole and look at its cells
 * through a real ScreenSession; the line tests put a scripted LineSession in its place, for input
 * that key entry cannot produce. The operations take no console argument, so an OpenConsole has to
 * be alive around them. Reads come in pairs of calls: a read takes the text, and a skip then drops
 * the rest of that line before the next read.
 */
#include "operations/console_operations.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "conlib/screen_session.hpp"
#include "key_script.hpp"
#include "memory_console.hpp"
#include "open_console.hpp"
#include "printers.hpp"

namespace {

using testing_support::MemoryConsole;
using testing_support::PrintTo;
namespace keys = testing_support;
using testing_support::operator+;

// Counts cells by their code page, not their character, so a drawn space counts and an untouched
// blank does not. The loops cover 80 columns by 50 rows.
int drawn_cells(const MemoryConsole& console)
{
    int drawn = 0;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 80; ++x) {
            drawn += console.cell({x, y}).code_page != 0 ? 1 : 0;
        }
    }
    return drawn;
}

class ConsoleOperations : public testing::Test {
protected:
    MemoryConsole console;
    // Declared after the console, so it is destroyed first: the session must not outlive the
    // device it draws on.
    testing_support::OpenConsole open{std::make_unique<conlib::ScreenSession>(console)};
};

TEST_F(ConsoleOperations, TextReachesTheScreenAtTheLineEnd)
{
    console_write_text(ShortText("Produit"));
    console_write_text(ShortText(" par :"));
    EXPECT_EQ(console_io_result(), 0);
    // The 13 characters are still held, as no line end has come and they do not fill the buffer.
    EXPECT_EQ(drawn_cells(console), 0);
    EXPECT_EQ(console.calls(MemoryConsole::Operation::draw_cells), 0);

    console_end_line();
    EXPECT_EQ(console_io_result(), 0);
    EXPECT_EQ(console.row(0), "Produit par :");
    EXPECT_EQ(console.cursor(), (conlib::Coord{0, 1}));
}

TEST_F(ConsoleOperations, AnEmptyLineIsALineEndOnly)
{
    console_write_text(ShortText("x"));
    console_end_line();
    console_write_text(ShortText(""));
    console_end_line();
    console_write_text(ShortText("y"));
    console_end_line();
    // The empty text adds nothing, so its line end alone makes the blank row between x and y.
    EXPECT_EQ(console.window_text().substr(0, 6), "x\n\ny\n\n");
    EXPECT_EQ(console.cursor(), (conlib::Coord{0, 3}));
}

TEST_F(ConsoleOperations, TextIsWrittenAsItIsWithNoFilling)
{
    console_write_text(ShortText(" a  "));
    console_write_text(ShortText("b"));
    console_end_line();
    EXPECT_EQ(console.text_at({0, 0}, 6), " a  b ");
    // Five cells, spaces included: the sixth blank compared above was never drawn, which the text
    // alone could not show.
    EXPECT_EQ(drawn_cells(console), 5);
}

TEST_F(ConsoleOperations, ALongerWriteIsPushedInPiecesAsTheBufferFills)
{
    const std::string as(255, 'a');
    const std::string bs(45, 'b');
    console_write_text(ShortText(as));
    EXPECT_EQ(drawn_cells(console), 0);

    console_write_text(ShortText(bs));
    EXPECT_EQ(drawn_cells(console), 256);  // one full buffer; the rest is held
    // Row 3 starts at character 240, so it holds the last 15 of the 255 a's and then the 256th
    // character, the first b. The blank after it shows that the other 44 are held.
    EXPECT_EQ(console.text_at({0, 3}, 17), std::string(15, 'a') + "b ");

    console_end_line();
    EXPECT_EQ(drawn_cells(console), 300);
    EXPECT_EQ(console.row(3), std::string(15, 'a') + bs);
    EXPECT_EQ(console.cursor(), (conlib::Coord{0, 4}));
    EXPECT_EQ(console_io_result(), 0);
}

TEST_F(ConsoleOperations, ManyWritesArePushedOneBufferAtATime)
{
    const ShortText xs(std::string(255, 'x'));
    for (int i = 0; i < 3; ++i) {
        console_write_text(xs);
    }
    // Three writes make 765 characters: two full buffers of 256 are drawn and 253 wait for the
    // line end.
    EXPECT_EQ(drawn_cells(console), 512);
    console_end_line();
    EXPECT_EQ(drawn_cells(console), 765);
}

TEST_F(ConsoleOperations, CloseShowsHeldOutput)
{
    console_write_text(ShortText("bye"));
    // No line end was written, so only the close can bring the text out.
    open.console().close();
    EXPECT_EQ(console.row(0), "bye");
}

TEST_F(ConsoleOperations, KeyWaitingAnswersFromTheConsole)
{
    EXPECT_FALSE(console_key_waiting());
    console.push(keys::typed("q"));
    EXPECT_TRUE(console_key_waiting());
    // Asked twice on purpose: looking for a key must not take it from the queue.
    EXPECT_TRUE(console_key_waiting());
}

struct ReadCase {
    const char* name;
    keys::Events first_line;
    std::size_t capacity;
    std::string text;
};

// The capacity bounds the text returned, not the typing: with 3, "abcdef" gives "abc" and the skip
// has to drop "def". Ctrl+J ends the text but not the line, so "cd" is dropped too. Enter after
// Home still gives the whole line, wherever the cursor stands.
const ReadCase kReadCases[] = {
    {"typed_characters", keys::typed("Jean") + keys::enter(), 255, "Jean"},
    {"empty_line", keys::enter(), 255, ""},
    {"cut_at_capacity", keys::typed("abcdef") + keys::enter(), 3, "abc"},
    {"full_line", keys::typed(std::string(254, 'n')) + keys::enter(), 255, std::string(254, 'n')},
    {"line_feed_ends_the_text", keys::typed("ab") + keys::ctrl('j') + keys::typed("cd") + keys::enter(), 255,
     "ab"},
    {"enter_in_the_middle", keys::typed("abc") + keys::home() + keys::enter(), 255, "abc"},
};

class ReadRule : public ConsoleOperations, public testing::WithParamInterface<ReadCase> {};

// After the read and the skip, nothing of the first line is read again: the next read
// gets the next line typed.
TEST_P(ReadRule, TextBeforeTheLineEndThenTheRestSkipped)
{
    const ReadCase& c = GetParam();
    // Both lines are queued before the first read, so anything left over from the first would show
    // up in front of "next".
    console.push(c.first_line + keys::typed("next") + keys::enter());

    EXPECT_EQ(console_read_line(c.capacity).view(), c.text);
    EXPECT_EQ(console_io_result(), 0);
    console_skip_line();
    EXPECT_EQ(console_io_result(), 0);

    EXPECT_EQ(console_read_line(255).view(), "next");
    console_skip_line();
    EXPECT_EQ(console_io_result(), 0);
}

INSTANTIATE_TEST_SUITE_P(ConsoleOperations, ReadRule, testing::ValuesIn(kReadCases),
                         testing_support::case_name);

// Lines that a console's line entry does not make (the byte 26, a bare LF as the line
// end), and lines handed over in pieces, as a session on a stream hands over a long one.
class LineSession final : public conlib::Session {
public:
    struct Piece {
        std::string bytes;
        // True when the next piece belongs to the same line.
        bool line_goes_on = false;
    };
    explicit LineSession(std::deque<Piece> pieces) : pieces_(std::move(pieces)) {}

    conlib::IoError write(std::span<const std::uint8_t>) override { return 0; }
    // Hands out one piece per call and remembers whether its line goes on. With no pieces left the
    // line stays empty and the result is still 0, which stands for the end of the input.
    conlib::IoError read_line(std::vector<std::uint8_t>& line) override
    {
        line.clear();
        if (!pieces_.empty()) {
            line.assign(pieces_.front().bytes.begin(), pieces_.front().bytes.end());
            line_open_ = pieces_.front().line_goes_on;
            pieces_.pop_front();
        }
        return 0;
    }
    conlib::IoError skip_rest_of_line() override
    {
        // The flag is cleared before each piece is dropped and set again from that piece, so the
        // loop ends with the line. After the first of the pieces z(300), z(300), "z\n" was read,
        // it drops the other two and leaves "next". If the last piece handed out ended its line,
        // nothing is dropped.
        while (std::exchange(line_open_, false) && !pieces_.empty()) {
            line_open_ = pieces_.front().line_goes_on;
            pieces_.pop_front();
        }
        return 0;
    }
    bool key_waiting() override { return false; }

private:
    std::deque<Piece> pieces_;
    bool line_open_ = false;
};

struct LineCase {
    const char* name;
    std::deque<LineSession::Piece> pieces;
    std::string first;
    std::string second;
};

class ReadRuleOnLines : public testing::TestWithParam<LineCase> {};

TEST_P(ReadRuleOnLines, StopsAtCrLfOrEndOfFileMarkAndSkipsTheWholeLine)
{
    const LineCase& c = GetParam();
    const testing_support::OpenConsole open(std::make_unique<LineSession>(c.pieces));
    EXPECT_EQ(console_read_line(255).view(), c.first);
    // For "ab\rcd\r\n" the read stopped at the carriage return, so "cd" must go here or the second
    // read would return it.
    console_skip_line();
    EXPECT_EQ(console_read_line(255).view(), c.second);
    EXPECT_EQ(console_io_result(), 0);
}

// Longer than the 255 characters a read can return, so each read of it leaves 45 behind.
const std::string kLongPiece(300, 'z');

// The literal with the byte 26 is split in two because c and d are hexadecimal digits, which the
// escape would otherwise take in.
INSTANTIATE_TEST_SUITE_P(
    ConsoleOperations, ReadRuleOnLines,
    testing::Values(LineCase{"carriage_return", {{"ab\rcd\r\n"}, {"next\r\n"}}, "ab", "next"},
                    LineCase{"bare_line_feed", {{"ab\n"}, {"next\n"}}, "ab", "next"},
                    LineCase{"end_of_file_mark",
                             {{"ab\x1a"
                               "cd\r\n"},
                              {"next\r\n"}},
                             "ab",
                             "next"},
                    LineCase{"input_ended", {}, "", ""},
                    LineCase{"longer_than_capacity",
                             {{kLongPiece + "\r\n"}, {"next\r\n"}},
                             std::string(255, 'z'),
                             "next"},
                    // The skip drops the pieces still to come, not only the one at hand.
                    LineCase{"line_in_pieces",
                             {{kLongPiece, true}, {kLongPiece, true}, {"z\n"}, {"next\n"}},
                             std::string(255, 'z'),
                             "next"},
                    // A read that uses up a piece goes on with the next piece of its line.
                    LineCase{"short_pieces", {{"ab", true}, {"cd\n"}, {"next\n"}}, "abcd", "next"}),
    testing_support::case_name);

// The skip before any read skips the first line.
TEST(ConsoleOperationsOnLines, SkipBeforeAnyReadSkipsTheFirstLine)
{
    const testing_support::OpenConsole open(
        std::make_unique<LineSession>(std::deque<LineSession::Piece>{{"first\n"}, {"second\n"}}));
    // No line is open in the session yet, so its own skip would drop nothing: the operation has to
    // read the first line in order to discard it.
    console_skip_line();
    EXPECT_EQ(console_read_line(255).view(), "second");
}

// A failed operation sets the pending error, which reading clears; the console's code
// page is put back all the same.
struct FailureCase {
    const char* name;
    MemoryConsole::Operation failing;
    conlib::IoError error;
    // Gets the device so that a case can queue keys after the failure is set up.
    std::function<void(MemoryConsole&)> operations;
};

using Op = MemoryConsole::Operation;

// Each case reaches the failing device call by a different path. The second needs no line end: 255
// and 2 characters make 257, one more than the buffer holds, so a push happens during the write.
const FailureCase kFailureCases[] = {
    {"push_at_the_line_end", Op::draw_cells, 5,
     [](MemoryConsole&) {
         console_write_text(ShortText("abc"));
         // This check would also clear an error, so it has to come before the line end that is
         // meant to fail.
         EXPECT_EQ(console_io_result(), 0);  // nothing pushed yet
         console_end_line();
     }},
    {"push_while_the_buffer_fills", Op::set_cursor, 1000,
     [](MemoryConsole&) {
         console_write_text(ShortText(std::string(255, 'a')));
         console_write_text(ShortText("bc"));
     }},
    {"read", Op::next_event, 6, [](MemoryConsole&) { EXPECT_EQ(console_read_line(255).view(), ""); }},
    {"echo", Op::draw_cells, 21,
     [](MemoryConsole& console) {
         console.push(keys::typed("ab") + keys::enter());
         (void)console_read_line(255);
     }},
};

class FailedOperation : public ConsoleOperations, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedOperation, SetsThePendingErrorAndReadingClearsIt)
{
    const FailureCase& c = GetParam();
    console.fail(c.failing, c.error);
    c.operations(console);
    EXPECT_EQ(console_io_result(), c.error);
    // The second call gives 0 because the first one took the error with it.
    EXPECT_EQ(console_io_result(), 0);
    EXPECT_EQ(console.output_code_page(), 437u);
}

INSTANTIATE_TEST_SUITE_P(ConsoleOperations, FailedOperation, testing::ValuesIn(kFailureCases),
                         testing_support::case_name);

}  // namespace
