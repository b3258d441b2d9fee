// Cases of a table as their names, in test names and failure messages, rather than
// as dumps of their bytes.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

namespace testing_support {

template <typename Case>
concept NamedCase = requires(const Case& c)
{
    std::string_view(c.name);
};

// Shows a case with a `name` by that name. GoogleTest looks for PrintTo in the
// namespace of the case, so the cases' namespace says `using testing_support::PrintTo;`.
template <typename Case>
requires NamedCase<Case>
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Names the cases of INSTANTIATE_TEST_SUITE_P: by their `name`, or else as they print,
// with each character that a test name cannot hold made '_'.
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        if constexpr (NamedCase<Case>) {
            return std::string(info.param.name);
        } else {
            std::string name = testing::PrintToString(info.param);
            for (char& c : name) {
                if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
                    c = '_';
                }
            }
            return name;
        }
    }
};
inline constexpr CaseName case_name{};

}  // namespace testing_support
