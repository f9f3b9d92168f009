// The key reader: stuffed keys, on-key hooks, the mouse as keys, the waits
// and the speaker, over the headless host.
#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "platform/headless/headless.h"
#include "platform/process.h"
#include "tests/testnames.h"
#include "tests/testscreen.h"

#include <gtest/gtest.h>

namespace {

int handler_runs = 0;
void count_handler() { ++handler_runs; }

// Removes its own hook, as the help pages' hooks do.
void remove_own_hook()
{
    ++handler_runs;
    kb_on_key(KEY_PGDN, nullptr, 0);
}

int idle_runs = 0;
void count_idle() { ++idle_runs; }

void stuff_from_idle()
{
    ++idle_runs;
    if (idle_runs == 1)
        kb_stuff_key(KEY_F10);
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_accelerator = kb_accelerator_hook;
        handler_runs = 0;
        idle_runs = 0;
        heap_before = lib_heap_used();
    }
    void TearDown() override
    {
        // Hot keys and stuffed keys are given back before the heap is
        // counted.
        reset_key_reader();
        kb_accelerator_hook = saved_accelerator;
        lib_reset();
        EXPECT_EQ(lib_heap_used(), heap_before);
    }

    // A mouse with the key reader turning it into keys.
    static void with_mouse()
    {
        headless_set_mouse_present(true);
        ASSERT_NE(kb_mouse_init(), 0);
        ASSERT_EQ(kb_mouse_mode, MOUSE_KEYS);
    }

    // Inside a menu that shows the pointer: a mouse, the pointer mode on and
    // the in-menu flag set.
    static void in_pointer_menu()
    {
        with_mouse();
        kb_set_mouse_mode(MOUSE_KEYS | MOUSE_POINTER);
        kb_in_menu = 1;
    }

    // Leaves the pointer at a cell for long enough that the reader's poll sees
    // it before the next scripted keystroke: the host applies one mouse event
    // per look at the input, and the reader looks twice before it reads the
    // pointer's place.
    static void hold_mouse_at(int row, int col)
    {
        for (int i = 0; i < 3; ++i)
            headless_mouse_to(row, col);
    }

    bool (*saved_accelerator)(KeyCode) = nullptr;
    std::size_t heap_before = 0;
};

TEST_F(Keyboard, HookWithoutPassKeySwallowsTheKeyAndReadsOn)
{
    ASSERT_EQ(kb_on_key(KEY_F1, count_handler, 0), 0);
    headless_push_keys({KEY_F1, 0x1E61});
    EXPECT_EQ(kb_read_key(), 0x1E61);
    EXPECT_EQ(handler_runs, 1);
    EXPECT_EQ(kb_key_source, 0);
}

TEST_F(Keyboard, HookWithPassKeyGivesThePassKey)
{
    ASSERT_EQ(kb_on_key(KEY_ALT_X, count_handler, KEY_ENTER), 0);
    headless_push_key(KEY_ALT_X);
    EXPECT_EQ(kb_read_key(), KEY_ENTER);
    EXPECT_EQ(handler_runs, 1);
}

TEST_F(Keyboard, ReplacingAHandlerKeepsThePassKeyAndRemovingWorksOnce)
{
    ASSERT_EQ(kb_on_key(KEY_F1, count_handler, KEY_ESC), 0);
    ASSERT_EQ(kb_on_key(KEY_F1, remove_own_hook, 0), 0); // new handler, pass key stays Esc
    EXPECT_EQ(kb_on_key(KEY_F10, nullptr, 0), 2); // no entry to remove
    headless_push_key(KEY_F1);
    EXPECT_EQ(kb_read_key(), KEY_ESC);
    EXPECT_EQ(handler_runs, 1);
    EXPECT_EQ(kb_on_key(KEY_F1, nullptr, 0), 0);
    EXPECT_EQ(kb_on_key(KEY_F1, nullptr, 0), 2);
    headless_push_key(KEY_F1);
    EXPECT_EQ(kb_read_key(), KEY_F1); // no hook any more
    EXPECT_EQ(handler_runs, 1);
}

