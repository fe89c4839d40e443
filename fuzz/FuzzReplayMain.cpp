// The replay driver of a fuzz target in the normal build: runs the target's entry point once on
// every file of the folders (or files) it is given, in name order, without mutation. Files whose
// names start with a dot are not inputs. A sanitizer report ends the run as it would a fuzzer's;
// a run that finds no input at all fails, so a moved corpus is noticed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> replayInputs(const std::filesystem::path& given) {
    std::vector<std::filesystem::path> inputs;
    std::error_code error;
    if (std::filesystem::is_regular_file(given, error)) {
        inputs.push_back(given);
        return inputs;
    }
    for (std::filesystem::directory_iterator it(given, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && !it->path().filename().string().starts_with(".")) {
            inputs.push_back(it->path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto& input : replayInputs(argv[i])) {
            std::ifstream stream(input, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
            std::fprintf(stderr, "replaying %s (%zu bytes)\n", input.c_str(), bytes.size());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    std::fprintf(stderr, "%zu inputs replayed\n", replayed);
    return replayed > 0 ? 0 : 1;
}
