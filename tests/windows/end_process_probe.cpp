// Ends with the status given on the command line, the way the program ends after a
// failure, so that what reaches the parent process can be checked.
#include <cstdlib>

#include "platform/platform.hpp"

int main(int argc, char** argv)
{
    const long status = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    platform::end_process(static_cast<std::uint16_t>(status));
}
