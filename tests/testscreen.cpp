/*
 * Puts the headless host, the video layer, the key reader and the window stack back to known
 * values, and reads the screen back cell by cell. ScreenTest::SetUp resets the screen before it
 * touches the window state, and TearDown stops forced allocation failures before it closes
 * windows. menu_read_marks hands its vector to a plain function hook through a file-level pointer,
 * so its calls cannot nest.
 */
#include "tests/testscreen.h"

#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/headless/headless.h"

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
    // The host comes first, since scr_init sets the video layer up on the screen it finds.
    headless_reset(video_mode);
    lib_fail_allocations(0);
    video = VideoState{};
    scr_init();
}

void reset_key_reader()
{
    kb_free_on_keys();
    kb_clear_stuffed();
    kb_idle_hook = nullptr;
    kb_mouse_mode = 0;
    kb_in_menu = 0;
    lib_esc_enabled = 1;
}

namespace {

std::vector<int>* seen_marks = nullptr;
void note_mark() { seen_marks->push_back(kb_in_menu); }

} // namespace

MenuReadMarks menu_read_marks(void (*read)())
{
    constexpr KeyCode kNoteKey = 0x4200; // F8
    MenuReadMarks marks;
    seen_marks = &marks.seen;
    EXPECT_EQ(kb_on_key(kNoteKey, note_mark, 0), 0);
    // A read that restores the mark it found leaves 0 after the first pass and 1 after the second.
    for (const std::uint8_t before : {std::uint8_t{0}, std::uint8_t{1}}) {
        kb_in_menu = before;
        headless_push_keys({kNoteKey, KEY_ESC});
        read();
        marks.left.push_back(kb_in_menu);
    }
    kb_in_menu = 0;
    EXPECT_EQ(kb_on_key(kNoteKey, nullptr, 0), 0);
    seen_marks = nullptr;
    return marks;
}

void ScreenTest::SetUp()
{
    reset_screen();
    // Every test closes its windows in TearDown; this only starts the stack
    // afresh.
    win_active = nullptr;
    win_count = 0;
    win_last_handle = 0;
    win_fill_char = ' ';
    win_tab_width = 8;
    saved_help_hook_ = win_help_hook;
    win_help_hook = nullptr;
}

void ScreenTest::TearDown()
{
    lib_fail_allocations(0);
    if (win_count)
        win_close_all();
    win_help_hook = saved_help_hook_;
}