TEST_F(Keyboard, NewestHookComesFirstAndEachKeyHasOne)
{
    ASSERT_EQ(kb_on_key(KEY_F1, count_handler, 0), 0);
    ASSERT_EQ(kb_on_key(KEY_F10, count_handler, 0), 0);
    OnKeyEntry* list = kb_swap_on_keys(nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->key, KEY_F10);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->key, KEY_F1);
    EXPECT_EQ(list->next->prev, list);
    EXPECT_EQ(list->next->next, nullptr);
    EXPECT_EQ(kb_swap_on_keys(list), nullptr);
}

TEST_F(Keyboard, HandlerMayRemoveItsOwnHook)
{
    ASSERT_EQ(kb_on_key(KEY_PGDN, remove_own_hook, 0), 0);
    headless_push_keys({KEY_PGDN, KEY_PGDN});
    EXPECT_EQ(kb_read_key(), KEY_PGDN); // the second one finds no hook
    EXPECT_EQ(handler_runs, 1);
}

TEST_F(Keyboard, SwappedOutHooksDoNotActAndComeBack)
{
    ASSERT_EQ(kb_on_key(KEY_F1, count_handler, 0), 0);
    OnKeyEntry* saved = kb_swap_on_keys(nullptr);
    ASSERT_EQ(kb_on_key(KEY_ESC, count_handler, KEY_ENTER), 0);
    headless_push_keys({KEY_F1, KEY_ESC});
    EXPECT_EQ(kb_read_key(), KEY_F1);
    EXPECT_EQ(kb_read_key(), KEY_ENTER);
    EXPECT_EQ(handler_runs, 1);
    kb_free_on_keys();
    EXPECT_EQ(kb_swap_on_keys(saved), nullptr);
    headless_push_keys({KEY_F1, KEY_ESC});
    EXPECT_EQ(kb_read_key(), KEY_ESC);
    EXPECT_EQ(handler_runs, 2);
}

TEST_F(Keyboard, OutOfMemoryQueuesNothingAndAddsNoHook)
{
    lib_fail_allocations(1);
    EXPECT_EQ(kb_stuff_key(KEY_ENTER), 1);
    EXPECT_FALSE(kb_stuffed_waiting());
    lib_fail_allocations(1);
    EXPECT_EQ(kb_on_key(KEY_F1, count_handler, 0), 1);
    EXPECT_EQ(kb_swap_on_keys(nullptr), nullptr);
}

TEST_F(Keyboard, StuffedKeysComeFirstInOrderAndAreNeverHooked)
{
    ASSERT_EQ(kb_on_key(0x1E61, count_handler, 0), 0);
    headless_push_key(0x3062);
    ASSERT_EQ(kb_stuff_key(0x1E61), 0);
    ASSERT_EQ(kb_stuff_key(KEY_ESC), 0);
    EXPECT_EQ(kb_read_key(), 0x1E61);
    EXPECT_EQ(kb_key_source, 1);
    EXPECT_EQ(kb_read_key(), KEY_ESC);
    EXPECT_EQ(kb_read_key(), 0x3062);
    EXPECT_EQ(kb_key_source, 0);
    EXPECT_EQ(handler_runs, 0);
}

TEST_F(Keyboard, ClearStuffedAndFlushLeaveEachOtherAlone)
{
    ASSERT_EQ(kb_stuff_key(KEY_UP), 0);
    kb_flush();
    EXPECT_TRUE(kb_stuffed_waiting());
    EXPECT_TRUE(kb_key_ready());
    kb_clear_stuffed();
    EXPECT_FALSE(kb_stuffed_waiting());
    EXPECT_FALSE(kb_key_ready());
}

