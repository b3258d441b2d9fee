// The main of a suite that tests the program its command line names, after
// GoogleTest's own flags (program_under_test.hpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "program_under_test.hpp"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (const std::string error = e2e::take_program_arguments(argc, argv); !error.empty()) {
        std::fprintf(stderr, "%s: %s\nusage: %s [GoogleTest flags] %s\n", argv[0], error.c_str(), argv[0],
                     e2e::kProgramArguments.data());
        return 2;
    }
    return RUN_ALL_TESTS();
}
