#include "lib/input/help.h"

#include "lib/input/helpcat.h"
#include "lib/input/helpfile.h"
#include "lib/input/keyboard.h"
#include "lib/input/menu.h"
#include "lib/input/txt.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/files.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// State: the settings and whether the window is up, in one place, so that
// the reset is one assignment once the help key is given back.

struct HelpState {
    char* file_name = nullptr;
    KeyCode key = 0;
    Attr window_attr = 0; // border, background, title, page indicator
    Attr text_attr = 0; // help text and messages
    Attr link_attr = 0; // links
    Attr selected_attr = 0; // the selected link
    int top = 3, left = 8, bottom = 21, right = 71;
    int style = BOX_SINGLE;
    bool title = true;
    HelpHook opened = nullptr;
    // Set while the help window is up, so that a help_show reached from
    // inside help (through a routine the help calls) does not open a second
    // one.
    bool showing = false;
};

HelpState help;

// ---------------------------------------------------------------------------
// The file format

constexpr std::size_t kLineMax = HELP_LINE_MAX;
constexpr std::size_t kNameSize = HELP_NAME_FIELD;
constexpr int kMaxLinks = HELP_PAGE_LINKS;
constexpr int kLinkTagBase = 200;
// The link menu: both arrow pairs move, a hot-key letter only moves.
constexpr int kLinkMenuType = 0x17;

// The page indicators, written on the bottom border. The filler blends into
// the border: it is replaced by the border's own horizontal character.
constexpr std::uint8_t kFiller = 196;
constexpr char kIndicatorMiddle[] = "PgUp/PgDn";
constexpr char kIndicatorOnly[] = "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";
constexpr char kIndicatorLast[] = "\xC4\xC4\xC4\xC4\xC4PgUp";
constexpr char kIndicatorFirst[] = "\xC4\xC4\xC4\xC4\xC4PgDn";
constexpr int kIndicatorOffset = 52;
constexpr int kBottomEdge = 6; // position of the bottom edge in box_chars

constexpr char kTitle[] = "[ Help ]";
constexpr char kPressKey[] = "\nPress a key to continue.";

bool marker(const char* line, char letter) { return line[0] == '*' && txt_upper(line[1]) == letter; }

// The help file, read through a buffer of its own: the text is read a line
// at a time and the index a record at a time, and the file layer reads
// without buffering.
class HelpReader {
public:
    bool open(const char* name)
    {
        if (!file_.open(name, PlatOpen::read))
            return false;
        size_ = file_.size();
        if (size_ < 0)
            size_ = 0;
        return true;
    }

    off_t size() const { return size_; }
    off_t tell() const { return base_ + static_cast<off_t>(at_); }

    // Positions the reader; a place outside the file reads as its end.
    void seek(off_t pos)
    {
        if (pos >= base_ && pos <= base_ + static_cast<off_t>(len_)) {
            at_ = static_cast<std::size_t>(pos - base_);
            return;
        }
        base_ = pos < 0 ? size_ : pos;
        len_ = at_ = 0;
    }

    // The next byte, or -1 at the end of the file.
    int get()
    {
        if (at_ == len_ && !fill())
            return -1;
        return buffer_[at_++];
    }

    // Up to n bytes; returns how many there were.
    std::size_t read(unsigned char* out, std::size_t n)
    {
        std::size_t got = 0;
        while (got < n) {
            const int c = get();
            if (c < 0)
                break;
            out[got++] = static_cast<unsigned char>(c);
        }
        return got;
    }

    // One line: the bytes up to and including the next line feed, at most
    // kLineMax of them (the rest of a longer line is the next line). False
    // when the file has ended. A NUL byte in the line ends its text.
    bool read_line(std::array<char, kLineMax + 1>& line)
    {
        std::size_t n = 0;
        while (n < kLineMax) {
            const int c = get();
            if (c < 0)
                break;
            line[n++] = static_cast<char>(c);
            if (c == '\n')
                break;
        }
        line[n] = '\0';
        return n > 0;
    }