TEST_F(Keyboard, IdleHookRunsWhileTheReaderWaits)
{
    kb_idle_hook = count_idle;
    headless_mouse_to(3, 3); // input that is not a keystroke: the reader waits
    headless_mouse_to(3, 3);
    headless_push_key(KEY_TAB);
    EXPECT_EQ(kb_read_key(), KEY_TAB);
    EXPECT_GE(idle_runs, 1);
}

TEST_F(Keyboard, KeyStuffedByTheIdleHookIsReturned)
{
    kb_idle_hook = stuff_from_idle;
    ASSERT_EQ(kb_on_key(KEY_F10, count_handler, 0), 0); // not for stuffed keys
    headless_mouse_to(3, 3);
    headless_mouse_to(3, 3);
    headless_push_key(KEY_TAB);
    EXPECT_EQ(kb_read_key(), KEY_F10);
    EXPECT_EQ(kb_key_source, 1);
    EXPECT_EQ(kb_read_key(), KEY_TAB);
    EXPECT_EQ(handler_runs, 0);
}

// The key hook: each key the operator gives runs it once, before a hot key
// acts on the key; the keys the program stuffed do not.
int key_hook_runs = 0;
int handler_runs_at_key_hook = -1;
void count_key_hook()
{
    ++key_hook_runs;
    handler_runs_at_key_hook = handler_runs;
}

TEST_F(Keyboard, KeyHookRunsForTheOperatorsKeysBeforeTheyActAndNotForStuffedOnes)
{
    key_hook_runs = 0;
    kb_key_hook = count_key_hook;
    ASSERT_EQ(kb_on_key(KEY_F10, count_handler, KEY_F9), 0);
    ASSERT_EQ(kb_stuff_key(KEY_UP), 0);
    headless_push_keys({KEY_F10, KEY_TAB});
    EXPECT_EQ(kb_read_key(), KEY_UP);
    EXPECT_EQ(key_hook_runs, 0) << "a stuffed key ran it";
    EXPECT_EQ(kb_read_key(), KEY_F9);
    EXPECT_EQ(key_hook_runs, 1);
    EXPECT_EQ(handler_runs_at_key_hook, 0) << "the hot key acted before the hook";
    EXPECT_EQ(handler_runs, 1);
    EXPECT_EQ(kb_read_key(), KEY_TAB);
    EXPECT_EQ(key_hook_runs, 2);
    kb_key_hook = nullptr;
}

TEST_F(Keyboard, WaitingWithNothingScriptedEndsTheTest)
{
    EXPECT_THROW(kb_read_key(), HeadlessKeysExhausted);
    kb_idle_hook = count_idle;
    EXPECT_THROW(kb_read_key(), HeadlessKeysExhausted);
    EXPECT_EQ(idle_runs, 1);
}

TEST_F(Keyboard, CtrlBreakIsActedOnInTheKeyWait)
{
    plat_set_break_handler(count_handler);
    plat_raise_break();
    headless_mouse_to(3, 3);
    headless_mouse_to(3, 3);
    headless_push_key(KEY_HOME);
    EXPECT_EQ(kb_read_key(), KEY_HOME);
    EXPECT_EQ(handler_runs, 1);
    EXPECT_FALSE(plat_break_pending());
}

TEST_F(Keyboard, AWaitLastsUntilTheClocksNextSecond)
{
    // The idle hook shows the time; nothing it shows can change before the
    // clock's next whole second, so the reader sleeps until then.
    struct Case {
        int hundredths;
        int wait_ms;
    };
    for (const Case c : {Case{0, 1000}, Case{30, 700}, Case{99, 10}}) {
        headless_set_time(12, 0, 5, c.hundredths);
        headless_push_key(KEY_HOME); // the wait ends with it
        kb_wait_input();
        EXPECT_EQ(headless_last_wait_ms(), c.wait_ms) << c.hundredths;
    }
}

