#include "lib/input/keyboard.h"

#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "platform/platform.h"

#include <new>

KbHandler kb_idle_hook = nullptr;
KbHandler kb_key_hook = nullptr;
std::uint8_t kb_key_source = 0;
std::uint8_t kb_in_menu = 0;
std::uint16_t kb_mouse_mode = 0;

bool (*kb_accelerator_hook)(KeyCode key) = nullptr;
void* (*kb_get_current_menu)() = nullptr;
void (*kb_set_current_menu)(void* menu) = nullptr;

const std::uint16_t* kb_error_beep_setting = nullptr;

namespace {

// A wait for input lasts until the next moment at which what the idle hook
// shows can change (by default the clock's next whole second; see
// kb_set_idle_period): the hook runs when it may have something new to show,
// and an idle program does not wake several times a second. While a mouse
// button is held the wait is only a look, so that what holding does (a pick
// list's scroll arrows) goes on.
constexpr int kMsPerSecond = 1000;
constexpr int kMaxIdlePeriod = 60;

// The mouse pointer's home while the mouse stands for the arrow keys, and the
// band around it in which a pointer produces no key.
constexpr int kCentreRow = 12;
constexpr int kCentreCol = 40;
constexpr int kDeadTop = 11, kDeadBottom = 13;
constexpr int kDeadLeft = 37, kDeadRight = 43;

// The error beep: about 73 Hz (1.19 MHz / 16384) for two clock ticks.
constexpr std::uint16_t kBeepDivisor = 16384;
constexpr unsigned kBeepTicks = 2;

// Milliseconds per clock tick, rounded up (the clock runs at 18.2 Hz).
constexpr unsigned kMsPerTick = 55;

// A stuffed key in its heap node.
struct StuffedKey {
    StuffedKey* prev;
    StuffedKey* next;
    KeyCode key;
};

// What the key reader keeps between calls, in one place: its reset frees the
// heap nodes and then is one assignment.
struct KeyboardState {
    // The movement, in driver units, counted since the reader last centred
    // the pointer: the mouse's arrow keys come from it. The pointer of a
    // terminal stays where the operator put it, so the place alone cannot
    // tell movement.
    int moved_x = 0, moved_y = 0;
    // The stuffed keys, oldest first.
    StuffedKey* stuffed_head = nullptr;
    StuffedKey* stuffed_tail = nullptr;
    // The on-key hooks, newest first.
    OnKeyEntry* on_keys = nullptr;
    // Seconds between the moments at which the idle hook may show something
    // new.
    int idle_period = 1;
};

KeyboardState kb;

KeyCode take_stuffed()
{
    StuffedKey* node = kb.stuffed_head;
    KeyCode key = node->key;
    kb.stuffed_head = node->next;
    if (kb.stuffed_head)
        kb.stuffed_head->prev = nullptr;
    else
        kb.stuffed_tail = nullptr;
    lib_free(node);
    kb_key_source = 1;
    return key;
}

OnKeyEntry* find_on_key(KeyCode key)
{
    for (OnKeyEntry* e = kb.on_keys; e; e = e->next)
        if (e->key == key)
            return e;
    return nullptr;
}

int mouse_units(std::uint8_t units) { return units ? units : 8; }

// Milliseconds until the clock's next whole multiple of the idle period.
int ms_to_next_change()
{
    const PlatTime t = plat_time_of_day();
    const int into_period = (t.minute * 60 + t.second) % kb.idle_period;
    return (kb.idle_period - into_period) * kMsPerSecond - t.hundredths * 10;
}

bool button_held()
{
    int buttons = 0, row = 0, col = 0;
    kb_mouse_status(buttons, row, col);
    return (buttons & 3) != 0;
}

// One pass of the wait: block until input arrives or the idle hook has a
// reason to run again, then act on a Ctrl-Break request made meanwhile.
void wait_a_while()
{
    // The mouse mode is changed in many places (the settings, the colour
    // picker, the help viewer); the terminal hears of it here, where it
    // matters.
    plat_mouse_reporting(kb_mouse_mode != 0);
    plat_wait_input(button_held() ? 0 : ms_to_next_change());
    plat_check_break();
}

// The centring of the key reader's step 2: the pointer to the centre, the
// button counters and the movement count at 0.
void centre_mouse()
{
    kb_mouse_move(kCentreRow, kCentreCol);
    kb_mouse_clear();
    int dx = 0, dy = 0;
    plat_mouse_motion(dx, dy);
    kb.moved_x = kb.moved_y = 0;
}

// Where the pointer stands for the arrow keys: the centre moved by what the
// mouse moved since the centring.
void pointer_for_keys(int& row, int& col)
{
    int dx = 0, dy = 0;
    plat_mouse_motion(dx, dy);
    kb.moved_x += dx;
    kb.moved_y += dy;
    const int row_units = mouse_units(video.mouse_row_units);
    const int col_units = mouse_units(video.mouse_col_units);
    const int y = kCentreRow * row_units + kb.moved_y;
    const int x = kCentreCol * col_units + kb.moved_x;
    // Rounded towards the top left, as a pointer's cell is.
    row = y >= 0 ? y / row_units : -1;
    col = x >= 0 ? x / col_units : -1;
}

// The mouse as keys: the first key that a click or a pointer off the centre
// gives, or a keystroke, or a stuffed key; sets found_stuffed for the last.
KeyCode poll_mouse_keys(bool& found_stuffed)
{
    kb_key_source = 2;
    for (;;) {
        if (kb.stuffed_head) {
            found_stuffed = true;
            return take_stuffed();
        }
        // A keystroke that woke the wait is read before the idle hook runs:
        // what the hook shows (a note that stands until the next key) must
        // come after the keys already typed, never be ended by one of them.
        if (plat_key_waiting()) {
            plat_check_break();
            KeyCode key = plat_read_key();
            kb_key_source = 0;
            return key;
        }
        if (kb_idle_hook) {
            kb_idle_hook();
            if (kb.stuffed_head || plat_key_waiting())
                continue;
        }
        int state = 0, count = 0, row = 0, col = 0;
        kb_mouse_released(0, state, count, row, col);
        if (count > 0)
            return KEY_ENTER;
        kb_mouse_released(1, state, count, row, col);
        if (count > 0)
            return KEY_ESC;
        pointer_for_keys(row, col);
        if (row < kDeadTop)
            return KEY_UP;
        if (row > kDeadBottom)
            return KEY_DOWN;
        if (col < kDeadLeft)
            return KEY_LEFT;
        if (col > kDeadRight)
            return KEY_RIGHT;
        wait_a_while();
    }
}

// The keyboard alone: a stuffed key, or the next keystroke. The wait runs
// through plat_wait_input even without an idle hook, so that a Ctrl-Break
// request is acted on while the reader waits.
KeyCode wait_keyboard(bool& found_stuffed)
{
    for (;;) {
        if (kb.stuffed_head) {
            found_stuffed = true;
            return take_stuffed();
        }
        if (plat_key_waiting()) {
            // A Ctrl-C typed before the key is acted on before it.
            plat_check_break();
            break;
        }
        if (kb_idle_hook)
            kb_idle_hook();
        if (kb.stuffed_head)
            continue;
        wait_a_while();
    }
    KeyCode key = plat_read_key();
    kb_key_source = 0;
    return key;
}

} // namespace

