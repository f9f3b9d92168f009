// The current help category and its stack, and how windows carry categories.
#include "lib/input/helpcat.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
#include "platform/headless/headless.h"
#include "tests/testscreen.h"

#include <gtest/gtest.h>

namespace {

// Fixture for tests on process-wide state: the current category, its stack, the initialised flag
// and the windows. Each test begins with help switched on, category 0 and an empty stack, so the
// depths and indexes below count from zero.
class HelpCategory : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_screen();
        was_initialised = help_initialised();
        // The flag goes up before help_clear, which otherwise answers HELP_NOT_INITIALISED and
        // would fail the assertion.
        help_set_initialised(true);
        ASSERT_EQ(help_clear(), 0);
    }
    void TearDown() override
    {
        win_reset();
        help_clear();
        // The saved flag goes back last, because help_clear above works only while help counts as
        // initialised.
        help_set_initialised(was_initialised);
    }
    bool was_initialised = false;
};

TEST_F(HelpCategory, PushCategoryStacksTheCurrentOneAndPopBringsItBack)
{
    ASSERT_EQ(help_set_category(7), 0);
    // Pushing 49 this way does two things: the old current 7 goes on the stack at index 0, then 49
    // becomes current.
    ASSERT_EQ(help_push_category(49), 0);
    EXPECT_EQ(help_current_category(), 49);
    ASSERT_EQ(help_stack_depth(), 1);
    EXPECT_EQ(help_stack_entry(0), 7);
    ASSERT_EQ(help_pop(), 0);
    EXPECT_EQ(lib_status, 0);
    EXPECT_EQ(help_current_category(), 7);
    EXPECT_EQ(help_stack_depth(), 0);
}

TEST_F(HelpCategory, PushAndDropLeaveTheCurrentCategory)
{
    ASSERT_EQ(help_set_category(3), 0);
    ASSERT_EQ(help_push(49), 0);
    EXPECT_EQ(help_current_category(), 3);
    // Index 0 is the bottom, so the newest entry is at depth - 1. The stack is now 49, and after
    // the next push 49, 3.
    EXPECT_EQ(help_stack_entry(help_stack_depth() - 1), 49);
    ASSERT_EQ(help_push_current(), 0);
    EXPECT_EQ(help_stack_entry(help_stack_depth() - 1), 3);
    EXPECT_EQ(help_stack_depth(), 2);
    // A drop discards the top without making it current. Two pops here would have left 49 current,
    // not 3.
    ASSERT_EQ(help_drop(), 0);
    ASSERT_EQ(help_drop(), 0);
    EXPECT_EQ(help_current_category(), 3);
    EXPECT_EQ(help_stack_depth(), 0);
}

TEST_F(HelpCategory, TwentyEntriesFitAndTheTwentyFirstIsRefused)
{
    // Value i lands at index i - 1, so the top entry is 20 and each later pop can be told apart.
    for (int i = 1; i <= HELP_STACK_SIZE; ++i)
        ASSERT_EQ(help_push(static_cast<std::uint16_t>(i)), 0) << i;
    ASSERT_EQ(help_set_category(5), 0);

    struct {
        int (*push)();
        const char* name;
    } const pushes[] = {
        {[] { return help_push(99); }, "help_push"},
        {[] { return help_push_current(); }, "help_push_current"},
        {[] { return help_push_category(99); }, "help_push_category"},
    };
    for (const auto& p : pushes) {
        EXPECT_EQ(p.push(), HELP_STACK_FULL) << p.name;
        EXPECT_EQ(lib_status, HELP_STACK_FULL) << p.name;
        EXPECT_EQ(help_current_category(), 5) << p.name; // nothing else happened
        EXPECT_EQ(help_stack_depth(), HELP_STACK_SIZE) << p.name;
        EXPECT_EQ(help_stack_entry(HELP_STACK_SIZE - 1), 20) << p.name;
    }
    // The refused pushes left no trace: the pops give 20 down to 1, with neither 99 nor 5 among
    // them.
    for (int i = HELP_STACK_SIZE; i >= 1; --i) {
        ASSERT_EQ(help_pop(), 0);
        EXPECT_EQ(help_current_category(), i);
    }
}

