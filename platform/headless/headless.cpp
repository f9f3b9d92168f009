/*
 * Plays the screen, keyboard, mouse, clock and process exit in memory, so that a test can run the
 * program without a terminal. The headless_ functions queue input and read results, the plat_
 * functions are what the program calls, and both work on the one object host. Keys and mouse
 * events share a single queue, which moves on only when the program looks at its input, so their
 * relative order is kept. A test starts with headless_reset, queues its script, runs the program
 * and then inspects the screen, output and counters.
 */
#include "platform/headless/headless.h"
#include "platform/filetest/filetest.h"
#include "platform/keymap.h"
#include "platform/process.h"
#include "platform/screenbuf.h"

#include <deque>

namespace {

enum class EventKind { key, move, press, release };

// The push calls fill this by position (kind, key, button, row, col), so the order of the fields
// matters. Only key events use key, and only presses and releases use button, which must be 0 or 1
// because it indexes host.buttons.
struct Event {
    EventKind kind;
    KeyCode key = 0;
    int button = 0;
    int row = 0;
    int col = 0;
};

// The presses, or the releases, of a button since the driver was last asked,
// and where the last of them was.
struct ButtonEdges {
    int count = 0;
    int x = 0, y = 0;
};

struct MouseButton {
    bool down = false;
    ButtonEdges presses, releases;
};

// The initial values here are the reset state: headless_reset assigns a fresh Host, so a new field
// needs its starting value in this struct.
struct Host {
    ScreenBuffer screen;
    int video_mode = PLAT_MODE_COLOR;
    std::deque<Event> input;
    bool mouse_present = false;
    bool mouse_visible = false;
    bool mouse_reporting = true;
    int mouse_x = 0, mouse_y = 0;
    int motion_x = 0, motion_y = 0; // movement since plat_mouse_motion last asked
    MouseButton buttons[2];
    long long clock_ms = 12LL * 3600 * 1000; // since midnight
    int beeps = 0;
    int presents = 0;
    void (*present_hook)() = nullptr;
    int frame_every = 1; // plat_frame_due answers true at every frame_every-th call
    int frame_asks = 0;
    std::string out;
    std::vector<std::string> commands;
    int command_result = 0;
    int last_wait_ms = 0;
};

Host host;

constexpr long long kDayMs = 24LL * 3600 * 1000;
constexpr int kUnits = 8; // mouse driver units per text cell

void apply_mouse(const Event& e)
{
    switch (e.kind) {
    case EventKind::move:
        // Motion is measured from the pointer's present place, so it must be added before mouse_x
        // and mouse_y change. From x = 320 a move to column 42 (336 units) adds 16.
        host.motion_x += e.col * kUnits - host.mouse_x;
        host.motion_y += e.row * kUnits - host.mouse_y;
        host.mouse_x = e.col * kUnits;
        host.mouse_y = e.row * kUnits;
        break;
    case EventKind::press:
    case EventKind::release: {
        MouseButton& b = host.buttons[e.button];
        b.down = e.kind == EventKind::press;
        ButtonEdges& edges = b.down ? b.presses : b.releases;
        ++edges.count;
        // The place comes from the pointer, not from the event, which is why a press or release is
        // queued with a move before it.
        edges.x = host.mouse_x;
        edges.y = host.mouse_y;
        break;
    }
    case EventKind::key:
        break;
    }
}

// Mouse events take effect one per look at the input, in script order, so a
// scripted move is seen by the poll that follows the program's re-centring.
void take_one_mouse_event()
{
    if (!host.input.empty() && host.input.front().kind != EventKind::key) {
        apply_mouse(host.input.front());
        host.input.pop_front();
    }
}

// A scripted Ctrl-C is what the terminal makes of a typed one: no key, but
// the Ctrl-Break request, raised when the program next looks at the input.
void take_typed_break()
{
    while (!host.input.empty() && host.input.front().kind == EventKind::key
        && host.input.front().key == KEY_CTRL_C) {
        // The key is removed before the request is raised, so it cannot raise a second one. A
        // Ctrl-C behind a mouse event stays queued until that event has been taken.
        host.input.pop_front();
        plat_raise_break();
    }
}

// Not a pure test: it first turns any Ctrl-C at the head into a break request, so a true answer
// means an ordinary key is there.
bool key_at_head()
{
    take_typed_break();
    return !host.input.empty() && host.input.front().kind == EventKind::key;
}

void push(const Event& e) { host.input.push_back(e); }

} // namespace

// ---------------------------------------------------------------------------
// Test interface

void headless_reset(int video_mode)
{
    // This must come first, as it wipes the video mode and the present hook too. The handlers and
    // the file faults are kept outside host and are cleared one by one below.
    host = Host{};
    host.video_mode = video_mode;
    host.screen.reset();
    plat_set_break_handler(nullptr);
    plat_set_critical_handler(nullptr);
    plat_file_clear_faults();
}

