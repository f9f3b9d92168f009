// The screen library and the key reader as tests of the text-window library
// start from: module-wide state put back to a program start, the whole screen
// as cells, and the fixture of the window tests.
//
//   class WinOut : public ScreenTest { ... };   // no window open, a fresh screen
//
//   TEST_F(WinOut, Something) {
//       const Screen before = snapshot();
//       ...
//       EXPECT_EQ(headless_cell(3, 11), cell_of('A', 0x1E));
//   }
#pragma once

#include "lib/screen/video.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

// The 25 x 80 cells of the screen, row by row.
using Screen = std::vector<Cell>;

constexpr Cell cell_of(std::uint8_t ch, Attr a) { return static_cast<Cell>((a << 8) | ch); }

// The whole screen as the program left it.
Screen snapshot();

// The screen cursor as (row, column).
std::pair<int, int> screen_cursor();

// A fresh host screen in this display mode and the video layer set up on it
// as at start-up, with no allocation made to fail.
void reset_screen(int video_mode = PLAT_MODE_COLOR);

// The key reader as at start-up: no hot keys, no stuffed keys, no idle
// routine, the mouse off, not in a menu, and Esc allowed to abort.
void reset_key_reader();

// The in-menu mark (kb_in_menu) around a key read of a menu or pick list.
// read runs twice, first outside any such read and then as from a hot key
// inside one, and must end on the Esc after F8: `seen` is the mark F8's hot
// key found during each read, `left` the mark each read left behind.
struct MenuReadMarks {
    std::vector<int> seen;
    std::vector<int> left;
};
MenuReadMarks menu_read_marks(void (*read)());

// The fixture of the window tests: a fresh colour screen, no window open,
// handles counting from the start, the fill character and tab width at their
// built-in values, and no help routine behind F1 (the test's own is put back
// afterwards). Windows a test leaves open are closed after it.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    void (*saved_help_hook_)(std::uint16_t) = nullptr;
};