TEST_F(Keyboard, AWaitLastsUntilTheIdleHooksNextChange)
{
    // A status line whose clock shows minutes has nothing new to show
    // before the next whole minute; a period that does not divide a minute
    // is taken as the divisor below it (7 as 6).
    struct Case {
        int period, minute, second, hundredths;
        int wait_ms;
    };
    for (const Case c : {Case{60, 0, 0, 0, 60000}, Case{60, 7, 5, 30, 54700}, Case{60, 59, 59, 99, 10},
             Case{7, 0, 5, 0, 1000}, Case{7, 0, 6, 50, 5500}, Case{0, 0, 5, 0, 1000},
             Case{600, 3, 0, 0, 60000}}) {
        kb_set_idle_period(c.period);
        headless_set_time(12, c.minute, c.second, c.hundredths);
        headless_push_key(KEY_HOME); // the wait ends with it
        kb_wait_input();
        EXPECT_EQ(headless_last_wait_ms(), c.wait_ms)
            << "period " << c.period << " at " << c.minute << ":" << c.second << "." << c.hundredths;
    }
}

TEST_F(Keyboard, AWaitWithAButtonHeldIsOnlyALook)
{
    // Holding a button acts pass by pass (a pick list's scroll arrows).
    with_mouse();
    headless_mouse_press(0, 5, 5);
    headless_mouse_to(5, 5);
    kb_wait_input(); // takes the move
    EXPECT_GT(headless_last_wait_ms(), 0);
    kb_wait_input(); // takes the press: the button is down from here
    kb_wait_input();
    EXPECT_EQ(headless_last_wait_ms(), 0);
}

TEST_F(Keyboard, ATypedCtrlCIsTheBreakNotAKey)
{
    plat_set_break_handler(count_handler);
    headless_push_keys({KEY_CTRL_C, KEY_HOME});
    EXPECT_EQ(kb_read_key(), KEY_HOME);
    EXPECT_EQ(handler_runs, 1);
}

TEST_F(Keyboard, InsideAMenuWithPointerAHotKeyGivesZero)
{
    ASSERT_EQ(kb_on_key(KEY_F1, count_handler, 0), 0);
    in_pointer_menu();
    headless_push_key(KEY_F1);
    EXPECT_EQ(kb_read_key(), 0);
    EXPECT_EQ(handler_runs, 1);
    EXPECT_EQ(kb_in_menu, 1);
    // Without the pointer the reader waits on as usual.
    kb_set_mouse_mode(MOUSE_KEYS);
    headless_push_keys({KEY_F1, KEY_END});
    EXPECT_EQ(kb_read_key(), KEY_END);
    EXPECT_EQ(handler_runs, 2);
}

// What a menu run inside a handler does to the flag of the menu around it.
void clear_in_menu()
{
    ++handler_runs;
    kb_in_menu = 0;
}

TEST_F(Keyboard, HandlerThatRunsAMenuLeavesTheOuterMenusFlag)
{
    ASSERT_EQ(kb_on_key(KEY_F1, clear_in_menu, 0), 0);
    in_pointer_menu();
    headless_push_key(KEY_F1);
    EXPECT_EQ(kb_read_key(), 0); // back to the menu, which watches the mouse again
    EXPECT_EQ(kb_in_menu, 1);
    EXPECT_EQ(handler_runs, 1);
}

namespace fake_menu {
int runs = 0;
bool accelerate(KeyCode key)
{
    if (key != KEY_CTRL_T)
        return false;
    kb_run_handler(count_handler);
    ++runs;
    return true;
}
} // namespace fake_menu

TEST_F(Keyboard, AcceleratorsAreSwallowedAndStuffedKeysNeverAccelerate)
{
    kb_accelerator_hook = fake_menu::accelerate;
    fake_menu::runs = 0;
    headless_push_keys({KEY_CTRL_T, KEY_DEL});
    EXPECT_EQ(kb_read_key(), KEY_DEL);
    EXPECT_EQ(fake_menu::runs, 1);
    ASSERT_EQ(kb_stuff_key(KEY_CTRL_T), 0);
    EXPECT_EQ(kb_read_key(), KEY_CTRL_T);
    EXPECT_EQ(fake_menu::runs, 1);
    // In a menu that shows the pointer the reader returns 0 after it.
    in_pointer_menu();
    headless_push_key(KEY_CTRL_T);
    EXPECT_EQ(kb_read_key(), 0);
    EXPECT_EQ(fake_menu::runs, 2);
}