// ---------------------------------------------------------------------------
// Keyboard

KeyCode kb_read_key()
{
    if (kb.stuffed_head)
        return take_stuffed();

    // Each call starts with the pointer in the centre and no button counts,
    // so one mouse movement gives one arrow key. The centring comes before
    // the look at the keyboard so that no pointer movement reported in
    // between is lost; a keystroke waiting is still read first below.
    if (kb_mouse_mode & MOUSE_KEYS)
        centre_mouse();

    for (;;) {
        bool found_stuffed = false;
        KeyCode key;
        if ((kb_mouse_mode & MOUSE_KEYS) && !plat_key_waiting())
            key = poll_mouse_keys(found_stuffed);
        else
            key = wait_keyboard(found_stuffed);
        // Stuffed keys were put there by the program itself: they are never
        // taken for hot keys.
        if (found_stuffed)
            return key;
        if (kb_key_hook)
            kb_key_hook();

        if (OnKeyEntry* entry = find_on_key(key)) {
            // The handler may remove its own entry (the help pages do), and a
            // menu it runs clears the in-menu flag of its own read.
            KeyCode pass = entry->pass_key;
            std::uint8_t in_menu = kb_in_menu;
            kb_run_handler(entry->handler);
            kb_in_menu = in_menu;
            if (in_menu && (kb_mouse_mode & MOUSE_POINTER))
                return 0;
            if (pass == 0)
                continue;
            return pass;
        }

        if (key != 0 && kb_accelerator_hook) {
            std::uint8_t in_menu = kb_in_menu;
            if (kb_accelerator_hook(key)) {
                kb_in_menu = in_menu;
                if (in_menu && (kb_mouse_mode & MOUSE_POINTER))
                    return 0;
                continue;
            }
        }
        return key;
    }
}

