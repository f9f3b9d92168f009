#include "tests/testscreen.h"

#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/headless/headless.h"
#include "tests/teststate.h"

namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;

} // namespace

Screen snapshot()
{
    Screen s;
    s.reserve(kRows * kCols);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            s.push_back(headless_cell(r, c));
    return s;
}

std::pair<int, int> screen_cursor()
{
    int r = 0, c = 0;
    headless_cursor(r, c);
    return {r, c};
}

void reset_screen(int video_mode)
{
    reset_module_state(video_mode);
    scr_init();
}

void reset_key_reader()
{
    kb_reset();
    win_output_reset();
}

void ScreenTest::SetUp()
{
    reset_screen();
    saved_help_hook_ = win_help_hook;
    win_help_hook = nullptr;
}

void ScreenTest::TearDown()
{
    lib_reset();
    win_reset();
    win_help_hook = saved_help_hook_;
}