TEST_F(HelpCategory, EmptyStackRefusesPopAndDrop)
{
    ASSERT_EQ(help_set_category(11), 0);
    EXPECT_EQ(help_pop(), HELP_STACK_EMPTY);
    EXPECT_EQ(lib_status, HELP_STACK_EMPTY);
    EXPECT_EQ(help_drop(), HELP_STACK_EMPTY);
    EXPECT_EQ(help_current_category(), 11);
    EXPECT_EQ(help_stack_entry(0), 0); // outside the stack reads as none
}

TEST_F(HelpCategory, ClearEmptiesEverything)
{
    // The first push stacks 0 and the second stacks 4, leaving 8 current, so the clear has both a
    // category and two entries to remove.
    ASSERT_EQ(help_push_category(4), 0);
    ASSERT_EQ(help_push_category(8), 0);
    ASSERT_EQ(help_clear(), 0);
    EXPECT_EQ(help_current_category(), 0);
    EXPECT_EQ(help_stack_depth(), 0);
    EXPECT_EQ(help_pop(), HELP_STACK_EMPTY);
}

TEST_F(HelpCategory, EveryOperationAnswersTwentyBeforeTheHelpSystemIsSetUp)
{
    // Category 6 with one entry of 2 makes a wrongly executed call visible: a pop would give
    // category 2 and depth 0, a set would give 1.
    ASSERT_EQ(help_set_category(6), 0);
    ASSERT_EQ(help_push(2), 0);
    help_set_initialised(false);
    struct {
        int (*op)();
        const char* name;
    } const ops[] = {
        {[] { return help_set_category(1); }, "help_set_category"},
        {[] { return help_push_category(1); }, "help_push_category"},
        {[] { return help_push(1); }, "help_push"},
        {[] { return help_push_current(); }, "help_push_current"},
        {[] { return help_pop(); }, "help_pop"},
        {[] { return help_drop(); }, "help_drop"},
        {[] { return help_clear(); }, "help_clear"},
    };
    for (const auto& o : ops) {
        // Zeroed so that the code checked below comes from this call and not from the one before.
        lib_status = 0;
        EXPECT_EQ(o.op(), HELP_NOT_INITIALISED) << o.name;
        EXPECT_EQ(lib_status, HELP_NOT_INITIALISED) << o.name;
        EXPECT_EQ(help_current_category(), 6) << o.name;
        EXPECT_EQ(help_stack_depth(), 1) << o.name;
    }
    // TearDown's help_clear would be refused with the flag still off.
    help_set_initialised(true);
}

TEST_F(HelpCategory, SetCategoryIsStoredInTheActiveWindow)
{
    const int lower = win_open(2, 2, 10, 40, BOX_SINGLE, 0x07, 0x07);
    ASSERT_NE(lower, 0);
    ASSERT_EQ(help_set_category(12), 0);
    EXPECT_EQ(win_active->help, 12);

    const int upper = win_open(4, 4, 8, 30, BOX_SINGLE, 0x07, 0x07);
    ASSERT_NE(upper, 0);
    // A new window starts with no category of its own, although 12 is still current.
    EXPECT_EQ(win_active->help, 0);
    help_make_current(30); // what a menu does: not stored in the window
    EXPECT_EQ(win_active->help, 0);
    EXPECT_EQ(help_current_category(), 30);

    // Raising the lower window makes its category current again; the upper
    // window has none, so closing back to it leaves the category alone.
    ASSERT_EQ(win_activate(lower), 0);
    EXPECT_EQ(help_current_category(), 12);
    ASSERT_EQ(win_activate(upper), 0);
    EXPECT_EQ(help_current_category(), 12);
    // Moves the current category away from 12, so the check after win_close proves that the lower
    // window's stored 12 was taken up again.
    help_make_current(30);
    ASSERT_EQ(win_close(), 0);
    EXPECT_EQ(help_current_category(), 12);
}

TEST_F(HelpCategory, SetCategoryWithoutAWindowOnlySetsTheCategory)
{
    ASSERT_EQ(win_active, nullptr);
    EXPECT_EQ(help_set_category(9), 0);
    EXPECT_EQ(help_current_category(), 9);
}

} // namespace
