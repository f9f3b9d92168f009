// The test host itself: the pieces every other test leans on.
#include "platform/headless/headless.h"
#include "platform/process.h"

#include <gtest/gtest.h>

TEST(Headless, ScriptedKeysComeInOrderAndRunOut)
{
    headless_reset();
    headless_type("aZ");
    headless_push_key(0x011B);
    EXPECT_EQ(plat_read_key(), 0x1E61);
    EXPECT_EQ(plat_read_key(), 0x2C5A);
    EXPECT_EQ(plat_read_key(), 0x011B);
    EXPECT_FALSE(plat_key_waiting());
    EXPECT_THROW(plat_read_key(), HeadlessKeysExhausted);
}

TEST(Headless, ExitIsAnException)
{
    headless_reset();
    try {
        plat_exit(3);
        FAIL() << "plat_exit returned";
    } catch (const PlatExit& e) {
        EXPECT_EQ(e.code, 3);
    }
}

TEST(Headless, ClockTicksAndTimeOfDay)
{
    headless_reset();
    headless_set_time(13, 5, 9, 42);
    PlatTime t = plat_time_of_day();
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.minute, 5);
    EXPECT_EQ(t.second, 9);
    EXPECT_EQ(t.hundredths, 42);
    std::uint32_t before = plat_ticks();
    // The headless host's sleep is what is under test: it moves the clock
    // on by the time asked for, at once.
    plat_sleep_ms(1000);
    EXPECT_EQ(plat_ticks() - before, 18u);
    headless_set_time(23, 59, 59, 99);
    plat_sleep_ms(20);
    EXPECT_EQ(plat_time_of_day().hour, 0);
}

TEST(Headless, ScrollMovesLinesAndBlanksTheRest)
{
    headless_reset();
    Cell* cells = plat_screen_cells();
    for (int r = 0; r < 3; ++r)
        cells[r * 80] = static_cast<Cell>(0x0700 | ('A' + r));
    plat_scroll(0, 0, 2, 0, 1, true, 0x1F);
    EXPECT_EQ(headless_text(0, 0, 1), "B");
    EXPECT_EQ(headless_text(1, 0, 1), "C");
    EXPECT_EQ(headless_cell(2, 0), 0x1F20);
    plat_scroll(0, 0, 2, 0, 0, false, 0x07);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(headless_cell(r, 0), 0x0720);
}

// What a long loop sees between its steps, as the terminal host gives it: a
// typed Ctrl-C breaks at plat_check_break, any other key waits.
TEST(Headless, ALongLoopSeesATypedCtrlCAndWaitingKeys)
{
    headless_reset();
    static int breaks = 0;
    breaks = 0;
    plat_set_break_handler([] { ++breaks; });
    headless_push_keys({KEY_ESC, KEY_CTRL_C});
    plat_check_break();
    EXPECT_EQ(breaks, 0); // Esc comes first: it waits, the Ctrl-C behind it
    EXPECT_TRUE(plat_key_waiting());
    EXPECT_EQ(plat_read_key(), KEY_ESC);
    EXPECT_FALSE(plat_key_waiting()); // the Ctrl-C is no key
    plat_check_break();
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(headless_keys_left(), 0u);
}

TEST(Headless, MotionCountsTheMovesSinceItWasLastAsked)
{
    headless_reset();
    headless_set_mouse_present(true);
    plat_mouse_reset();
    plat_mouse_move(40 * 8, 12 * 8);
    headless_mouse_to(10, 43);
    headless_mouse_to(9, 44);
    while (headless_keys_left() > 0)
        plat_key_waiting(); // one event per look
    int dx = 0, dy = 0;
    plat_mouse_motion(dx, dy);
    EXPECT_EQ(dx, 4 * 8);
    EXPECT_EQ(dy, -3 * 8);
    plat_mouse_motion(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}
