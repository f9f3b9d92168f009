// Every target's own inputs, replayed through its entry point in the normal
// test build: its seeds (fuzz/corpus/<target>/seed-*: valid files, the edge
// sizes, a damaged one) and the inputs on which it once failed (regress-*).
// A target that fails on one of them aborts, which fails its test; a target
// with no input at all fails too, as it would prove nothing.
#include "fuzz/entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The targets are named by their fuzzers; PrintTo stands beside the type,
// where the test's printer finds it.
static void PrintTo(const FuzzTarget& t, std::ostream* os) { *os << t.name; }

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> own_inputs(const char* target)
{
    std::vector<fs::path> files;
    const fs::path dir = fs::path(ZOLT_SOURCE_DIR) / "fuzz" / "corpus" / target;
    if (!fs::is_directory(dir))
        return files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.is_regular_file()
            && (e.path().filename().string().starts_with("regress-")
                || e.path().filename().string().starts_with("seed-")))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzRegress : public ::testing::TestWithParam<FuzzTarget> { };

TEST_P(FuzzRegress, EveryInputOfItsOwnPasses)
{
    const FuzzTarget& t = GetParam();
    const std::vector<fs::path> inputs = own_inputs(t.name);
    ASSERT_FALSE(inputs.empty()) << "fuzz/corpus/" << t.name << " holds no seed-* or regress-* input";
    for (const fs::path& file : inputs) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << "cannot read " << file;
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        // libFuzzer hands an empty input over as a valid pointer, never null.
        static const std::uint8_t none = 0;
        EXPECT_EQ(t.entry(bytes.empty() ? &none : bytes.data(), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegress, ::testing::ValuesIn(fuzz_targets),
    [](const ::testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });

} // namespace
