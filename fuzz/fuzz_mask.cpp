// Fuzz target for the form engine: parses a mask taken from the input,
// defines a one-field form on it over the headless host and types the rest
// of the input into it as keys, form after form until the keys run out.
//
// Input layout: flags, mode, row, column, check answer, then the mask up to
// a NUL, then the field's starting text up to a NUL, then one byte per key.
// A key byte below 128 is the key that types that character (control
// characters give Ctrl keys, Enter, Tab, Backspace, Esc); 128 and up pick
// one of the extended editing keys.
#include "fuzz/entries.h"
#include "lib/input/form.h"
#include "lib/input/keyboard.h"
#include "lib/input/txt.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/headless/headless.h"
#include "platform/keymap.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::array<KeyCode, 20> kExtendedKeys = {
    KEY_SHIFT_TAB,
    KEY_HOME,
    KEY_END,
    KEY_UP,
    KEY_DOWN,
    KEY_LEFT,
    KEY_RIGHT,
    KEY_INS,
    KEY_DEL,
    KEY_CTRL_LEFT,
    KEY_CTRL_RIGHT,
    KEY_CTRL_HOME,
    KEY_CTRL_END,
    KEY_PGUP,
    KEY_PGDN,
    KEY_PAD_PERIOD,
    KEY_CTRL_R,
    KEY_CTRL_T,
    KEY_CTRL_Y,
    KEY_F10,
};

int check_answer = 0;
int fuzz_check(char* text)
{
    // Exercise the answers a caller may give, in range or not.
    if (check_answer == 0x7F)
        txt_left_justify(text);
    return check_answer == 0x7F ? 0 : check_answer;
}

// Reads bytes up to a NUL (or the end) from the input.
std::vector<char> take_text(const std::uint8_t*& p, const std::uint8_t* end)
{
    std::vector<char> s;
    while (p < end && *p != 0)
        s.push_back(static_cast<char>(*p++));
    if (p < end)
        ++p;
    s.push_back('\0');
    return s;
}

// An invariant of the engine did not hold: say which one and stop.
KeyCode esc_source(int*) { return KEY_ESC; }

[[noreturn]] void broken_at(int line)
{
    std::fprintf(stderr, "fuzz_mask: invariant at line %d broken\n", line);
    std::abort();
}
#define broken() broken_at(__LINE__)

} // namespace

int fuzz_mask(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const std::uint8_t* p = data;
    const std::uint8_t* end = data + size;
    const std::uint16_t flags = *p++;
    const std::uint8_t mode = static_cast<std::uint8_t>(*p++ % 4); // 3 is refused
    // Places on the window mostly; the top values fall just off it.
    const int row = *p >= 0xF0 ? (*p == 0xFF ? -1 : 25) : *p % 25;
    ++p;
    const int col = *p >= 0xF0 ? (*p == 0xFF ? -1 : 80) : *p % 80;
    ++p;
    check_answer = static_cast<std::int8_t>(*p++);
    const std::vector<char> mask = take_text(p, end);
    const std::vector<char> start = take_text(p, end);

    headless_reset();
    // A typed Ctrl-C is no key but the Ctrl-Break request, as the terminal
    // makes it; the program's handler would end it, this one lets the form
    // read on.
    plat_set_break_handler([] {});
    scr_init();
    kb_free_on_keys();
    kb_clear_stuffed();
    kb_idle_hook = nullptr;
    kb_mouse_mode = 0;
    lib_esc_enabled = 1;
    lib_fail_allocations(0);
    // Each run stands for a program of its own; the 16-bit handle counter
    // would otherwise wrap round to 0 after 65535 windows.
    win_last_handle = 0;
    const std::size_t heap_before = lib_heap_used();

    for (const std::uint8_t* k = p; k < end; ++k)
        headless_push_key(
            *k < 0x80 ? plat_key_for_char(*k) : kExtendedKeys[(*k - 0x80) % kExtendedKeys.size()]);
    // A last Esc always ends the form being read.
    headless_push_key(KEY_ESC);

    FormMaskInfo info{};
    const bool valid = form_parse_mask(mask.data(), &info) == 0;
    if (!valid && (info.length != 0 || info.width != 0 || info.decimal != 0))
        broken();

    if (win_count != 0)
        broken();
    if (win_open(0, 0, 24, 79, BOX_NONE, 0x07, 0x07) == 0) {
        std::fprintf(stderr, "win_open: status %d, heap %zu\n", lib_status, lib_heap_used());
        broken();
    }
    // The buffer holds the field's length and its terminator, as callers
    // must give; the starting text is cut to fit.
    std::vector<char> buffer(info.length + 1u, '\0');
    std::memcpy(buffer.data(), start.data(), std::min(start.size() - 1, buffer.size() - 1));

    try {
        while (headless_keys_left() > 0) {
            if (form_begin(0x1E, 0x70) != 0)
                broken();
            const int st = form_field(row, col, buffer.data(), mask.data(), flags, mode,
                check_answer != 0 ? fuzz_check : nullptr, 0);
            if (st != 0) {
                // Refused: the form has no field. It is freed by reading it
                // with a stand-in field.
                if (form_read() != FORM_NO_FIELDS)
                    broken();
                char one[2] = "";
                if (form_field(0, 0, one, "*", 0, 0, nullptr, 0) != 0)
                    broken();
                form_set_key_source(esc_source, nullptr);
                if (form_read() != 1)
                    broken();
                break;
            }
            if (!valid)
                broken();
            const int r = form_read();
            if (r != 0 && r != 1)
                broken();
            // Whatever happened, the buffer holds exactly the field's length.
            if (std::strlen(buffer.data()) != info.length)
                broken();
            if (win_active->form != nullptr)
                broken();
        }
    } catch (const HeadlessKeysExhausted&) {
        // The last Esc should have ended every form; a form left open here
        // shows up as a leak.
    }
    win_close_all();
    if (win_count != 0)
        broken();
    if (lib_heap_used() != heap_before)
        broken();
    return 0;
}
