// bench_output: how many bytes the terminal host sends for typical screen
// changes. The screen is drawn with the screen library over the headless
// host; the terminal host's output encoder turns each state of the video
// buffer into the byte stream a terminal would receive, so the figures are
// the ones a real terminal gets, for three kinds of terminal.
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/headless/headless.h"
#include "platform/terminal/encoder.h"

#include <cstdio>
#include <string>

namespace {

struct Terminal {
    const char* name;
    TermCaps caps;
    TermView view;
};

TermCaps caps_for(int depth, bool utf8)
{
    TermCaps c;
    c.depth = depth;
    c.utf8 = utf8;
    if (!utf8) {
        // tmux-256color's alternate character set.
        for (const char* p = "+,-.0`afghijklmnopqrstuvwxyz{|}~"; *p; ++p)
            c.acs[static_cast<unsigned char>(*p)] = *p;
        c.enter_acs = "\x0e";
        c.exit_acs = "\x0f";
    }
    return c;
}

// The bytes that bring the terminal from what it shows to the buffer now.
std::size_t present(Terminal& t)
{
    ScreenBuffer s;
    const Cell* cells = plat_screen_cells();
    for (std::size_t i = 0; i < s.cells.size(); ++i)
        s.cells[i] = cells[i];
    plat_get_cursor(s.cursor_row, s.cursor_col);
    plat_get_cursor_shape(s.shape_start, s.shape_end);
    Frame f;
    enc_compose(s, SCREEN_ROWS, SCREEN_COLS, f);
    std::string out;
    enc_frame(t.caps, t.view, f, out);
    return out.size();
}

// A screen like the editor's: a bordered main window of labelled fields in
// two colours, a status line and a menu bar.
void draw_main_screen()
{
    scr_clear(0x07);
    win_open(0, 0, 22, 79, BOX_DOUBLE, 0x1F, 0x17);
    win_title(" ZOLT ", TITLE_CENTER, 0x1E);
    for (int r = 0; r < 20; ++r) {
        win_printf("\eA%c Field %-2d: \eA%c%-24s", 0x1B, r, 0x1F, "Some value of the record");
        win_printf("\eA%c Field %-2d: \eA%c%-20s\n", 0x1B, r + 20, 0x1F, "Another value");
    }
    scr_fill(23, 0, 23, 79, ' ', 0x70);
    scr_put_string(23, 1, 0x70, "Record 12    12:00:00    Filter    Free 523456");
    scr_fill(24, 0, 24, 79, ' ', 0x30);
    scr_put_string(24, 1, 0x30, "First  Last  Next  Prev  Goto  Search  Add  Edit  Delete  Other  Quit");
    scr_hide_cursor();
}

} // namespace

int main()
{
    headless_reset();
    scr_init();
    Terminal terms[] = {{"256 colours, UTF-8", caps_for(256, true), {}},
        {"8 colours, UTF-8", caps_for(8, true), {}}, {"monochrome, line drawing", caps_for(0, false), {}}};

    std::size_t first[3], open[3], close[3], field[3], idle[3];
    draw_main_screen();
    for (int i = 0; i < 3; ++i)
        first[i] = present(terms[i]);

    // A 20-row by 40-column dialog with its shadow, then closed again.
    win_open(2, 20, 21, 59, BOX_SINGLE, 0x3F, 0x3E);
    win_title(" Dialog ", TITLE_CENTER, 0x3F);
    win_shadow(0x08);
    win_puts("\n  A question?  ");
    for (int i = 0; i < 3; ++i)
        open[i] = present(terms[i]);
    win_close();
    for (int i = 0; i < 3; ++i)
        close[i] = present(terms[i]);

    // One five-character field of the record rewritten with five new
    // characters, as the editor does when a value changes.
    scr_put_string(5, 14, 0x1F, "54321");
    for (int i = 0; i < 3; ++i)
        field[i] = present(terms[i]);
    for (int i = 0; i < 3; ++i)
        idle[i] = present(terms[i]);

    std::printf("Bytes sent to the terminal by the output encoder\n\n");
    std::printf("%-28s %20s %20s %26s\n", "", terms[0].name, terms[1].name, terms[2].name);
    const struct {
        const char* what;
        const std::size_t* bytes;
    } rows[]
        = {{"first paint of 80x25", first}, {"open 20x40 window + shadow", open}, {"close it again", close},
            {"rewrite a 5-character field", field}, {"present, nothing changed", idle}};
    for (const auto& r : rows)
        std::printf("%-28s %20zu %20zu %26zu\n", r.what, r.bytes[0], r.bytes[1], r.bytes[2]);
    return 0;
}
