// The console operations over a session on byte streams: the read rule on input that
// arrives in any pieces, the final wait, output in pieces, and failures passed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>

#include "conlib/stream_session.hpp"
#include "open_console.hpp"
#include "operations/console_operations.hpp"
#include "printers.hpp"

namespace {

using conlib::IoError;
using testing_support::PrintTo;

std::string as_string(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// Input given as the pieces that successive reads return (each cut to the reader's
// room and after its first line feed, as a stream is read), then the end of the input
// or a failure; output taken at most `most_per_write` bytes a call, until `fail_after`
// bytes have been written.
class ScriptedStream final : public conlib::ByteStream {
public:
    struct Script {
        std::deque<std::string> pieces{};
        IoError read_failure = 0;
        std::size_t most_per_write = 1 << 20;
        std::size_t fail_after = std::string::npos;
        IoError write_failure = 0;
    };

    ScriptedStream(Script script, std::string& written, int& reads)
        : script_(std::move(script)), written_(written), reads_(reads)
    {
    }

    IoError read_up_to_line_feed(std::span<std::uint8_t> bytes, std::size_t& count) override
    {
        ++reads_;
        count = 0;
        if (script_.pieces.empty()) {
            return script_.read_failure;
        }
        std::string& piece = script_.pieces.front();
        const std::size_t line_feed = piece.find('\n');
        count = std::min(
            {piece.size(), bytes.size(), line_feed == std::string::npos ? piece.size() : line_feed + 1});
        std::copy_n(piece.begin(), count, bytes.begin());
        piece.erase(0, count);
        if (piece.empty()) {
            script_.pieces.pop_front();
        }
        return 0;
    }

    IoError write(std::span<const std::uint8_t> bytes, std::size_t& count) override
    {
        count = std::min({bytes.size(), script_.most_per_write,
                          script_.fail_after - std::min(script_.fail_after, written_.size())});
        if (count == 0) {
            return script_.write_failure;
        }
        written_ += as_string(bytes.first(count));
        return 0;
    }

    // What is still to be read.
    [[nodiscard]] std::string unread() const
    {
        std::string bytes;
        for (const std::string& piece : script_.pieces) {
            bytes += piece;
        }
        return bytes;
    }

private:
    Script script_;
    std::string& written_;
    int& reads_;
};

// Stands for the console on the side that is not redirected.
class RecordingSession final : public conlib::Session {
public:
    explicit RecordingSession(std::string& shown) : shown_(shown) {}
    IoError write(std::span<const std::uint8_t> bytes) override
    {
        shown_ += as_string(bytes);
        return 0;
    }
    IoError read_line(std::vector<std::uint8_t>& line) override
    {
        const std::string typed = "typed\r\n";
        line.assign(typed.begin(), typed.end());
        return 0;
    }
    IoError skip_rest_of_line() override { return 0; }
    bool key_waiting() override { return true; }

private:
    std::string& shown_;
};

class StreamSessionTest : public ::testing::Test {
protected:
    void open(ScriptedStream::Script input, ScriptedStream::Script output = {})
    {
        auto input_stream = std::make_unique<ScriptedStream>(std::move(input), unused_, reads_);
        input_ = input_stream.get();
        open_.emplace(std::make_unique<conlib::StreamSession>(
            std::move(input_stream),
            std::make_unique<ScriptedStream>(std::move(output), written_, unused_reads_)));
    }

    // The name as the dialogue reads it: the line, then the rest of it skipped.
    std::string read_name()
    {
        const ShortText name = console_read_line(ShortText::capacity);
        EXPECT_EQ(console_io_result(), 0);
        console_skip_line();
        EXPECT_EQ(console_io_result(), 0);
        return std::string(name.view());
    }

    std::string written_;
    std::string unused_;
    int reads_ = 0;
    const ScriptedStream* input_ = nullptr;  // the session's
    int unused_reads_ = 0;
    std::optional<testing_support::OpenConsole> open_;  // last: closed before the streams' strings go
};

struct NameCase {
    const char* name;
    std::deque<std::string> pieces;
    std::string read;  // the name the session reads
};

std::string all_bytes_but_line_ends()
{
    std::string bytes;
    for (int b = 255; b >= 0; --b) {
        if (b != '\r' && b != '\n' && b != 26) {
            bytes += static_cast<char>(b);
        }
    }
    return bytes;
}

class NameFromStream : public StreamSessionTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameFromStream, TakesTheFirstLineAsItIsAndSkipsTheRest)
{
    open({.pieces = GetParam().pieces});
    EXPECT_EQ(read_name(), GetParam().read);
}

const std::string kLong(300, 'x');
const std::string kMegabyte(1 << 20, 'y');
const std::string kAllBytes = all_bytes_but_line_ends();

INSTANTIATE_TEST_SUITE_P(
    Lines, NameFromStream,
    ::testing::Values(NameCase{"crlf", {"Ada\r\n"}, "Ada"}, NameCase{"lf", {"Ada\n"}, "Ada"},
                      NameCase{"no_line_end", {"Ada"}, "Ada"}, NameCase{"empty_input", {}, ""},
                      NameCase{"empty_line", {"\r\nBob\r\n"}, ""},
                      NameCase{"split_anywhere", {"A", "d", "a\r", "\n"}, "Ada"},
                      NameCase{"carriage_return_ends_the_name", {"Ada\rBob\r\n"}, "Ada"},
                      NameCase{"byte_26_ends_the_name",
                               {"Ada\x1a"
                                "Bob\n"},
                               "Ada"},
                      NameCase{"longer_than_the_capacity", {kLong + "\r\n"}, std::string(255, 'x')},
                      NameCase{"megabyte_line", {kMegabyte + "\n"}, std::string(255, 'y')},
                      NameCase{"megabyte_line_no_end", {kMegabyte}, std::string(255, 'y')},
                      NameCase{"every_other_byte", {kAllBytes + "\n"}, kAllBytes.substr(0, 255)},
                      NameCase{"nul_bytes", {std::string("A\0\0a\n", 5)}, std::string("A\0\0a", 4)}),
    testing_support::case_name);

// The name's line is taken to its line feed and the wait takes one byte more: the
// rest is left in the stream for whatever reads the input next.
struct LeftOverCase {
    const char* name;
    std::deque<std::string> pieces;
    std::string read;       // the name
    std::string left_over;  // in the stream once the wait is over
};

class WhatFollowsTheKey : public StreamSessionTest, public ::testing::WithParamInterface<LeftOverCase> {};

TEST_P(WhatFollowsTheKey, IsLeftInTheStream)
{
    open({.pieces = GetParam().pieces});
    EXPECT_EQ(read_name(), GetParam().read);
    EXPECT_TRUE(console_key_waiting());
    EXPECT_EQ(input_->unread(), GetParam().left_over);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WhatFollowsTheKey,
    ::testing::Values(LeftOverCase{"lf", {"Ada\nqls\n"}, "Ada", "ls\n"},
                      LeftOverCase{"crlf", {"Ada\r\nqls\r\n"}, "Ada", "ls\r\n"},
                      LeftOverCase{"more_lines", {"Ada\nq\nBob\n"}, "Ada", "\nBob\n"},
                      LeftOverCase{"carriage_return_inside_the_line", {"Ada\rBob\nqls\n"}, "Ada", "ls\n"},
                      LeftOverCase{"in_pieces", {"Ad", "a\nq", "ls\n"}, "Ada", "ls\n"},
                      LeftOverCase{
                          "longer_than_the_capacity", {kLong + "\nqls\n"}, std::string(255, 'x'), "ls\n"},
                      LeftOverCase{"megabyte_line", {kMegabyte + "\nqls\n"}, std::string(255, 'y'), "ls\n"},
                      LeftOverCase{"nothing_after_the_key", {"Ada\nq"}, "Ada", ""}),
    testing_support::case_name);

// The skip goes through every piece of a long line, and no further.
TEST_F(StreamSessionTest, AfterALongLineTheNextLineIsReadWhole)
{
    open({.pieces = {kMegabyte.substr(0, 5000), kMegabyte + "\nBob", "\r\nk"}});
    EXPECT_EQ(read_name(), std::string(255, 'y'));
    EXPECT_EQ(read_name(), "Bob");
    EXPECT_TRUE(console_key_waiting());
}

TEST_F(StreamSessionTest, TheWaitReadsOnceAndEndsOnAByteOrTheEnd)
{
    open({.pieces = {"Ada\n", "k"}});
    EXPECT_EQ(read_name(), "Ada");
    const int reads_for_the_name = reads_;
    EXPECT_TRUE(console_key_waiting());
    EXPECT_EQ(reads_, reads_for_the_name + 1);
    EXPECT_TRUE(console_key_waiting());  // now at the end of the input
    EXPECT_EQ(reads_, reads_for_the_name + 2);
    EXPECT_TRUE(console_key_waiting());  // and it is not read again
    EXPECT_EQ(reads_, reads_for_the_name + 2);
}

TEST_F(StreamSessionTest, AFailedReadIsPassedOnAndEndsTheWait)
{
    open({.pieces = {"Ad"}, .read_failure = 5});
    EXPECT_EQ(console_read_line(ShortText::capacity).view(), "Ad");
    EXPECT_EQ(console_io_result(), 5);
    EXPECT_TRUE(console_key_waiting());
}

// A line longer than the name holds, whose read fails after it: the name is the first
// 255 bytes, and the skip of the rest reports the failure.
TEST_F(StreamSessionTest, AReadThatFailsAfterALongLineIsReportedByTheSkip)
{
    for (const std::size_t length : {255U, 300U, 4095U}) {
        open({.pieces = {std::string(length, 'a')}, .read_failure = 5});
        EXPECT_EQ(console_read_line(ShortText::capacity).view(), std::string(255, 'a'));
        EXPECT_EQ(console_io_result(), 0);
        console_skip_line();
        EXPECT_EQ(console_io_result(), 5) << "a line of " << length << " bytes";
    }
}

TEST_F(StreamSessionTest, OutputInPiecesArrivesWhole)
{
    open({}, {.most_per_write = 3});
    console_write_text(ShortText("Produit par :"));
    console_end_line();
    EXPECT_EQ(console_io_result(), 0);
    EXPECT_EQ(written_, "Produit par :\r\n");
}

TEST_F(StreamSessionTest, AFailedWriteIsPassedOnAndKeepsWhatWasWritten)
{
    open({}, {.most_per_write = 4, .fail_after = 10, .write_failure = 28});
    console_write_text(ShortText("Le compilateur Tessaroline"));
    EXPECT_EQ(console_io_result(), 0);  // still held in the output buffer
    console_end_line();
    EXPECT_EQ(console_io_result(), 28);
    EXPECT_EQ(written_, "Le compila");
}

TEST_F(StreamSessionTest, TheSideWithoutAStreamIsTheConsoles)
{
    std::string shown;
    open_.emplace(std::make_unique<conlib::StreamSession>(
        std::make_unique<ScriptedStream>(ScriptedStream::Script{.pieces = {"Ada\n"}}, unused_, reads_),
        nullptr, std::make_unique<RecordingSession>(shown)));
    console_write_text(ShortText("Bonjour"));
    console_end_line();
    EXPECT_EQ(read_name(), "Ada");
    EXPECT_EQ(shown, "Bonjour\r\n");

    open_.emplace(std::make_unique<conlib::StreamSession>(
        nullptr, std::make_unique<ScriptedStream>(ScriptedStream::Script{}, written_, reads_),
        std::make_unique<RecordingSession>(shown)));
    EXPECT_EQ(read_name(), "typed");
    console_write_text(ShortText("Bonjour"));
    console_end_line();
    EXPECT_EQ(written_, "Bonjour\r\n");
}

}  // namespace
