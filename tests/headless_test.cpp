// The test host itself: the pieces every other test leans on.
#include "platform/headless/headless.h"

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
