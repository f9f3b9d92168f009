// Inputs on which a fuzz target once failed, replayed through the target's
// own entry point in the normal test build: fuzz/corpus/<target>/regress-*.
// A target that fails on one of them aborts, which fails its test.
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

std::vector<fs::path> regress_inputs(const char* target)
{
    std::vector<fs::path> files;
    const fs::path dir = fs::path(ZOLT_SOURCE_DIR) / "fuzz" / "corpus" / target;
    if (!fs::is_directory(dir))
        return files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename().string().starts_with("regress-"))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzRegress : public ::testing::TestWithParam<FuzzTarget> { };

TEST_P(FuzzRegress, EveryInputThatOnceFailedPasses)
{
    const FuzzTarget& t = GetParam();
    for (const fs::path& file : regress_inputs(t.name)) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << "cannot read " << file;
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(t.entry(bytes.data(), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegress, ::testing::ValuesIn(fuzz_targets),
    [](const ::testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });

} // namespace
