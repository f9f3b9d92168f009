// zolt_probe: the text-window library through the terminal host, for the
// end-to-end tests to drive and read back in a real terminal.
//
//   zolt_probe              a known screen: code page 437 glyphs, colours,
//                           windows of every box style with titles and
//                           shadows. Keys: q ends, c crashes (SIGSEGV), r runs
//                           a command the way the Execute command does.
//   zolt_probe menu         a bar with pull-downs, hot keys and a key reader
//                           that shows every key (probe_menu.h).
//   zolt_probe form FILE    a form whose fields have help in FILE, shown with
//                           F1 (probe_form.h).
//
// A Ctrl-Break request (Ctrl-C, SIGTERM) ends every mode with exit code 4.
#include "probe_form.h"
#include "probe_menu.h"

#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/platform.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr Attr kShadow = 0x08;

// The glyphs the tests look for: shades, lines, corners, arrows, a face.
constexpr std::uint8_t kGlyphLine[]
    = {0xB0, 0xB1, 0xB2, 0xB3, 0xC4, 0xCD, 0xC9, 0xD5, 0x18, 0x19, 0x01, 0x1B, 0};

struct Sample {
    int col;
    Attr attr;
    const char* text;
};
constexpr Sample kSamples[] = {{0, 0x19, " 19 "}, {5, 0x4D, " 4D "}, {10, 0x74, " 74 "}, {15, 0x8E, " 8E "},
    {20, 0x70, " 70 "}, {25, 0x0F, " 0F "}, {30, 0x01, " 01 "}};

void stdout_text(const char* s)
{
    for (; *s; ++s)
        plat_stdout_char(*s);
}

void draw()
{
    scr_clear(0x07);
    scr_put_string(0, 0, 0x70, " ZOLT probe ");
    scr_put_string(1, 0, 0x07, reinterpret_cast<const char*>(kGlyphLine));
    for (int b = 0; b < 256; ++b)
        scr_put_cell(2 + b / 32, b % 32, 0x07, static_cast<std::uint8_t>(b));
    for (const Sample& s : kSamples)
        scr_put_string(11, s.col, s.attr, s.text);

    // Windows of the six box styles over a shaded desktop, so that the
    // shadows fall on characters they must keep.
    scr_fill(1, 34, 23, 79, 0xB1, 0x17);
    for (int style = BOX_SINGLE; style <= BOX_NONE; ++style) {
        const int top = 2 + 7 * (style / 2);
        const int left = style % 2 ? 57 : 35;
        if (!win_open(top, left, top + 4, left + 19, style, 0x1F, 0x1E))
            continue;
        char title[16];
        std::snprintf(title, sizeof title, " Style %d ", style);
        win_title(title, TITLE_CENTER, 0x1F);
        win_shadow(kShadow);
        win_printf("Box style %d", style);
    }
    scr_put_string(24, 0, 0x70, " Press a key: q quits, c crashes, r runs a command ");
    scr_goto(24, 52);
    scr_cursor_normal();
}

// A key, acting on Ctrl-Break requests while waiting.
KeyCode wait_key()
{
    for (;;) {
        plat_check_break();
        if (plat_key_waiting())
            return plat_read_key();
        plat_wait_input(250);
    }
}

void on_break()
{
    std::printf("probe: break\n");
    plat_exit(4);
}

void run_command()
{
    Cell* saved = scr_save_screen();
    scr_clear(0x07);
    stdout_text("echo probe-child-output; exit 5\n");
    const int status = plat_run_command("echo probe-child-output; exit 5");
    stdout_text("\nPress any key to continue....");
    wait_key();
    if (saved)
        scr_restore_screen(saved);
    char line[40];
    std::snprintf(line, sizeof line, " Command status %d ", status);
    scr_put_string(23, 0, 0x4F, line);
}

[[noreturn]] void probe_screen_main()
{
    draw();
    // Written while the screen is the program's: shown after it ends.
    stdout_text("probe: console text\n");
    for (;;) {
        const KeyCode key = wait_key();
        switch (key & 0xFF) {
        case 'q':
            std::printf("probe: quit\n");
            plat_exit(0);
        case 'c':
            std::raise(SIGSEGV);
            break;
        case 'r':
            run_command();
            break;
        default:
            break;
        }
    }
}

[[noreturn]] void usage()
{
    std::printf("usage: zolt_probe [menu | form HELPFILE]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    // The usage text comes before the screen is touched, as the program's
    // own syntax text does.
    const bool menu = argc == 2 && std::strcmp(argv[1], "menu") == 0;
    const bool form = argc == 3 && std::strcmp(argv[1], "form") == 0;
    if (argc > 1 && !menu && !form)
        usage();
    scr_init();
    plat_set_break_handler(on_break);
    if (menu)
        probe_menu_main();
    if (form)
        probe_form_main(argv[2]);
    probe_screen_main();
}