bool kb_key_ready()
{
    if (kb_idle_hook)
        kb_idle_hook();
    if (kb.stuffed_head || plat_key_waiting())
        return true;
    if (kb_mouse_mode != 0) {
        int buttons = 0, row = 0, col = 0;
        kb_mouse_status(buttons, row, col);
        return (buttons & 3) != 0;
    }
    return false;
}

std::uint8_t kb_wait_key()
{
    kb_flush();
    KeyCode key;
    do {
        key = kb_read_key();
    } while (kb_key_source == 2 && key != KEY_ENTER && key != KEY_ESC);
    return static_cast<std::uint8_t>(key & 0xFF);
}

void kb_flush() { plat_flush_keys(); }

int kb_stuff_key(KeyCode key)
{
    void* block = lib_alloc(sizeof(StuffedKey));
    if (!block)
        return 1;
    auto* node = new (block) StuffedKey{kb.stuffed_tail, nullptr, key};
    if (kb.stuffed_tail)
        kb.stuffed_tail->next = node;
    else
        kb.stuffed_head = node;
    kb.stuffed_tail = node;
    return 0;
}

void kb_clear_stuffed()
{
    while (kb.stuffed_head) {
        StuffedKey* next = kb.stuffed_head->next;
        lib_free(kb.stuffed_head);
        kb.stuffed_head = next;
    }
    kb.stuffed_tail = nullptr;
}

bool kb_stuffed_waiting() { return kb.stuffed_head != nullptr; }

bool kb_key_waiting() { return plat_key_waiting(); }

void kb_wait_input() { wait_a_while(); }

// ---------------------------------------------------------------------------
// Hooks

int kb_on_key(KeyCode key, KbHandler handler, KeyCode pass_key)
{
    OnKeyEntry* entry = find_on_key(key);
    if (!handler) {
        if (!entry)
            return 2;
        if (entry->prev)
            entry->prev->next = entry->next;
        else
            kb.on_keys = entry->next;
        if (entry->next)
            entry->next->prev = entry->prev;
        lib_free(entry);
        return 0;
    }
    if (entry) {
        entry->handler = handler;
        return 0;
    }
    void* block = lib_alloc(sizeof(OnKeyEntry));
    if (!block)
        return 1;
    auto* fresh = new (block) OnKeyEntry{key, handler, pass_key, kb.on_keys, nullptr};
    if (kb.on_keys)
        kb.on_keys->prev = fresh;
    kb.on_keys = fresh;
    return 0;
}

OnKeyEntry* kb_swap_on_keys(OnKeyEntry* list)
{
    OnKeyEntry* old = kb.on_keys;
    kb.on_keys = list;
    return old;
}

void kb_free_on_keys()
{
    while (kb.on_keys) {
        OnKeyEntry* next = kb.on_keys->next;
        lib_free(kb.on_keys);
        kb.on_keys = next;
    }
}

void kb_run_handler(KbHandler handler)
{
    int start = 0, end = 0, row = 0, col = 0;
    scr_get_cursor_shape(start, end);
    scr_get_cursor(row, col);
    void* menu = kb_get_current_menu ? kb_get_current_menu() : nullptr;
    if (handler)
        handler();
    if (kb_set_current_menu)
        kb_set_current_menu(menu);
    scr_goto(row, col);
    scr_set_cursor_shape(start, end);
}

// ---------------------------------------------------------------------------
// Mouse

int kb_mouse_init()
{
    int result = plat_mouse_reset();
    kb_mouse_mode = result ? MOUSE_KEYS : 0;
    return result;
}