namespace run_handler {
void* menu_now = nullptr;
void* get_menu() { return menu_now; }
void set_menu(void* m) { menu_now = m; }
int marker = 0;
void disturb()
{
    scr_goto(20, 70);
    scr_set_cursor_shape(0x20, 0);
    menu_now = nullptr;
}
} // namespace run_handler

TEST_F(Keyboard, RunHandlerPutsCursorAndCurrentMenuBack)
{
    auto* saved_get = kb_get_current_menu;
    auto* saved_set = kb_set_current_menu;
    kb_get_current_menu = run_handler::get_menu;
    kb_set_current_menu = run_handler::set_menu;
    run_handler::menu_now = &run_handler::marker;
    scr_goto(4, 9);
    scr_set_cursor_shape(6, 7);
    kb_run_handler(run_handler::disturb);
    int row = 0, col = 0, start = 0, end = 0;
    scr_get_cursor(row, col);
    scr_get_cursor_shape(start, end);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(col, 9);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(run_handler::menu_now, &run_handler::marker);
    kb_get_current_menu = saved_get;
    kb_set_current_menu = saved_set;
}

// ---------------------------------------------------------------------------
// The mouse as keys

struct PointerCase {
    int row, col;
    KeyCode key; // 0: no key, the reader waits on
};

void PrintTo(const PointerCase& c, std::ostream* os)
{
    const char* key = c.key == KEY_UP ? "Up"
        : c.key == KEY_DOWN           ? "Down"
        : c.key == KEY_LEFT           ? "Left"
        : c.key == KEY_RIGHT          ? "Right"
        : c.key == 0                  ? "no key"
                                      : "another key";
    *os << "row " << c.row << " col " << c.col << " gives " << key;
}

class MouseKeys : public Keyboard, public ::testing::WithParamInterface<PointerCase> { };

