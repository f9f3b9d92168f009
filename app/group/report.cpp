#include "app/group/report.h"

#include "app/critdialog.h"
#include "app/editor.h"
#include "app/exits.h"
#include "app/group/pack.h"
#include "app/group/walk.h"
#include "app/scan.h"
#include "app/settings/config.h"
#include "core/addjournal.h"
#include "core/journal.h"
#include "core/nodelist.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/input/form.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/input/txt.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winlog.h"
#include "lib/screen/winout.h"
#include "platform/files.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

char rpt_device[RPT_DEVICE_LEN + 1] = "LPT1";
char rpt_lines[RPT_LINES_LEN + 1] = "60";

namespace {

// What the output form's device field accepts: any character but those DOS
// refuses in a name.
constexpr const char* DEVICE_MASK = "FFFFFFFFFFFF";
constexpr const char* LINES_MASK = "%%%";

// The report's output: the device or file, written through a buffer of its
// own so that a report of every record goes out in large blocks: 64 KB to a
// file, a device block (PLAT_DEVICE_BLOCK) to a printer, which takes its
// text at its own pace, so that the lines on the screen keep up with what
// it has been handed and Esc leaves little on its way. A write that fails
// marks it failed and the report stops at the next item; one that the
// operator stopped while the printer held it up (Esc) marks it stopped.
struct Output {
    PlatFile file;
    char buffer[65536];
    std::size_t used = 0;
    std::size_t block = sizeof buffer;
    bool failed = false;
    bool stopped = false;

    bool flush()
    {
        if (used > 0 && !failed && !stopped && !file.write(buffer, used)) {
            if (file.stopped())
                stopped = true;
            else
                failed = true;
        }
        used = 0;
        return !failed;
    }
    void put(const char* text, std::size_t n)
    {
        if (used + n > block)
            flush();
        std::memcpy(buffer + used, text, n);
        used += n;
    }
    void put(char c) { put(&c, 1); }
    bool ok() const { return !failed && !stopped; }
    // n blanks, however many: a spaces item has no upper bound.
    void put_blanks(std::size_t n)
    {
        while (n > 0) {
            if (used >= block)
                flush();
            const std::size_t part = std::min(n, block - used);
            std::memset(buffer + used, ' ', part);
            used += part;
            n -= part;
        }
    }
};
static_assert(PLAT_DEVICE_BLOCK <= sizeof Output::buffer);

long read_integer(const char* text) { return std::strtol(text, nullptr, 10); }

// ---------------------------------------------------------------------------
// The format dialog

// Reads a short number with echo after its prompt; false on Esc.
bool ask_number(std::uint16_t help, int max_len, char* text)
{
    help_push_category(help);
    scr_show_cursor();
    const int result = win_gets(text, max_len);
    scr_hide_cursor();
    help_pop();
    return result == 0;
}

// 'F': the field and its size; false on Esc.
bool ask_field(ReportFormat* format)
{
    win_printf("\eA%cSelect field:  ", cfg_attr(CLR_TEXT2));
    const int field = crit_pick_field();
    if (field < 0)
        return false;
    win_printf("\eA%c%s", cfg_attr(CLR_TEXT1), FieldLabels[field]);
    win_printf("\n\eA%cEnter field size ([Enter]=default) : \eA%c", cfg_attr(CLR_TEXT2), cfg_attr(CLR_TEXT1));
    char text[3] = "";
    if (!ask_number(RPT_HELP_SIZE, 2, text))
        return false;
    const int width = FieldTable[field].width;
    long size = read_integer(text);
    if (size < 1 || size > width)
        size = width;
    const ReportItem item{
        RPT_FIELD, static_cast<std::int16_t>(field), static_cast<std::int16_t>(size), nullptr};
    rpt_append_item(format, &item);
    return true;
}

// 'S': how many blanks; false on Esc.
bool ask_spaces(ReportFormat* format)
{
    win_printf("\eA%cHow many spaces?  \eA%c", cfg_attr(CLR_TEXT2), cfg_attr(CLR_TEXT1));
    char text[4] = "";
    if (!ask_number(RPT_HELP_SPACES, 3, text))
        return false;
    const ReportItem item{RPT_SPACES, 0, static_cast<std::int16_t>(read_integer(text)), nullptr};
    rpt_append_item(format, &item);
    return true;
}

// The format loop: items until Done (true) or Quit, or Esc anywhere (false).
bool ask_format(CriteriaList criteria, ReportFormat* format)
{
    static constexpr ReportItem crlf{RPT_CRLF, 0, 0, nullptr};
    for (;;) {
        grp_show_selection(criteria);
        if (*format != nullptr)
            rpt_show_format(*format);
        win_printf("\n\n\eA%cSelect a report item:", cfg_attr(CLR_TEXT1));
        help_push_category(RPT_HELP_ITEM);
        const char key = crit_ask_key(RPT_ITEM_PROMPT, "FSCDQ", 'F');
        help_pop();
        switch (key) {
        case 'F':
            if (!ask_field(format))
                return false;
            break;
        case 'S':
            if (!ask_spaces(format))
                return false;
            break;
        case 'C':
            rpt_append_item(format, &crlf);
            break;
        case 'D':
            rpt_append_item(format, &crlf);
            return true;
        default: // 'Q' or Esc
            return false;
        }
    }
}

// The output form: device and lines per page, each offered as last time.
// False on Esc.
bool ask_output()
{
    crit_clear_dialog();
    win_puts_at(2, 3, cfg_attr(CLR_TEXT2), "Enter Report Output Info:");
    win_puts_at(4, 3, cfg_attr(CLR_TEXT1), "Output Device:");
    win_puts_at(6, 3, cfg_attr(CLR_TEXT1), "Lines Per Page:");
    if (form_begin(cfg_attr(CLR_INPUT_FIELD), cfg_attr(CLR_INPUT_FIELD)) == WIN_NO_MEMORY
        || form_field(4, 19, rpt_device, DEVICE_MASK, FORM_UPPER, FORM_MODE_REPLACE, nullptr, 0)
            == WIN_NO_MEMORY
        || form_field(6, 19, rpt_lines, LINES_MASK, FORM_UPPER, FORM_MODE_REPLACE, nullptr, 0)
            == WIN_NO_MEMORY
        || form_set_key_source(rec_edit_keys, nullptr) == WIN_NO_MEMORY)
        app_memory_error();
    scr_show_cursor();
    const int result = form_read();
    scr_hide_cursor();
    if (result != 0)
        return false;
    txt_trim_right(rpt_device);
    return true;
}

// ---------------------------------------------------------------------------
// Printing

// While the printer holds a block up: the lines logged so far reach the
// screen, and the keyboard is looked at as the walk looks between records
// (a Ctrl-Break request ends the program, Esc stops the report).
bool printer_wait()
{
    win_log_flush();
    plat_present();
    return !scan_stop_requested();
}

void say_write_error()
{
    win_log_flush();
    kb_error_beep();
    // What the operator typed is shown as it is, never obeyed.
    win_printf("\nError writing to output device:   ");
    win_puts_literal(rpt_device);
    win_printf("\n");
}

// One printing run: the output and the page it is on, for the walk's
// visits. It lives on the stack of the run, so nothing of it outlasts the
// report, however the report ends.
class Printing final : public GrpVisitor {
public:
    Printing(ReportFormat format, std::uint16_t per_page)
        : format_(format)
        , page_{per_page, 0}
    {
    }

