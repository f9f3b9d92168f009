// The emulated mouse driver: the terminal's reports give the cells where the
// operator points and clicks, and the movement between them.
#include "platform/terminal/mousedriver.h"

#include <gtest/gtest.h>

namespace {

KdMouseReport report(KdMouseAction action, int button, int row, int col)
{
    return {action, button, row, col};
}

struct Place {
    int x, y;
};

Place status(const MouseDriver& m)
{
    int buttons = 0;
    Place p{};
    md_status(m, buttons, p.x, p.y);
    return p;
}

Place motion(MouseDriver& m)
{
    Place p{};
    md_motion(m, p.x, p.y);
    return p;
}

TEST(MouseDriver, ResetAnswersAndCentres)
{
    MouseDriver m{};
    EXPECT_EQ(md_reset(m, false, 25, 80), 0);
    EXPECT_FALSE(md_report(m, report(KdMouseAction::press, 0, 3, 3))); // no mouse: reports do nothing
    EXPECT_EQ(md_reset(m, true, 25, 80), 0xFFFF);
    int buttons = -1, x = -1, y = -1;
    md_status(m, buttons, x, y);
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 100); // the driver's centre of 640 x 200: row 12
    EXPECT_FALSE(md_pointer_visible(m));
}

TEST(MouseDriver, ShowAndHideCountLikeTheDriver)
{
    MouseDriver m{};
    md_reset(m, true, 25, 80);
    md_show(m);
    EXPECT_TRUE(md_pointer_visible(m));
    md_show(m); // never above 0: one hide hides it again
    md_hide(m);
    EXPECT_FALSE(md_pointer_visible(m));
    md_hide(m);
    md_show(m);
    EXPECT_FALSE(md_pointer_visible(m)); // two hides need two shows
    md_show(m);
    EXPECT_TRUE(md_pointer_visible(m));
    md_reset(m, true, 25, 80);
    EXPECT_FALSE(md_pointer_visible(m));
}

TEST(MouseDriver, ThePointerIsTheCellTheTerminalReports)
{
    MouseDriver m{};
    md_reset(m, true, 25, 80);
    // Before the terminal has said anything the program may place it.
    md_move(m, 5 * MD_UNITS, 7 * MD_UNITS);
    EXPECT_EQ(status(m).x, 40);
    EXPECT_EQ(status(m).y, 56);
    // The first report puts it on the terminal's cell; no movement is known.
    EXPECT_TRUE(md_report(m, report(KdMouseAction::move, -1, 3, 70)));
    EXPECT_EQ(status(m).x, 70 * MD_UNITS);
    EXPECT_EQ(status(m).y, 3 * MD_UNITS);
    EXPECT_EQ(motion(m).x, 0);
    // The program cannot move the terminal's pointer: centring leaves it.
    md_move(m, 40 * MD_UNITS, 12 * MD_UNITS);
    EXPECT_EQ(status(m).x, 70 * MD_UNITS);
    // Two cells left and one down: both the place and the movement.
    EXPECT_TRUE(md_report(m, report(KdMouseAction::move, -1, 4, 68)));
    EXPECT_EQ(status(m).x, 68 * MD_UNITS);
    EXPECT_EQ(status(m).y, 4 * MD_UNITS);
    const Place moved = motion(m);
    EXPECT_EQ(moved.x, -2 * MD_UNITS);
    EXPECT_EQ(moved.y, MD_UNITS);
    EXPECT_EQ(motion(m).x, 0); // asking starts the count again
    // No movement, no change.
    EXPECT_FALSE(md_report(m, report(KdMouseAction::move, -1, 4, 68)));
    // A terminal larger than the screen: the pointer stops at its edge.
    EXPECT_TRUE(md_report(m, report(KdMouseAction::move, -1, 100, 300)));
    EXPECT_EQ(status(m).x, 639);
    EXPECT_EQ(status(m).y, 199);
}