    // Moves past the next line feed, however far it is.
    void skip_line()
    {
        for (int c = get(); c >= 0 && c != '\n'; c = get()) { }
    }

private:
    bool fill()
    {
        base_ += static_cast<off_t>(len_);
        len_ = at_ = 0;
        if (base_ >= size_ || !file_.seek(base_, SEEK_SET))
            return false;
        len_ = file_.read(buffer_.data(), buffer_.size());
        return len_ > 0;
    }

    PlatFile file_;
    off_t size_ = 0;
    std::array<unsigned char, 512> buffer_{};
    off_t base_ = 0; // file offset of buffer_[0]
    std::size_t len_ = 0; // bytes in the buffer
    std::size_t at_ = 0; // the next byte to give
};

struct IndexEntry {
    std::int16_t category;
    char name[kNameSize + 1]; // always terminated here
    bool name_ok; // the file's name field held its NUL
    std::int32_t offset;
};

// Reads the next index record; false at the end of the file or of a
// truncated record.
bool read_index_entry(HelpReader& r, IndexEntry& e)
{
    unsigned char raw[HELP_INDEX_RECORD];
    if (r.read(raw, sizeof raw) != sizeof raw)
        return false;
    const unsigned char* number = raw + HELP_CATEGORY_AT;
    e.category = static_cast<std::int16_t>(number[0] | number[1] << 8);
    std::memcpy(e.name, raw + HELP_NAME_AT, kNameSize);
    e.name[kNameSize] = '\0';
    e.name_ok = std::memchr(raw + HELP_NAME_AT, 0, kNameSize) != nullptr;
    const unsigned char* at = raw + HELP_OFFSET_AT;
    const std::uint32_t offset = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8
        | static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    e.offset = static_cast<std::int32_t>(offset);
    return true;
}

bool same_name(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (txt_upper(*a) != txt_upper(*b))
            return false;
    return *a == *b;
}

// ---------------------------------------------------------------------------
// Output

// Writes a text without taking any of its bytes for escape sequences: file
// names and category names are shown as they are.
void put_plain(const char* text)
{
    while (*text)
        win_putc(static_cast<std::uint8_t>(*text++));
}

// A message in the help window, in the text attribute, then a key.
void message(const char* what, const char* name)
{
    win_set_attr(help.text_attr);
    win_puts(what);
    if (name)
        put_plain(name);
    win_puts(kPressKey);
    kb_wait_key();
}

// Looks a category up by number (name null) or by name, and positions the
// reader at its text. Says so in the window when it is not there.
bool find_category(HelpReader& r, std::uint16_t number, const char* name)
{
    std::array<char, kLineMax + 1> line{};
    r.seek(0);
    bool found = false;
    if (r.read_line(line) && marker(line.data(), 'I')) {
        // The index begins after the whole first line, however long it is.
        if (!std::strchr(line.data(), '\n'))
            r.skip_line();
        IndexEntry e{};
        while (read_index_entry(r, e) && static_cast<std::uint32_t>(e.offset) != HELP_INDEX_END) {
            const bool match = name ? e.name_ok && same_name(e.name, name)
                                    : static_cast<std::uint16_t>(e.category) == number;
            if (!match)
                continue;
            // A text that lies outside the file is as good as none.
            if (e.offset >= 0 && e.offset < r.size()) {
                r.seek(e.offset);
                found = true;
            }
            break;
        }
    }
    if (!found) {
        char number_text[8];
        if (!name)
            std::snprintf(number_text, sizeof number_text, "%u", static_cast<unsigned>(number));
        message("Help category not found:  ", name ? name : number_text);
    }
    return found;
}

// ---------------------------------------------------------------------------
// Links

void link_page_up()
{
    if (kb_stuff_key(KEY_ESC) == 0)
        kb_stuff_key(KEY_PGUP);
    kb_on_key(KEY_PGUP, nullptr, 0);
}

void link_page_down()
{
    if (kb_stuff_key(KEY_ESC) == 0)
        kb_stuff_key(KEY_PGDN);
    kb_on_key(KEY_PGDN, nullptr, 0);
}

void link_escape()
{
    if (kb_stuff_key(KEY_ESC) == 0)
        kb_stuff_key(KEY_ESC);
    kb_on_key(KEY_ESC, nullptr, 0);
}