    Output out;
    bool stopped = false; // a write error, or Esc, ended it early

    bool visit(std::uint16_t n, UserRecord& rec) override
    {
        grp_load_image(rec);
        char name[sizeof work_rec.name];
        grp_stored_name(rec, name);
        grp_say_record(cfg_attr(CLR_TEXT2), "Printing:", cfg_attr(CLR_TEXT1), n, name);
        if (rpt_lay_out(format_, page_, out))
            return true;
        if (out.failed) {
            say_write_error();
            stopped = true;
        }
        return false;
    }

private:
    ReportFormat format_;
    ReportPage page_;
};

// The names a report is never written under: the files the BBS and this
// program keep, and the work files and commit record of the program's own
// transactions. The output is created anew, and a report written over the
// user file would take every user with it; one written under a work file's
// name would be taken for that work file by the next start (a report named
// USERS.$$$ beside one named after the pack's commit record was once renamed
// over USERS.BBS). A name is refused by any letter case, whether a file of
// that name exists or not, and a file reached through another name (a link,
// a second name) is refused too.
constexpr const char* kRefusedNames[] = {
    // The BBS's files and the program's own.
    USERS_BBS, LASTREAD_BBS, CONFIG_BBS, CFG_FILE_NAME, "ZOLT.HLP", USERS_BAK, LASTREAD_BAK,
    // The pack's work files and its commit record with the file it is
    // written beside.
    PACK_USERS_WORK, PACK_LASTREAD_WORK, PACK_COMMIT, PACK_COMMIT_NEW,
    // The copies built beside the backups and the settings file
    // (plat_file_copy_work_name) and the Add command's journal.
    "USERS.BAK.new", "LASTREAD.BAK.new", "ZOLT.CFG.new", ADD_JOURNAL, ADD_JOURNAL_NEW,
    // The change journal and the copy its oldest changes are dropped into.
    JRN_FILE, JRN_FILE_NEW};

// The same name in any letter case of the ASCII letters, as the system's
// strcasecmp compares in the C locale: the refused names are ASCII.
bool same_name_nocase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (fold(*a) != fold(*b))
            return false;
        if (*a == '\0')
            return true;
    }
}

