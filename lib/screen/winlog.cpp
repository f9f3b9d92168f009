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
// The longest line kept, with a NUL after each of its pieces; a longer one
// is written at once.
constexpr std::size_t kLineBytes = 160;
// The most pieces a kept line has.
constexpr std::size_t kParts = 4;

struct Line {
    Attr start_attr; // the window's text attribute as the line begins
    std::uint8_t parts; // how many pieces text holds, one after the other
    std::uint8_t literal; // bit i: piece i is written literally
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

// Whether the program text p of len bytes changes nothing but the cells it
// writes and the text attribute: characters and Esc A codes, and, when it
// ends the line, the line break as its last byte. attr becomes the
// attribute after it.
bool only_cells(const unsigned char* p, std::size_t len, bool ends_line, Attr& attr)
{
    if (ends_line && (len == 0 || p[len - 1] != kLineFeed))
        return false;
    const std::size_t end = ends_line ? len - 1 : len;
    for (std::size_t i = 0; i < end; ++i) {
        if (p[i] == kEsc) {
            // The attribute byte must stand inside the piece, and before the
            // line break, which would otherwise be the argument and not a
            // line break at all.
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

// Whether the line leaves the cursor at the start of a row and changes
// nothing but the cells it writes and the text attribute: its literal
// pieces take cells whatever they hold, and its program text must keep to
// only_cells, with the line break as the last byte of the last piece. A
// line wider than the window wraps onto more rows, which only takes more of
// the rows that a flush makes room for. attr becomes the attribute after it.
bool ends_a_row(const WinLogPart* parts, std::size_t count, Attr& attr)
{
    if (count == 0 || parts[count - 1].literal)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(parts[i].text);
        if (!parts[i].literal && !only_cells(p, std::strlen(parts[i].text), i + 1 == count, attr))
            return false;
    }
    return true;
}

// The bytes the pieces take in a kept line, each with its NUL.
std::size_t stored_size(const WinLogPart* parts, std::size_t count)
{
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i)
        size += std::strlen(parts[i].text) + 1;
    return size;
}

// Writes the pieces now, as the line's caller would have.
int write_parts(const WinLogPart* parts, std::size_t count)
{
    int status = lib_set_status(WIN_OK);
    for (std::size_t i = 0; i < count; ++i)
        status = parts[i].literal ? win_puts_literal(parts[i].text) : win_puts(parts[i].text);
    return status;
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
    const WinLogPart part{line, false};
    return win_log_parts(&part, 1);
}

int win_log_parts(const WinLogPart* parts, std::size_t count)
{
    Window* w = win_active;
    if (w == nullptr)
        return win_puts(nullptr);
    for (std::size_t i = 0; i < count; ++i)
        if (parts[i].text == nullptr) {
            win_log_flush();
            return write_parts(parts, i);
        }
    if (kept.count > 0 && w->handle != kept.handle)
        win_log_flush();
    Attr after = kept.count > 0 ? kept.attr : w->text_attr;
    const Attr start = after;
    if (count > kParts || stored_size(parts, count) > kLineBytes || !can_keep(w)
        || !ends_a_row(parts, count, after)) {
        win_log_flush();
        return write_parts(parts, count);
    }
    Line& slot = kept.lines[kept.count % kKept];
    slot.start_attr = start;
    slot.parts = static_cast<std::uint8_t>(count);
    slot.literal = 0;
    char* at = slot.text.data();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t len = std::strlen(parts[i].text);
        std::memcpy(at, parts[i].text, len + 1);
        at += len + 1;
        if (parts[i].literal)
            slot.literal = static_cast<std::uint8_t>(slot.literal | (1u << i));
    }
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
        const char* piece = line.text.data();
        for (std::size_t part = 0; part < line.parts; ++part) {
            if (line.literal & (1u << part))
                win_puts_literal(piece);
            else
                win_puts(piece);
            piece += std::strlen(piece) + 1;
        }
    }
    scr_goto(w->row, w->col);
}

void win_log_reset() { kept = Log{}; }