// The links of the page on screen: their texts (which the link menu's items
// point at) and the menu they form.
class LinkTable {
public:
    LinkTable() = default;
    LinkTable(const LinkTable&) = delete;
    LinkTable& operator=(const LinkTable&) = delete;
    ~LinkTable() { free_texts(); }

    const char* text(int i) const { return texts_[static_cast<std::size_t>(i)]; }

    // Defines a link whose text begins at (row, col) of the window. A link
    // that finds no room for its text stays plain text.
    void add(const char* text, std::size_t length, int row, int col)
    {
        if (count_ >= kMaxLinks || length == 0)
            return;
        char* copy = static_cast<char*>(lib_alloc(length + 1));
        if (!copy)
            return;
        std::memcpy(copy, text, length);
        copy[length] = '\0';
        if (!menu_begun_) {
            saved_menu_ = kb_get_current_menu ? kb_get_current_menu() : nullptr;
            // Even a refused begin opens a level of the definition (the
            // engine keeps it balanced when memory is short), so run() must
            // end it and hand it to menu_run, which gives a failed tree back.
            menu_begin_here();
            menu_begun_ = true;
        }
        if (menu_item(row, col, copy, copy[0], kLinkTagBase + count_, 0, nullptr, 0, 0) != 0) {
            lib_free(copy);
            return;
        }
        texts_[static_cast<std::size_t>(count_++)] = copy;
    }

    // Runs the link menu; the index of the chosen link, or -1 when it was
    // left without a choice (Esc, or PgUp or PgDn through their hooks) or
    // could not be run.
    int run(bool first_page, bool last_page)
    {
        if (!menu_begun_)
            return -1;
        menu_begun_ = false;
        if (!first_page)
            kb_on_key(KEY_PGUP, link_page_up, 0);
        if (!last_page)
            kb_on_key(KEY_PGDN, link_page_down, 0);
        kb_on_key(KEY_ESC, link_escape, 0);
        menu_end(kLinkTagBase, kLinkMenuType, 0, 0, help.link_attr, help.link_attr, 0, help.selected_attr);
        const int result = menu_run();
        kb_on_key(KEY_PGUP, nullptr, 0);
        kb_on_key(KEY_PGDN, nullptr, 0);
        kb_on_key(KEY_ESC, nullptr, 0);
        if (kb_set_current_menu)
            kb_set_current_menu(saved_menu_);
        const int index = result - kLinkTagBase;
        return index >= 0 && index < count_ ? index : -1;
    }

    void free_texts()
    {
        for (int i = 0; i < count_; ++i)
            lib_free(texts_[static_cast<std::size_t>(i)]);
        count_ = 0;
    }

private:
    std::array<char*, kMaxLinks> texts_{};
    int count_ = 0;
    bool menu_begun_ = false;
    void* saved_menu_ = nullptr;
};

// The window row and column of the window's cursor.
void cursor_in_window(int& row, int& col)
{
    row = win_active->row - win_active->top - win_active->border;
    col = win_active->col - win_active->left - win_active->border;
}

// Writes one text line, turning ^name^ into links and ^^ into one caret.
void write_line(const char* line, LinkTable& links)
{
    std::array<char, kLineMax + 1> piece{};
    std::size_t n = 0;
    bool in_link = false;
    int link_row = 0, link_col = 0;
    for (const char* p = line; *p; ++p) {
        if (*p != '^') {
            piece[n++] = *p;
            continue;
        }
        if (p[1] == '^') {
            piece[n++] = '^';
            ++p;
            continue;
        }
        piece[n] = '\0';
        win_puts(piece.data());
        if (in_link)
            links.add(piece.data(), n, link_row, link_col);
        else
            cursor_in_window(link_row, link_col);
        in_link = !in_link;
        n = 0;
    }
    // A link left open at the end of the line is only text.
    piece[n] = '\0';
    win_puts(piece.data());
}

// ---------------------------------------------------------------------------
// Pages

enum class PageEnd { next_page, category_end };

// Reads and shows lines up to the end of the page.
PageEnd show_page(HelpReader& r, LinkTable& links)
{
    win_set_attr(help.text_attr);
    std::array<char, kLineMax + 1> line{};
    while (r.read_line(line)) {
        if (marker(line.data(), 'P'))
            return PageEnd::next_page;
        if (marker(line.data(), 'E'))
            return PageEnd::category_end;
        write_line(line.data(), links);
    }
    return PageEnd::category_end;
}

