// An exception that nothing catches ends the program by abort, whose handler puts the
// terminal back, with what the exception says on standard error: the handler that stands
// in for the C++ run-time's own.
#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <stdexcept>

namespace {

TEST(TerminateHandler, SaysWhatTheExceptionSaysAndAborts)
{
    EXPECT_EXIT(
        {
            try {
                throw std::runtime_error("the console is gone");
            } catch (...) {
                std::terminate();
            }
        },
        testing::KilledBySignal(SIGABRT), "^terminate called after an exception: the console is gone\n$");
}

TEST(TerminateHandler, SaysSoWithoutAnException)
{
    EXPECT_EXIT(std::terminate(), testing::KilledBySignal(SIGABRT),
                "^terminate called without an active exception\n$");
}

}  // namespace