bool is_own_file(const char* name)
{
    for (const char* own : kRefusedNames)
        if (same_name_nocase(name, own) || plat_file_same(name, own))
            return true;
    return false;
}

// Opens the report's output unless it is one of the refused files. A name
// that is a link to a refused name no file has yet passes the first look;
// the open made that file, and it goes again.
bool open_output(const char* name, Output& out)
{
    if (is_own_file(name) || !out.file.open(name, PlatOpen::create))
        return false;
    if (out.file.is_device())
        return true;
    // A report file on a full disk stops with "Error writing to output
    // device:" as any failed write does; the disk-error dialog's Abort would
    // end the program over a report.
    out.file.set_full_disk_fails(true);
    for (const char* own : kRefusedNames) {
        if (plat_file_same(name, own)) {
            out.file = PlatFile{};
            plat_file_remove(own);
            return false;
        }
    }
    return true;
}

void print_report(int group, CriteriaList criteria, ReportFormat format)
{
    Printing run(format, rec_parse_number(rpt_lines));
    Output& out = run.out;
    if (!open_output(rpt_device, out)) {
        kb_error_beep();
        win_printf("\n\n\eA%cError opening output device:   ", cfg_attr(CLR_TEXT2));
        win_puts_literal(rpt_device);
        win_printf("\n");
        return;
    }
    out.block = out.file.is_device() ? PLAT_DEVICE_BLOCK : sizeof out.buffer;
    out.file.set_wait_hook(printer_wait);

    const GrpPlace place = grp_remember();
    win_printf("\n\n\eA%cNow printing.  Press [Esc] to abort.\n\n", cfg_attr(CLR_TEXT2));
    const auto say_aborted = [&run] {
        win_printf("\n\eA%c>> Printing aborted <<\n", cfg_attr(CLR_TEXT2));
        run.stopped = true;
    };
    if (grp_walk(group, criteria, run) == GrpWalkEnd::esc || out.stopped) {
        say_aborted();
        // A printer stopped is stopped now: what it has not been handed is
        // not printed. A file keeps every line the dialog showed.
        if (out.file.is_device())
            out.used = 0;
    }
    if (!run.stopped)
        out.put(RPT_FORM_FEED);
    // What is still in the buffer, and the spooler's own verdict when the
    // device is a printer, decide as much as the writes before them.
    const bool flushed = out.flush();
    // Esc may come while the printer holds up the last block too.
    if (out.stopped && !run.stopped)
        say_aborted();
    // A printer's close waits for its spooler to take the rest: what the
    // dialog says by then goes out first.
    if (out.file.is_device())
        plat_present();
    const bool closed = out.file.close();
    if (!run.stopped && !(flushed && closed))
        say_write_error();
    grp_return(place);
}

} // namespace

void rpt_show_item(const ReportItem* item)
{
    win_set_attr(cfg_attr(CLR_TEXT1));
    switch (item->kind) {
    case RPT_FIELD:
        win_printf("%s(%d)", FieldLabels[item->field], item->size);
        break;
    case RPT_SPACES:
        win_printf("[Spaces](%d)", item->size);
        break;
    default:
        win_printf("[CrLf]");
        break;
    }
}

void rpt_show_format(ReportFormat format)
{
    win_printf("\eA%c\n\nReport format so far:\n\n", cfg_attr(CLR_TEXT2));
    for (const ReportItem* item = format; item != nullptr; item = item->next) {
        rpt_show_item(item);
        win_printf(" ");
    }
}

ReportItem* rpt_append_item(ReportFormat* format, const ReportItem* item)
{
    ReportItem* node = grp_append_node(format, *item);
    if (node == nullptr)
        app_memory_error();
    return node;
}

void rpt_free_items(ReportFormat* format) { grp_free_nodes(format); }

void rpt_reset()
{
    std::strcpy(rpt_device, "LPT1");
    std::strcpy(rpt_lines, "60");
}

void rpt_print()
{
    GrpCriteria criteria;
    GrpOwnedList<ReportItem, rpt_free_items> format;
    crit_open_dialog();
    const int group = grp_ask_records(&criteria.first);
    if (group >= 0 && ask_format(criteria.first, &format.first) && ask_output()) {
        print_report(group, criteria.first, format.first);
        grp_press_any_key();
    }
    win_close();
}