void headless_push_key(KeyCode key) { push({EventKind::key, key}); }

void headless_push_keys(std::initializer_list<KeyCode> keys)
{
    for (KeyCode k : keys)
        headless_push_key(k);
}

void headless_type(const char* text)
{
    for (; *text; ++text)
        headless_push_key(plat_key_for_char(static_cast<unsigned char>(*text)));
}

// Counts the whole queue, so mouse events not yet taken are included.
std::size_t headless_keys_left() { return host.input.size(); }

void headless_set_mouse_present(bool present) { host.mouse_present = present; }

void headless_mouse_to(int row, int col) { push({EventKind::move, 0, 0, row, col}); }

void headless_mouse_press(int button, int row, int col)
{
    push({EventKind::move, 0, 0, row, col});
    push({EventKind::press, 0, button, row, col});
}

void headless_mouse_release(int button, int row, int col)
{
    push({EventKind::move, 0, 0, row, col});
    push({EventKind::release, 0, button, row, col});
}

void headless_mouse_click(int button, int row, int col)
{
    headless_mouse_press(button, row, col);
    // The pointer is already there from the press, so no second move is queued. A click is thus
    // three events: move, press, release.
    push({EventKind::release, 0, button, row, col});
}

bool headless_mouse_visible() { return host.mouse_visible; }
bool headless_mouse_reporting() { return host.mouse_reporting; }

void headless_set_time(int hour, int minute, int second, int hundredths)
{
    // Time 13:30:05.25 becomes 48,605 seconds, or 48,605,250 ms.
    host.clock_ms = ((hour * 60LL + minute) * 60 + second) * 1000 + hundredths * 10;
}

// Wraps at midnight: 200 ms after 23:59:59.900 the clock stands at 100 ms.
void headless_advance_ms(long ms) { host.clock_ms = (host.clock_ms + ms) % kDayMs; }

int headless_beeps() { return host.beeps; }
std::string headless_stdout() { return host.out; }
std::vector<std::string> headless_commands() { return host.commands; }
void headless_set_command_result(int status) { host.command_result = status; }

Cell headless_cell(int row, int col) { return host.screen.at(row, col); }

std::string headless_text(int row, int col, int len)
{
    std::string s;
    // The text stops at the right edge of the screen, so it can be shorter than len.
    for (int c = col; c < col + len && c < SCREEN_COLS; ++c)
        s += static_cast<char>(host.screen.at(row, c) & 0xFF);
    return s;
}

std::string headless_row(int row) { return headless_text(row, 0, SCREEN_COLS); }

std::uint8_t headless_attr(int row, int col)
{
    return static_cast<std::uint8_t>(host.screen.at(row, col) >> 8);
}

void headless_cursor(int& row, int& col)
{
    row = host.screen.cursor_row;
    col = host.screen.cursor_col;
}

bool headless_cursor_visible() { return host.screen.cursor_visible(); }
bool headless_cursor_block() { return host.screen.cursor_block(); }
int headless_presents() { return host.presents; }
void headless_on_present(void (*hook)()) { host.present_hook = hook; }
void headless_set_frame_every(int every)
{
    // plat_frame_due divides by this value, so it must never be 0.
    host.frame_every = every < 1 ? 1 : every;
    host.frame_asks = 0;
}
int headless_last_wait_ms() { return host.last_wait_ms; }

// ---------------------------------------------------------------------------
// Platform operations

void plat_init() { }
void plat_shutdown() { }

int plat_screen_rows() { return SCREEN_ROWS; }
int plat_screen_cols() { return SCREEN_COLS; }
int plat_video_mode() { return host.video_mode; }
Cell* plat_screen_cells() { return host.screen.cells.data(); }
void plat_screen_changed() { }
void plat_present()
{
    ++host.presents;
    if (host.present_hook)
        host.present_hook();
}

// With frame_every 3 the calls numbered 3, 6, 9 and so on answer true.
bool plat_frame_due() { return ++host.frame_asks % host.frame_every == 0; }

void plat_scroll(int top, int left, int bottom, int right, int lines, bool up, std::uint8_t attr)
{
    host.screen.scroll(top, left, bottom, right, lines, up, attr);
}

void plat_set_cursor(int row, int col) { host.screen.set_cursor(row, col); }

void plat_get_cursor(int& row, int& col) { host.screen.get_cursor(row, col); }

void plat_set_cursor_shape(int start, int end) { host.screen.set_shape(start, end); }

void plat_get_cursor_shape(int& start, int& end) { host.screen.get_shape(start, end); }

void plat_stdout_char(char c)
{
    host.out += c;
    if (c == 7)
        ++host.beeps;
}