TEST(MouseDriver, PressesAndReleasesAreCountedAtTheReportedCells)
{
    MouseDriver m{};
    md_reset(m, true, 25, 80);
    EXPECT_TRUE(md_report(m, report(KdMouseAction::press, 0, 10, 11)));
    int buttons = 0, x = 0, y = 0;
    md_status(m, buttons, x, y);
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(md_report(m, report(KdMouseAction::release, 0, 10, 12)));
    EXPECT_TRUE(md_report(m, report(KdMouseAction::press, 0, 10, 12)));
    EXPECT_TRUE(md_report(m, report(KdMouseAction::release, 0, 11, 13)));
    EXPECT_TRUE(md_report(m, report(KdMouseAction::press, 1, 11, 13)));

    int state = 0, count = 0;
    md_presses(m, 0, state, count, x, y);
    EXPECT_EQ(state, 2); // the right button is down
    EXPECT_EQ(count, 2);
    EXPECT_EQ(x, 12 * MD_UNITS); // the cell of the last press
    EXPECT_EQ(y, 10 * MD_UNITS);
    md_presses(m, 0, state, count, x, y);
    EXPECT_EQ(count, 0); // the call reset the count
    md_releases(m, 0, state, count, x, y);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(x, 13 * MD_UNITS);
    EXPECT_EQ(y, 11 * MD_UNITS);
    md_releases(m, 1, state, count, x, y);
    EXPECT_EQ(count, 0); // the right button has not been released
    md_presses(m, 1, state, count, x, y);
    EXPECT_EQ(count, 1);

    // The old report form's release names no button: every button held goes up.
    EXPECT_TRUE(md_report(m, report(KdMouseAction::release, -1, 11, 13)));
    md_releases(m, 1, state, count, x, y);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(count, 1);
    // A release with no press before it (the press came before a reset) and
    // the middle button count for nothing.
    EXPECT_FALSE(md_report(m, report(KdMouseAction::release, 0, 11, 13)));
    EXPECT_FALSE(md_report(m, report(KdMouseAction::press, 2, 11, 13)));
    md_releases(m, 0, state, count, x, y);
    EXPECT_EQ(count, 0);
}

TEST(MouseDriver, ResetKeepsTheTerminalsPointerAndClearsTheCounts)
{
    MouseDriver m{};
    md_reset(m, true, 25, 80);
    md_report(m, report(KdMouseAction::press, 0, 1, 1));
    md_report(m, report(KdMouseAction::release, 0, 1, 1));
    md_text_cursor(m, 0, 0xFFFF, 0x7700);
    EXPECT_EQ(m.screen_mask, 0xFFFF);
    EXPECT_EQ(m.cursor_mask, 0x7700);
    md_reset(m, true, 25, 80);
    int state = 0, count = 0, x = 0, y = 0;
    md_releases(m, 0, state, count, x, y);
    EXPECT_EQ(count, 0);
    md_presses(m, 0, state, count, x, y);
    EXPECT_EQ(count, 0);
    // The pointer is where the terminal's is, and movement counts from it.
    EXPECT_EQ(status(m).x, MD_UNITS);
    EXPECT_TRUE(md_report(m, report(KdMouseAction::move, -1, 2, 1)));
    EXPECT_EQ(motion(m).y, MD_UNITS);
}

TEST(MouseDriver, AForgottenCellIsOnlyMarkedByTheNextReport)
{
    MouseDriver m{};
    md_reset(m, true, 25, 80);
    md_report(m, report(KdMouseAction::move, -1, 5, 5));
    md_forget_cell(m); // the terminal was taken over again
    md_report(m, report(KdMouseAction::move, -1, 20, 60));
    EXPECT_EQ(motion(m).x, 0);
    EXPECT_EQ(status(m).x, 60 * MD_UNITS);
    md_move(m, 0, 0); // the report came: the cell is known again
    EXPECT_EQ(status(m).x, 60 * MD_UNITS);
}

} // namespace