void show_indicator(int page, bool last)
{
    const char* text = kIndicatorMiddle;
    if (page == 0 && last)
        text = kIndicatorOnly;
    else if (last)
        text = kIndicatorLast;
    else if (page == 0)
        text = kIndicatorFirst;
    char shown[sizeof kIndicatorMiddle];
    std::snprintf(shown, sizeof shown, "%s", text);
    const int style = help.style >= 0 && help.style <= BOX_NONE ? help.style : BOX_SINGLE;
    txt_replace_char(shown, static_cast<char>(kFiller), static_cast<char>(box_chars[style][kBottomEdge]));
    win_border_text(shown, 1, kIndicatorOffset, help.window_attr);
}

// Positions the reader at page p of the category that starts at start and
// returns the page reached: a page before the first or past the last stays
// at the nearest one there is.
int seek_page(HelpReader& r, off_t start, int p)
{
    r.seek(start);
    off_t page_start = start;
    int passed = 0;
    std::array<char, kLineMax + 1> line{};
    while (passed < p) {
        if (!r.read_line(line) || marker(line.data(), 'E')) {
            r.seek(page_start);
            return passed;
        }
        if (marker(line.data(), 'P')) {
            ++passed;
            page_start = r.tell();
        }
    }
    return passed;
}

// Shows the category the reader is positioned at, page by page, with its
// links, until Esc.
void show_category(HelpReader& r)
{
    off_t start = r.tell();
    int page = 0;
    for (;;) {
        LinkTable links;
        const bool last = show_page(r, links) == PageEnd::category_end;
        show_indicator(page, last);
        const int chosen = links.run(page == 0, last);
        if (chosen >= 0) {
            if (find_category(r, 0, links.text(chosen)))
                start = r.tell();
            else
                r.seek(start);
            links.free_texts();
            win_clear(help.window_attr);
            page = 0;
            continue;
        }
        links.free_texts();
        for (;;) {
            const KeyCode key = kb_read_key();
            if (key == KEY_ESC) {
                // Keys the link menu's hooks queued must not reach the
                // program once help is gone.
                kb_clear_stuffed();
                return;
            }
            int wanted = page;
            if (key == KEY_PGUP)
                wanted = page - 1;
            else if (key == KEY_PGDN)
                wanted = page + 1;
            else
                continue;
            const int reached = seek_page(r, start, wanted);
            if (reached != page) {
                page = reached;
                win_clear(help.window_attr);
                break;
            }
        }
    }
}

// The category to show: the current one, or else the nearest non-zero one
// on the stack from the top down.
std::uint16_t category_to_show(std::uint16_t current)
{
    if (current != 0)
        return current;
    for (int i = help_stack_depth() - 1; i >= 0; --i)
        if (help_stack_entry(i) != 0)
            return help_stack_entry(i);
    return 0;
}

void show_help_text(std::uint16_t current)
{
    const std::uint16_t category = category_to_show(current);
    if (category == 0) {
        win_set_attr(help.text_attr);
        win_puts("No help category defined.");
        win_puts(kPressKey);
        kb_wait_key();
        return;
    }
    HelpReader reader;
    if (!help.file_name || !reader.open(help.file_name)) {
        message("Help file not found:  ", help.file_name ? help.file_name : "");
        return;
    }
    if (find_category(reader, category, nullptr))
        show_category(reader);
}

// Everything help changes that must be as it was when it ends, even when a
// wait for a key ends the program's run in between.
class HelpScope {
public:
    HelpScope()
        : category_(help_current_category())
        , keys_(kb_swap_on_keys(nullptr))
        , mouse_mode_(kb_mouse_mode)
        , in_menu_(kb_in_menu)
        , esc_enabled_(lib_esc_enabled)
        , accelerators_(kb_accelerator_hook)
    {
        scr_get_cursor(cursor_row_, cursor_col_);
        scr_get_cursor_shape(shape_start_, shape_end_);
        kb_mouse_hide();
        // No hot key acts inside help: neither the on-key hooks (swapped out
        // above) nor the accelerators of the program's menus, whose routines
        // would draw over the help window.
        kb_accelerator_hook = nullptr;
        // The link menu is left with Esc, so Esc must be allowed to leave it.
        lib_esc_enabled = 1;
        help.showing = true;
    }
    HelpScope(const HelpScope&) = delete;
    HelpScope& operator=(const HelpScope&) = delete;

