#include "probe_menu.h"

#include "lib/input/keyboard.h"
#include "lib/input/menu.h"
#include "lib/input/menutable.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "platform/platform.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <span>

namespace {

// Colours, chosen so that the selected item, the hot-key letters and an item
// that cannot be selected all look different.
constexpr Attr kDesk = 0x17;
constexpr Attr kMenuText = 0x70;
constexpr Attr kMenuHot = 0x74;
constexpr Attr kUnavailable = 0x78;
constexpr Attr kMenuBar = 0x1F;
constexpr Attr kInfo = 0x1E;
constexpr Attr kStatus = 0x30;

// The lines the tests read, each at a fixed place below the pull-downs.
constexpr int kRowCurrent = 14; // the item the selection stands on
constexpr int kRowSelected = 15; // the item whose routine ran last
constexpr int kRowKey = 16; // the last key the probe read itself
constexpr int kRowHook = 17; // the last on-key hook that ran
constexpr int kRowResult = 18; // what the last run of the tree returned
constexpr int kRowMode = 19; // whether the probe reads keys itself
constexpr int kRowDesc = 24; // the bar items' descriptions
constexpr int kStatusWidth = 40;

enum : std::int16_t {
    TAG_FILE = 1,
    TAG_EDIT = 2,
    TAG_KEYS = 3,
    TAG_QUIT = 9,
    TAG_NEW = 11,
    TAG_OPEN = 12,
    TAG_SAVE = 13,
    TAG_EXIT = 14,
    TAG_COPY = 21,
    TAG_PASTE = 22,
    TAG_UNDO = 23,
};

constexpr KeyCode kCtrlV = 0x2F16; // the accelerator of Paste

int selections = 0;
int keys_read = 0;
int hooks_run = 0;
int runs = 0;

// Writes one status line, blank-padded so that a shorter text leaves nothing
// of a longer one behind.
void status_line(int row, const char* format, ...) __attribute__((format(printf, 2, 3)));
void status_line(int row, const char* format, ...)
{
    char text[kStatusWidth + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char padded[kStatusWidth + 1];
    std::snprintf(padded, sizeof padded, "%-*s", kStatusWidth, text);
    scr_put_string(row, 0, kStatus, padded);
}

// The idle hook: the item the running menu stands on. It runs before every
// wait for a key, so the line follows each move as soon as it is made.
void show_current()
{
    const Menu* m = menu_current();
    const MenuItem* it = m ? m->current : nullptr;
    if (it)
        status_line(kRowCurrent, "CURRENT %d %s", it->tag, it->text);
    else
        status_line(kRowCurrent, "CURRENT none");
}

// Select routines: one per tag, so that an item's routine knows its item
// even when its accelerator runs it from outside its menu.
template <std::int16_t Tag> void note_selection()
{
    const MenuItem* it = menu_find(Tag);
    status_line(kRowSelected, "SELECTED %d %s #%d", Tag, it ? it->text : "?", ++selections);
}

// On-key hooks, one handler per key for the same reason.
template <KeyCode Key> void note_hook() { status_line(kRowHook, "HOOK %04X #%d", Key, ++hooks_run); }

// The Keys item: the probe reads keys through the key reader itself and
// shows each one, until Esc. Hooks and accelerators act here as anywhere.
void read_keys()
{
    status_line(kRowMode, "MODE keys");
    for (;;) {
        const KeyCode key = kb_read_key();
        status_line(kRowKey, "KEY %04X #%d", key, ++keys_read);
        if (key == KEY_ESC)
            break;
    }
    status_line(kRowMode, "MODE menu");
}

struct HookEntry {
    KeyCode key;
    KbHandler handler;
    KeyCode pass_key;
};

// Alt-X is swallowed, as the application's quit hot key is; F10 reaches
// the reader as Enter.
constexpr std::array<HookEntry, 2> kHooks{{
    {KEY_ALT_X, note_hook<KEY_ALT_X>, 0},
    {KEY_F10, note_hook<KEY_F10>, KEY_ENTER},
}};

void check(int status) { menu_table_check(status); }

void define_file();
void define_edit();

// Rows, columns, text, letter, tag, help (none), routine, description,
// sub-menu, then the flags and accelerator where an item has them.
constexpr std::array<MenuEntry, 4> kBar{{
    {0, 1, "File", 'F', TAG_FILE, 0, nullptr, " Files: new, open, save, exit", define_file, ITEM_PULLDOWN},
    {0, 7, "Edit", 'E', TAG_EDIT, 0, nullptr, " Editing: copy, paste", define_edit, ITEM_PULLDOWN},
    {0, 13, "Keys", 'K', TAG_KEYS, 0, read_keys, " Show every key read, until Esc", nullptr},
    {0, 19, "Quit", 'Q', TAG_QUIT, 0, nullptr, " End the probe", nullptr},
}};

constexpr std::array<MenuEntry, 4> kFile{{
    {0, 0, "New", 'N', TAG_NEW, 0, note_selection<TAG_NEW>, nullptr, nullptr},
    {1, 0, "Open", 'O', TAG_OPEN, 0, note_selection<TAG_OPEN>, nullptr, nullptr},
    {2, 0, "Save", 'S', TAG_SAVE, 0, note_selection<TAG_SAVE>, nullptr, nullptr, ITEM_ENDS_MENU},
    {3, 0, "eXit", 'X', TAG_EXIT, 0, note_selection<TAG_EXIT>, nullptr, nullptr, ITEM_ENDS_TREE},
}};

constexpr std::array<MenuEntry, 3> kEdit{{
    {0, 0, "Copy", 'C', TAG_COPY, 0, note_selection<TAG_COPY>, nullptr, nullptr},
    {1, 0, "Paste", 'P', TAG_PASTE, 0, note_selection<TAG_PASTE>, nullptr, nullptr, 0, kCtrlV},
    {2, 0, "Undo", 'U', TAG_UNDO, 0, note_selection<TAG_UNDO>, nullptr, nullptr, ITEM_UNAVAILABLE},
}};

void define_items(std::span<const MenuEntry> entries) { menu_table_items(entries, kRowDesc, kInfo); }

void end_menu(int initial_tag, int type, int bar_width, int text_pos)
{
    check(menu_end(initial_tag, type, bar_width, text_pos, kMenuText, kMenuHot, kUnavailable, kMenuBar));
}

// A pull-down below its bar item: a single box whose inside is as wide as
// the bar that marks the selected item.
void begin_pulldown(int col, int items)
{
    check(menu_begin(1, col, 2 + items, col + 15, BOX_SINGLE, kMenuText, kMenuText, nullptr));
}

void define_file()
{
    begin_pulldown(0, static_cast<int>(kFile.size()));
    define_items(kFile);
    end_menu(TAG_NEW, MENU_PULLDOWN, 14, 1);
}

void define_edit()
{
    begin_pulldown(6, static_cast<int>(kEdit.size()));
    define_items(kEdit);
    end_menu(TAG_COPY, MENU_PULLDOWN, 14, 1);
}

// The bar lies in the probe's full-screen window, as the application's main
// bar lies in its main screen.
void define_tree()
{
    menu_table_start();
    check(menu_begin_here());
    define_items(kBar);
    end_menu(TAG_FILE, MENU_HORIZONTAL, 0, 0);
}

} // namespace

void probe_menu_main()
{
    if (!win_open(0, 0, 24, 79, BOX_NONE, kDesk, kDesk)) {
        std::printf("probe: no window, status %d\n", lib_status);
        plat_exit(3);
    }
    scr_fill(0, 0, 0, 79, ' ', kMenuText);
    status_line(kRowCurrent, "CURRENT none");
    status_line(kRowSelected, "SELECTED none #0");
    status_line(kRowKey, "KEY none #0");
    status_line(kRowHook, "HOOK none #0");
    status_line(kRowResult, "RESULT none #0");
    status_line(kRowMode, "MODE menu");
    for (const HookEntry& h : kHooks) {
        if (kb_on_key(h.key, h.handler, h.pass_key) != 0) {
            std::printf("probe: no hook for %04X\n", h.key);
            plat_exit(3);
        }
    }
    kb_idle_hook = show_current;
    scr_hide_cursor();

    // Every run ends with a result; the tree is defined anew for the next
    // one, as the application's main cycle does, until Quit.
    for (;;) {
        define_tree();
        const int result = menu_run();
        const int status = lib_status;
        status_line(kRowResult, "RESULT %d STATUS %d #%d", result, status, ++runs);
        if (result == TAG_QUIT) {
            std::printf("probe: menu quit\n");
            plat_exit(0);
        }
        if (menu_table_failed() || (result == -1 && status != MENU_ESC)) {
            std::printf("probe: menu failed, status %d\n", status);
            plat_exit(3);
        }
    }
}
