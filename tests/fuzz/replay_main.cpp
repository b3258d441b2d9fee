// The main of a fuzz target outside libFuzzer: runs the target once on each file of the
// folders (or the files) it is given, in name order, and fails if it found none. A
// failing input aborts the process; the name printed before it says which it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> inputs_in(const std::filesystem::path& place, std::error_code& error)
{
    std::vector<std::filesystem::path> inputs;
    if (!std::filesystem::is_directory(place, error)) {
        if (std::filesystem::is_regular_file(place, error)) {
            inputs.push_back(place);
        }
        return inputs;
    }
    for (const auto& entry : std::filesystem::directory_iterator(place, error)) {
        if (entry.is_regular_file()) {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::vector<std::uint8_t> contents_of(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER_OR_FILE...\n", argv[0]);
        return 2;
    }
    std::size_t replayed = 0;
    for (int index = 1; index < argc; ++index) {
        std::error_code error;
        const std::vector<std::filesystem::path> inputs = inputs_in(argv[index], error);
        if (error || inputs.empty()) {
            std::fprintf(stderr, "%s: no input in %s\n", argv[0], argv[index]);
            return 1;
        }
        for (const std::filesystem::path& input : inputs) {
            std::fprintf(stderr, "%s\n", input.c_str());
            const std::vector<std::uint8_t> bytes = contents_of(input);
            static const std::uint8_t kNoByte = 0;  // libFuzzer never passes a null pointer
            LLVMFuzzerTestOneInput(bytes.empty() ? &kNoByte : bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs: no fault\n", replayed);
    return 0;
}
