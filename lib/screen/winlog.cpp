#include "lib/screen/winlog.h"

#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr unsigned char kBell = 7;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kTab = 9;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kReturn = 13;
constexpr unsigned char kEsc = 27;

// More than any window has rows inside: a flush draws at most one line less
// than the inside's height, the lines before them having scrolled away.
constexpr std::size_t kKept = 32;
// The longest line kept; a longer one is written at once.
constexpr std::size_t kLineBytes = 160;

struct Line {
    Attr start_attr; // the window's text attribute as the line begins
    std::array<char, kLineBytes> text;
};

struct Log {
    int handle = 0; // the window the kept lines belong to
    std::size_t count = 0; // lines since the last flush; the last kKept are kept
    Attr attr = 0; // the text attribute after the last of them
    std::array<Line, kKept> lines{};
};

Log kept;

int first_row(const Window* w) { return w->top + w->border; }
int last_row(const Window* w) { return w->bottom - w->border; }
int first_col(const Window* w) { return w->left + w->border; }
int last_col(const Window* w) { return w->right - w->border; }

bool moves_cursor(unsigned char c)
{
    return c == kBell || c == kBackspace || c == kTab || c == kLineFeed || c == kReturn;
}

// Whether the line leaves the cursor at the start of a row and changes
// nothing but the cells it writes and the text attribute: characters, Esc A
// codes, and the line break as its last byte. A line wider than the window
// wraps onto more rows, which only takes more of the rows that a flush
// makes room for. attr becomes the attribute after it.
bool ends_a_row(const unsigned char* p, std::size_t len, Attr& attr)
{
    if (len == 0 || p[len - 1] != kLineFeed)
        return false;
    const std::size_t end = len - 1;
    for (std::size_t i = 0; i < end; ++i) {
        if (p[i] == kEsc) {
            // The attribute byte must come before the line break, which would
            // otherwise be the argument and not a line break at all.
            if (i + 2 >= end || p[i + 1] != 'A')
                return false;
            attr = scr_map_attr(p[i + 2]);
            i += 2;
        } else if (moves_cursor(p[i])) {
            return false;
        }
    }
    return true;
}

// Whether a line can wait: the window writes through the video buffer, its
// inside is at least two rows high and has a column, and the cursor stands
// at the start of a row (a kept line leaves it there).
bool can_keep(const Window* w)
{
    return !video.use_bios && last_row(w) > first_row(w) && first_col(w) <= last_col(w)
        && (kept.count > 0 || w->col == first_col(w));
}

} // namespace

int win_log(const char* line)
{
    Window* w = win_active;
    if (w == nullptr || line == nullptr)
        return win_puts(line);
    if (kept.count > 0 && w->handle != kept.handle)
        win_log_flush();
    const auto* p = reinterpret_cast<const unsigned char*>(line);
    const std::size_t len = std::strlen(line);
    Attr after = kept.count > 0 ? kept.attr : w->text_attr;
    const Attr start = after;
    if (len >= kLineBytes || !can_keep(w) || !ends_a_row(p, len, after)) {
        win_log_flush();
        return win_puts(line);
    }
    Line& slot = kept.lines[kept.count % kKept];
    slot.start_attr = start;
    std::memcpy(slot.text.data(), line, len + 1);
    kept.handle = w->handle;
    kept.attr = after;
    ++kept.count;
    if (plat_frame_due())
        win_log_flush();
    return lib_set_status(WIN_OK);
}

// Writing k lines of one row each from row r of an inside h rows high
// scrolls it by r + k - (h - 1) rows when that is above 0, and then only the
// lines from the scroll's excess over r on are in view. Rows move whole and
// each line stays in its rows, so scrolling first and then writing the lines
// in view leaves the same cells. A line that wraps scrolls the rest of the
// way itself as it is written, and the h - 1 lines written fill at least the
// h - 1 rows above the cursor: whatever came before them is out of view
// either way.
void win_log_flush()
{
    const std::size_t k = kept.count;
    kept.count = 0;
    Window* w = win_active;
    if (k == 0 || w == nullptr || w->handle != kept.handle)
        return;
    const long long height = last_row(w) - first_row(w) + 1;
    const long long r = w->row - first_row(w);
    const long long over = r + static_cast<long long>(k) - (height - 1);
    std::size_t from = 0;
    if (over > 0) {
        scr_scroll(first_row(w), first_col(w), last_row(w), last_col(w),
            static_cast<int>(std::min(over, height)), true, w->attr);
        from = static_cast<std::size_t>(std::max(over - r, 0LL));
        w->row = static_cast<std::uint8_t>(first_row(w) + std::max(r - over, 0LL));
    }
    for (std::size_t i = from; i < k; ++i) {
        const Line& line = kept.lines[i % kKept];
        if (i == from)
            w->text_attr = line.start_attr;
        win_puts(line.text.data());
    }
    scr_goto(w->row, w->col);
}

void win_log_reset() { kept = Log{}; }