bool plat_key_waiting()
{
    // One event is taken before the key test. With a move, a press and a key queued, the first
    // call answers false and the second true.
    take_one_mouse_event();
    return key_at_head();
}

bool plat_wait_input(int timeout_ms)
{
    plat_present();
    host.last_wait_ms = timeout_ms;
    take_typed_break();
    // Tested before the empty queue, so a script that ends in Ctrl-C returns to the program
    // instead of throwing.
    if (plat_break_pending())
        return true;
    if (host.input.empty())
        throw HeadlessKeysExhausted{};
    // Takes a mouse event if one is at the head; a key stays queued for plat_read_key.
    take_one_mouse_event();
    return true;
}

KeyCode plat_read_key()
{
    plat_present();
    while (!key_at_head()) {
        // A break request puts a 0 keystroke in the buffer, as on the PC.
        if (plat_break_pending())
            return 0;
        if (host.input.empty())
            throw HeadlessKeysExhausted{};
        // Mouse events ahead of the key take effect one by one until a key reaches the head.
        take_one_mouse_event();
    }
    KeyCode k = host.input.front().key;
    host.input.pop_front();
    return k;
}

void plat_flush_keys()
{
    // Only keystrokes already typed are in the buffer; the scripted keys
    // stand for keys the operator types later, so nothing is waiting here.
}

void plat_mouse_reporting(bool wanted) { host.mouse_reporting = wanted; }

int plat_mouse_reset()
{
    if (!host.mouse_present)
        return 0;
    host.mouse_visible = false;
    // Clears the press and release counts along with the button state; the pointer's place and the
    // unread motion stay.
    host.buttons[0] = host.buttons[1] = MouseButton{};
    return 0xFFFF;
}

void plat_mouse_show() { host.mouse_visible = true; }
void plat_mouse_hide() { host.mouse_visible = false; }

void plat_mouse_status(int& buttons, int& x, int& y)
{
    // Bit 0 is button 0 and bit 1 is button 1, so both held give 3. Asking takes no event from the
    // queue.
    buttons = (host.buttons[0].down ? 1 : 0) | (host.buttons[1].down ? 2 : 0);
    x = host.mouse_x;
    y = host.mouse_y;
}

void plat_mouse_move(int x, int y)
{
    // The program's own move is not counted as motion, but the next scripted move is measured from
    // this place.
    host.mouse_x = x;
    host.mouse_y = y;
}

void plat_mouse_motion(int& dx, int& dy)
{
    dx = host.motion_x;
    dy = host.motion_y;
    host.motion_x = host.motion_y = 0;
}

// Handles only a Ctrl-C at the head; keys and mouse events stay queued.
void plat_poll_input() { take_typed_break(); }

namespace {

// The driver's answer about presses or releases: the buttons' state, the
// count since the last question (which starts again at 0) and the place of
// the last of them.
void take_edges(ButtonEdges& edges, int& state, int& count, int& x, int& y)
{
    state = (host.buttons[0].down ? 1 : 0) | (host.buttons[1].down ? 2 : 0);
    count = edges.count;
    x = edges.x;
    y = edges.y;
    // Only the count restarts; the last place stays and is given again with a count of 0.
    edges.count = 0;
}

} // namespace

void plat_mouse_presses(int button, int& state, int& count, int& x, int& y)
{
    take_edges(host.buttons[button & 1].presses, state, count, x, y);
}

void plat_mouse_releases(int button, int& state, int& count, int& x, int& y)
{
    take_edges(host.buttons[button & 1].releases, state, count, x, y);
}

void plat_mouse_text_cursor(int, int, int) { }

void plat_beep() { ++host.beeps; }

// The product is formed in 64 bits before the division, as it far exceeds 32 bits. Noon gives
// 786,520 ticks.
std::uint32_t plat_ticks()
{
    // 1,573,040 ticks make a day on the PC clock (18.2065 a second).
    return static_cast<std::uint32_t>(host.clock_ms * 1573040LL / kDayMs);
}

void plat_sleep_ms(int ms) { headless_advance_ms(ms); }

PlatTime plat_time_of_day()
{
    long long t = host.clock_ms;
    PlatTime pt{};
    pt.hundredths = static_cast<int>(t % 1000 / 10);
    t /= 1000;
    pt.second = static_cast<int>(t % 60);
    t /= 60;
    pt.minute = static_cast<int>(t % 60);
    pt.hour = static_cast<int>(t / 60);
    return pt;
}

// Never returns: the exception unwinds the program's stack up to the test that catches it.
void plat_exit(int code) { throw PlatExit{code}; }

int plat_run_command(const char* command_line)
{
    // The command is only recorded, not run; the status is the one the test has set.
    host.commands.emplace_back(command_line);
    return host.command_result;
}

int plat_run_shell()
{
    host.commands.emplace_back("");
    return host.command_result;
}