TEST_P(MouseKeys, PointerOffTheCentreGivesOneArrow)
{
    with_mouse();
    const PointerCase& c = GetParam();
    headless_mouse_to(c.row, c.col);
    if (c.key == 0) {
        EXPECT_THROW(kb_read_key(), HeadlessKeysExhausted);
    } else {
        EXPECT_EQ(kb_read_key(), c.key);
        EXPECT_EQ(kb_key_source, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(DeadZone, MouseKeys,
    ::testing::Values(PointerCase{12, 40, 0}, PointerCase{11, 37, 0}, PointerCase{13, 43, 0},
        PointerCase{11, 43, 0}, PointerCase{13, 37, 0}, PointerCase{10, 40, KEY_UP},
        PointerCase{14, 40, KEY_DOWN}, PointerCase{12, 36, KEY_LEFT}, PointerCase{11, 44, KEY_RIGHT},
        PointerCase{13, 36, KEY_LEFT}, PointerCase{10, 0, KEY_UP}, PointerCase{24, 79, KEY_DOWN},
        PointerCase{0, 79, KEY_UP}),
    NameFromPrint{});

TEST_F(Keyboard, EachReadCentresThePointerAgain)
{
    with_mouse();
    headless_mouse_to(2, 40);
    EXPECT_EQ(kb_read_key(), KEY_UP);
    // The pointer is back in the centre: nothing more comes from it.
    EXPECT_THROW(kb_read_key(), HeadlessKeysExhausted);
}

TEST_F(Keyboard, ClicksAreEnterAndEsc)
{
    with_mouse();
    headless_mouse_click(0, 12, 40);
    headless_mouse_click(1, 12, 40);
    EXPECT_EQ(kb_read_key(), KEY_ENTER);
    EXPECT_EQ(kb_key_source, 2);
    EXPECT_EQ(kb_read_key(), KEY_ESC);
    EXPECT_EQ(kb_key_source, 2);
}

TEST_F(Keyboard, KeystrokeWinsOverTheMouseAndResetsTheSource)
{
    with_mouse();
    headless_push_key(KEY_PGUP);
    EXPECT_EQ(kb_read_key(), KEY_PGUP);
    EXPECT_EQ(kb_key_source, 0);
}

TEST_F(Keyboard, MouseCoordinatesAreDividedByTheCellSize)
{
    with_mouse();
    const std::uint8_t rows = video.mouse_row_units, cols = video.mouse_col_units;
    video.mouse_row_units = 16;
    video.mouse_col_units = 4;
    kb_mouse_move(3, 10); // driver units 40 across, 48 down
    int buttons = -1, row = -1, col = -1;
    kb_mouse_status(buttons, row, col);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 10);
    EXPECT_EQ(buttons, 0);
    video.mouse_row_units = rows;
    video.mouse_col_units = cols;
}

TEST_F(Keyboard, WaitKeyIgnoresMouseArrowsButNotClicksOrKeyboardArrows)
{
    with_mouse();
    hold_mouse_at(5, 40);
    headless_push_key(0x2D78); // 'x'
    EXPECT_EQ(kb_wait_key(), 'x');

    hold_mouse_at(20, 40);
    headless_push_key(KEY_UP);
    EXPECT_EQ(kb_wait_key(), 0); // an extended key: its character byte

    headless_mouse_click(0, 12, 40);
    EXPECT_EQ(kb_wait_key(), 0x0D);
}

TEST_F(Keyboard, TheSameScriptGivesTheMouseArrowToKbReadKey)
{
    with_mouse();
    hold_mouse_at(5, 40);
    headless_push_key(0x2D78);
    EXPECT_EQ(kb_read_key(), KEY_UP);
    EXPECT_EQ(kb_key_source, 2);
    EXPECT_EQ(kb_read_key(), 0x2D78);
}

struct ModeCase {
    bool mouse;
    int asked;
    std::uint16_t stored;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << (c.mouse ? "mouse" : "no mouse") << " mode ";
    if (c.asked < 0)
        *os << "minus " << -c.asked;
    else
        *os << c.asked;
    *os << " stores " << c.stored;
}

class MouseModes : public Keyboard, public ::testing::WithParamInterface<ModeCase> { };

TEST_P(MouseModes, ModeIsClampedAndNeverSetWithoutAMouse)
{
    const ModeCase& c = GetParam();
    if (c.mouse)
        with_mouse();
    kb_set_mouse_mode(c.asked);
    EXPECT_EQ(kb_mouse_mode, c.stored);
}

INSTANTIATE_TEST_SUITE_P(Clamping, MouseModes,
    ::testing::Values(ModeCase{true, 7, 3}, ModeCase{true, -1, 0}, ModeCase{true, 2, 2}, ModeCase{true, 3, 3},
        ModeCase{false, 3, 0}, ModeCase{false, 7, 0}, ModeCase{false, -1, 0}),
    NameFromPrint{});

TEST_F(Keyboard, NoMouseMeansInitFindsNoneAndButtonsAreNotRead)
{
    EXPECT_EQ(kb_mouse_init(), 0);
    EXPECT_EQ(kb_mouse_mode, 0);
    kb_mouse_show();
    EXPECT_FALSE(headless_mouse_visible());

    // A button held down counts as a key only while the mouse is in use.
    headless_set_mouse_present(true);
    headless_mouse_click(0, 1, 1); // move, press, release: one per look
    EXPECT_FALSE(kb_key_ready()); // the move
    EXPECT_FALSE(kb_key_ready()); // the press: button down, but no mouse in use
    EXPECT_FALSE(kb_key_ready()); // the release
    int state = -1, count = -1, row = -1, col = -1;
    kb_mouse_released(0, state, count, row, col);
    EXPECT_EQ(count, 0);

    headless_mouse_click(0, 1, 1);
    ASSERT_NE(kb_mouse_init(), 0);
    EXPECT_FALSE(kb_key_ready()); // the move
    EXPECT_TRUE(kb_key_ready()); // the press
    kb_mouse_show();
    EXPECT_TRUE(headless_mouse_visible());
    kb_mouse_hide();
    EXPECT_FALSE(headless_mouse_visible());
}

TEST_F(Keyboard, ReleasesAreCountedWithTheirPlaceAndClearedByClear)
{
    with_mouse();
    headless_mouse_click(1, 7, 33);
    for (int i = 0; i < 3; ++i)
        kb_key_ready(); // lets the host apply the three events
    int state = -1, count = -1, row = -1, col = -1;
    kb_mouse_released(1, state, count, row, col);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(col, 33);
    kb_mouse_released(1, state, count, row, col);
    EXPECT_EQ(count, 0); // the driver resets the count

    headless_mouse_click(0, 2, 2);
    for (int i = 0; i < 3; ++i)
        kb_key_ready();
    kb_mouse_clear();
    kb_mouse_released(0, state, count, row, col);
    EXPECT_EQ(count, 0);
}

// ---------------------------------------------------------------------------
// Speaker and clock

struct BeepCase {
    bool pointed;
    std::uint16_t setting;
    int beeps;
};

void PrintTo(const BeepCase& c, std::ostream* os)
{
    if (c.pointed)
        *os << "setting " << c.setting;
    else
        *os << "no setting";
    *os << (c.beeps ? " beeps" : " is silent");
}

// The headless clock to the hundredth, since midnight.
long clock_hundredths()
{
    const PlatTime t = plat_time_of_day();
    return ((t.hour * 60L + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

class ErrorBeep : public Keyboard, public ::testing::WithParamInterface<BeepCase> { };

TEST_P(ErrorBeep, FollowsTheSettingItIsPointedAt)
{
    const BeepCase& c = GetParam();
    std::uint16_t setting = c.setting;
    kb_error_beep_setting = c.pointed ? &setting : nullptr;
    const long before = clock_hundredths();
    kb_error_beep();
    EXPECT_EQ(headless_beeps(), c.beeps);
    // The bell sounds by itself: not a hundredth of the program's time
    // passes in it, beep or not.
    EXPECT_EQ(clock_hundredths(), before);
    kb_error_beep_setting = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Settings, ErrorBeep,
    ::testing::Values(
        BeepCase{false, 0, 1}, BeepCase{true, 0, 0}, BeepCase{true, 1, 1}, BeepCase{true, 0xFFFF, 1}),
    NameFromPrint{});

TEST_F(Keyboard, DelayWaitsTheTicks)
{
    headless_set_time(10, 0);
    const std::uint32_t start = plat_ticks();
    kb_delay_ticks(37);
    const std::uint32_t passed = plat_ticks() - start;
    EXPECT_GE(passed, 37u);
    EXPECT_LE(passed, 38u);
    const std::uint32_t again = plat_ticks();
    kb_delay_ticks(0);
    EXPECT_EQ(plat_ticks(), again);
}

TEST_F(Keyboard, DelayEndsAtMidnight)
{
    headless_set_time(23, 59, 59, 90);
    kb_delay_ticks(1000); // nearly a minute, but the count drops to 0 first
    const PlatTime t = plat_time_of_day();
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
}

TEST_F(Keyboard, SoundRingsOnceAndReturnsAtOnce)
{
    // Whatever length is asked, the bell is the terminal's: the program does
    // not wait for it, and the pause is kb_delay_ticks's alone.
    headless_set_time(8, 0);
    for (unsigned ticks : {0u, 2u, 9u, 182u}) {
        const int beeps = headless_beeps();
        const long before = clock_hundredths();
        kb_sound(1193, ticks);
        EXPECT_EQ(headless_beeps(), beeps + 1) << ticks;
        EXPECT_EQ(clock_hundredths(), before) << ticks;
    }
}

} // namespace
