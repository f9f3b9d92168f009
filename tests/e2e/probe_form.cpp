#include "probe_form.h"

#include "lib/input/form.h"
#include "lib/input/help.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/platform.h"

#include <array>
#include <cstdio>

namespace {

constexpr Attr kDesk = 0x17;
constexpr Attr kFormBorder = 0x1F;
constexpr Attr kFormInside = 0x17;
constexpr Attr kLabel = 0x1E;
constexpr Attr kFieldNormal = 0x70;
constexpr Attr kFieldActive = 0x4F;
constexpr Attr kStatus = 0x30;
constexpr Attr kShadow = 0x08;

// The help window where the application has it, in colours of its own.
constexpr Attr kHelpWindow = 0x3F;
constexpr Attr kHelpText = 0x30;
constexpr Attr kHelpLink = 0x3E;
constexpr Attr kHelpSelected = 0x4E;
constexpr int kHelpTop = 3, kHelpLeft = 8, kHelpBottom = 20, kHelpRight = 71;

// The form lies wholly under the help window, so that closing help must
// give back every cell of it; the desktop's shade characters lie under the
// help window's shadow.
constexpr int kFormTop = 6, kFormLeft = 12, kFormBottom = 13, kFormRight = 67;

// The lines the tests read, below the help window's shadow.
constexpr int kRowHelp = 22; // the current help category, and the form's state
constexpr int kRowResult = 23; // how the last form ended
constexpr int kRowValues = 24; // the texts it gave back
constexpr int kStatusWidth = 80;

struct FieldEntry {
    int row;
    const char* label;
    const char* mask;
    std::uint16_t flags;
    std::uint8_t mode;
    std::uint16_t help;
};

constexpr int kFieldCol = 10;
constexpr std::array<FieldEntry, 3> kFields{{
    {1, "Name:", "MMMMMMMMMMMMMMMMMMMM", 0, FORM_MODE_KEEP, 1},
    {3, "City:", "XXXXXXXXXXXXXXX", FORM_UPPER, FORM_MODE_REPLACE, 2},
    {5, "Phone:", "'('###') '###'-'####", 0, FORM_MODE_CLEAR, 3},
}};

// The caller's buffers, at least as long as the fields plus one.
std::array<std::array<char, 32>, kFields.size()> buffers{{{"Ada Lovelace"}, {"London"}, {""}}};

// The help system keeps the name it is given for as long as it runs.
char help_file_name[4096];

int forms_ended = 0;

void status_line(int row, const char* text)
{
    char padded[kStatusWidth + 1];
    std::snprintf(padded, sizeof padded, "%-*s", kStatusWidth, text);
    scr_put_string(row, 0, kStatus, padded);
}

// The idle hook: the current help category, which the form changes as the
// cursor moves from field to field.
bool form_running = false;
void show_category()
{
    char text[kStatusWidth + 1];
    std::snprintf(text, sizeof text, "HELP %u  FORM %s", static_cast<unsigned>(help_current_category()),
        form_running ? "editing" : "done: q quits, another key edits again");
    status_line(kRowHelp, text);
}

// The help window gets the shadow and the bottom-border hint the
// application's help window has.
void help_opened()
{
    win_shadow(kShadow);
    win_border_text(" Press [Esc] to quit Help ", 1, 20, kHelpText);
}

void draw_desk()
{
    scr_fill(0, 0, 21, 79, 0xB1, kDesk);
    scr_put_string(0, 0, 0x70, " ZOLT probe: form and help ");
}

// One run of the form: 0 accepted, 1 abandoned, or a form status.
int run_form(KeyCode& end_key)
{
    if (!win_open(kFormTop, kFormLeft, kFormBottom, kFormRight, BOX_DOUBLE, kFormBorder, kFormInside)) {
        std::printf("probe: no window, status %d\n", lib_status);
        plat_exit(3);
    }
    win_title(" Probe form ", TITLE_CENTER, kFormBorder);
    win_shadow(kShadow);
    int status = form_begin(kFieldNormal, kFieldActive);
    for (std::size_t i = 0; status == 0 && i < kFields.size(); ++i) {
        const FieldEntry& f = kFields[i];
        win_puts_at(f.row, 2, kLabel, f.label);
        status = form_field(f.row, kFieldCol, buffers[i].data(), f.mask, f.flags, f.mode, nullptr, f.help);
    }
    if (status == 0)
        status = form_set_key_source(nullptr, &end_key);
    if (status != 0) {
        std::printf("probe: form not built, status %d\n", status);
        plat_exit(3);
    }
    form_running = true;
    const int result = form_read();
    form_running = false;
    win_close();
    return result;
}

} // namespace

void probe_form_main(const char* help_file)
{
    std::snprintf(help_file_name, sizeof help_file_name, "%s", help_file);
    if (help_init(help_file_name, KEY_F1, kHelpWindow, kHelpText, kHelpLink, kHelpSelected, help_opened) != 0
        || help_set_window(kHelpTop, kHelpLeft, kHelpBottom, kHelpRight, BOX_SINGLE, true) != 0) {
        std::printf("probe: help not set up, status %d\n", lib_status);
        plat_exit(3);
    }
    draw_desk();
    status_line(kRowResult, "RESULT none #0");
    status_line(kRowValues, "");
    kb_idle_hook = show_category;
    for (;;) {
        KeyCode end_key = 0;
        const int result = run_form(end_key);
        char text[kStatusWidth + 1];
        std::snprintf(text, sizeof text, "RESULT %d KEY %04X #%d", result, end_key, ++forms_ended);
        status_line(kRowResult, text);
        std::snprintf(text, sizeof text, "NAME [%s] CITY [%s] PHONE [%s]", buffers[0].data(),
            buffers[1].data(), buffers[2].data());
        status_line(kRowValues, text);
        scr_hide_cursor();
        if ((kb_read_key() & 0xFF) == 'q') {
            std::printf("probe: form quit\n");
            plat_exit(0);
        }
    }
}