void kb_set_mouse_mode(int mode)
{
    if (kb_mouse_mode == 0)
        return;
    if (mode < 0)
        mode = 0;
    if (mode > 3)
        mode = 3;
    kb_mouse_mode = static_cast<std::uint16_t>(mode);
}

void kb_store_mouse_mode(std::uint16_t mode) { kb_mouse_mode = mode; }

void kb_mouse_show()
{
    if (kb_mouse_mode)
        plat_mouse_show();
}

void kb_mouse_hide()
{
    if (kb_mouse_mode)
        plat_mouse_hide();
}

void kb_mouse_status(int& buttons, int& row, int& col)
{
    buttons = row = col = 0;
    if (!kb_mouse_mode)
        return;
    int x = 0, y = 0;
    plat_mouse_status(buttons, x, y);
    row = y / mouse_units(video.mouse_row_units);
    col = x / mouse_units(video.mouse_col_units);
}

void kb_mouse_move(int row, int col)
{
    if (kb_mouse_mode)
        plat_mouse_move(col * mouse_units(video.mouse_col_units), row * mouse_units(video.mouse_row_units));
}

void kb_mouse_released(int button, int& state, int& count, int& row, int& col)
{
    state = count = row = col = 0;
    if (!kb_mouse_mode)
        return;
    int x = 0, y = 0;
    plat_mouse_releases(button ? 1 : 0, state, count, x, y);
    row = y / mouse_units(video.mouse_row_units);
    col = x / mouse_units(video.mouse_col_units);
}

void kb_mouse_clear()
{
    if (!kb_mouse_mode)
        return;
    int state = 0, count = 0, x = 0, y = 0;
    plat_mouse_presses(0, state, count, x, y);
    plat_mouse_presses(1, state, count, x, y);
    plat_mouse_releases(0, state, count, x, y);
    plat_mouse_releases(1, state, count, x, y);
}

void kb_mouse_text_cursor(int kind, int screen_mask, int cursor_mask)
{
    if (kb_mouse_mode)
        plat_mouse_text_cursor(kind, screen_mask, cursor_mask);
}

// ---------------------------------------------------------------------------
// Speaker

void kb_sound(std::uint16_t /*divisor*/, unsigned /*ticks*/)
{
    // A terminal has a bell and nothing else: neither the tone's pitch nor
    // its length can be chosen. The PC's speaker held the program for the
    // tone's length; the bell sounds by itself, and waiting for it would only
    // hold back the picture that shows the refusal (the host sends the bell
    // with that picture).
    plat_beep();
}

void kb_delay_ticks(unsigned ticks)
{
    const std::uint32_t start = plat_ticks();
    for (;;) {
        const std::uint32_t now = plat_ticks();
        // The count drops back to 0 at midnight: a count below the start
        // means the end has passed.
        if (now < start)
            return;
        const std::uint32_t passed = now - start;
        if (passed >= ticks)
            return;
        const std::uint32_t left = ticks - passed;
        plat_sleep_ms(static_cast<int>(left > 10 ? 10 * kMsPerTick : left * kMsPerTick));
    }
}

void kb_error_beep()
{
    if (kb_error_beep_setting && *kb_error_beep_setting == 0)
        return;
    kb_sound(kBeepDivisor, kBeepTicks);
}

void kb_reset()
{
    kb_free_on_keys();
    kb_clear_stuffed();
    kb = KeyboardState{};
    // The interface's own variables; the menu hooks stay, as the menu engine
    // installs them once before main.
    kb_idle_hook = nullptr;
    kb_key_hook = nullptr;
    kb_key_source = 0;
    kb_in_menu = 0;
    kb_mouse_mode = 0;
    kb_error_beep_setting = nullptr;
}

void kb_set_idle_period(int seconds)
{
    // Only a divisor of a minute keeps the moments on the clock's whole
    // seconds and minutes; anything else is taken as the nearest one below.
    if (seconds < 1)
        seconds = 1;
    if (seconds > kMaxIdlePeriod)
        seconds = kMaxIdlePeriod;
    while (kMaxIdlePeriod % seconds != 0)
        --seconds;
    kb.idle_period = seconds;
}
