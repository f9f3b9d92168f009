// Fuzz target: any bytes as the help file. The viewer must give a message or
// stop cleanly: no crash, no hang, no read past a buffer, and everything it
// took (windows, heap blocks, stuffed keys, hot keys) given back.
#include "fuzz/entries.h"
#include "lib/input/help.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/input/menu.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "platform/headless/headless.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The help file lies in a directory of its own; the process keeps its
// working directory, where the fuzzer writes what it finds.
char help_name[64];

// The keys an operator might press: paging both ways past the ends,
// following links, moving in the link menu, and enough Esc to leave from
// any message and any page.
constexpr KeyCode kKeys[] = {KEY_PGDN, KEY_ENTER, KEY_PGDN, KEY_PGDN, KEY_PGUP, KEY_ENTER, KEY_DOWN,
    KEY_RIGHT, KEY_ENTER, KEY_END, KEY_ENTER, KEY_ESC, KEY_ESC, KEY_ESC, KEY_ESC, KEY_ESC, KEY_ESC, KEY_ESC};

void set_up_once()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    char dir[] = "/tmp/zolt-fuzz-help-XXXXXX";
    if (!mkdtemp(dir))
        std::abort();
    std::snprintf(help_name, sizeof help_name, "%s/ZOLT.HLP", dir);
}

bool write_help(const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(help_name, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The category to ask for: the number of the file's first index record, so
// that the fuzzer reaches the texts, or 1.
std::uint16_t first_category(const std::uint8_t* data, std::size_t size)
{
    const void* nl = std::memchr(data, '\n', size);
    if (!nl)
        return 1;
    const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nl) - data) + 1;
    if (at + 2 > size)
        return 1;
    return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "help left something behind: %s\n", what);
        std::abort();
    }
}

} // namespace

int fuzz_helpfile(const std::uint8_t* data, std::size_t size)
{
    set_up_once();
    if (!write_help(data, size))
        return 0;
    headless_reset();
    scr_init();
    if (help_init(help_name, KEY_F1, 0x30, 0x3F, 0x3E, 0x4F, nullptr) != 0)
        std::abort();
    help_set_window(3, 8, 20, 71, BOX_SINGLE, true);
    const std::size_t heap = lib_heap_used();
    for (std::uint16_t category : {first_category(data, size), std::uint16_t{1}}) {
        help_clear();
        help_set_category(category);
        for (KeyCode k : kKeys)
            headless_push_key(k);
        try {
            help_show();
        } catch (const HeadlessKeysExhausted&) {
            // More keys than any path needs were given; running out means
            // help kept reading keys where it should have stopped.
            check(false, "keys ran out");
        }
        check(win_count == 0, "a window");
        check(lib_heap_used() == heap, "heap blocks");
        check(!kb_stuffed_waiting(), "stuffed keys");
        check(help_current_category() == category, "the help category");
        check(menu_current() == nullptr, "a menu");
    }
    help_reset();
    return 0;
}
