// A console made current for as long as this lives, as the program makes its own for
// the run: the console operations then work on `session`.
#pragma once

#include <memory>
#include <utility>

#include "conlib/session.hpp"
#include "operations/console.hpp"

namespace testing_support {

class OpenConsole {
public:
    explicit OpenConsole(std::unique_ptr<conlib::Session> session) : console_(std::move(session)) {}

    operations::Console& console() { return console_; }

private:
    operations::Console console_;
    const operations::CurrentConsole current_{console_};
};

}  // namespace testing_support
