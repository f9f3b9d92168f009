// The test program: every test starts from a program start, so none depends
// on what ran before it (make test runs them in shuffled orders).
#include "tests/teststate.h"

#include <gtest/gtest.h>

namespace {

class StateReset : public testing::EmptyTestEventListener {
    // Before the fixture is made, so that its constructor and SetUp already
    // find a fresh program.
    void OnTestStart(const testing::TestInfo&) override { reset_module_state(); }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new StateReset);
    return RUN_ALL_TESTS();
}