    ~HelpScope()
    {
        if (window_ && win_active == window_)
            win_close();
        kb_mouse_mode = mouse_mode_;
        if (kb_mouse_mode & MOUSE_POINTER) {
            kb_mouse_show();
            kb_mouse_text_cursor(0, 0xFFFF, 0x7700);
        }
        kb_free_on_keys();
        kb_swap_on_keys(keys_);
        kb_in_menu = in_menu_;
        lib_esc_enabled = esc_enabled_;
        kb_accelerator_hook = accelerators_;
        help_make_current(category_);
        // The cursor as it was, hidden or not, where it was.
        scr_set_cursor_shape(shape_start_, shape_end_);
        scr_goto(cursor_row_, cursor_col_);
        help.showing = false;
    }

    std::uint16_t category() const { return category_; }
    void window_opened(Window* window) { window_ = window; }

private:
    std::uint16_t category_;
    OnKeyEntry* keys_;
    std::uint16_t mouse_mode_;
    std::uint8_t in_menu_;
    std::uint8_t esc_enabled_;
    bool (*accelerators_)(KeyCode);
    int cursor_row_ = 0, cursor_col_ = 0;
    int shape_start_ = 0, shape_end_ = 0;
    Window* window_ = nullptr;
};

} // namespace

int help_init(char* file_name, KeyCode help_key, Attr window_attr, Attr text_attr, Attr link_attr,
    Attr selected_link_attr, HelpHook opened)
{
    if (kb_on_key(help_key, help_show, 0) != 0)
        return lib_set_status(LIB_NO_MEMORY);
    // A help system set up again with another key leaves the old key free.
    if (help_initialised() && help.key != help_key)
        kb_on_key(help.key, nullptr, 0);
    if (file_name) {
        // Only the name itself is a DOS name; the directories of a path keep
        // their case.
        char* base = std::strrchr(file_name, '/');
        for (char* p = base ? base + 1 : file_name; *p; ++p)
            *p = txt_upper(*p);
    }
    help_set_initialised(true);
    help.file_name = file_name;
    help.key = help_key;
    help.window_attr = scr_map_attr(window_attr);
    help.text_attr = scr_map_attr(text_attr);
    help.link_attr = scr_map_attr(link_attr);
    help.selected_attr = scr_map_attr(selected_link_attr);
    help.opened = opened;
    return lib_set_status(LIB_OK);
}

int help_set_window(int top, int left, int bottom, int right, int style, bool title)
{
    if (!help_initialised())
        return lib_set_status(HELP_NOT_INITIALISED);
    help.top = top;
    help.left = left;
    help.bottom = bottom;
    help.right = right;
    help.style = style;
    help.title = title;
    return lib_set_status(LIB_OK);
}

void help_reset()
{
    if (help_initialised())
        kb_on_key(help.key, nullptr, 0);
    help_set_initialised(false);
    help = HelpState{};
}

void help_show()
{
    if (!help_initialised()) {
        lib_set_status(HELP_NOT_INITIALISED);
        return;
    }
    if (help.showing)
        return;
    HelpScope scope;
    // Whether the window opened is told by the stack itself, and the window
    // is known by its record: nothing here depends on how the 16-bit handle
    // counter comes round after 65535 windows.
    const std::uint16_t open_before = win_count;
    win_open(help.top, help.left, help.bottom, help.right, help.style, help.window_attr, help.window_attr);
    if (win_count == open_before)
        return;
    scope.window_opened(win_active);
    if (help.title)
        win_title(kTitle, TITLE_CENTER, help.window_attr);
    if (help.opened)
        help.opened();
    // Inside help the mouse moves the selection and its buttons are Enter
    // and Esc; no pointer is shown.
    kb_set_mouse_mode(MOUSE_KEYS);
    scr_hide_cursor();
    show_help_text(scope.category());
    lib_set_status(LIB_OK);
}
