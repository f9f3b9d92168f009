// A report's line layout as data: the items of a report format (a field cut
// or padded to a width, a run of blanks, a line break) and the text one
// record gives by them, with a form feed after every page of lines. Where
// the text goes (a printer, a file) and the dialog that builds the format
// are report.h's.
#pragma once

#include <cstddef>
#include <cstdint>

// Kinds of report item.
constexpr std::int16_t RPT_FIELD = 1;
constexpr std::int16_t RPT_SPACES = 2;
constexpr std::int16_t RPT_CRLF = 3;

// One item of the report format.
struct ReportItem {
    std::int16_t kind; // RPT_FIELD, RPT_SPACES or RPT_CRLF
    std::int16_t field; // field index 0..58 (RPT_FIELD only)
    std::int16_t size; // RPT_FIELD: output width, 1 to the field's width; RPT_SPACES: blanks
    ReportItem* next; // nullptr on the last
};

// The first item, nullptr when empty; items in the order entered. A
// finished format ends with a line break, which Done appends.
using ReportFormat = ReportItem*;

// The page a report is on: lines written since the last form feed, and how
// many a page holds.
struct ReportPage {
    std::uint16_t per_page = 0;
    std::uint16_t lines = 0;
};

constexpr char RPT_FORM_FEED = '\f';
// The longest field item: a field is at most 35 characters wide, and a size
// past every field's width is cut to this.
constexpr std::size_t RPT_FIELD_MAX = 36;

// A field item's text: the WorkRecord's field cut, or padded with blanks, to
// size (at most RPT_FIELD_MAX) into line, each byte by rpt_printable; its
// length.
std::size_t rpt_field_text(int field, int size, char* line);
// A byte of a stored text as the report writes it. The report goes to a
// printer or a file as code page 437 text whose only control bytes are its
// own line ends and form feeds: a control byte in a stored name (ESC, CR,
// LF, FF, BEL ...) would drive the printer or the terminal that shows the
// file, and break the report's lines and pages. It is written as the ASCII
// character closest to its glyph (platform/glyphs.h: the PC's arrow for ESC
// is '<'), byte 0 as a blank; every other byte as it is.
char rpt_printable(char c);
// How many blanks a spaces item writes: its count, and at least one.
std::size_t rpt_spaces_count(int count);

// Lays out the WorkRecord by the format into out, which offers
// put(const char*, std::size_t), put_blanks(std::size_t) and ok() (false
// once it can take no more). A form feed follows every page of lines.
// Returns false when out stopped taking text before the end.
template <class Out> bool rpt_lay_out(ReportFormat format, ReportPage& page, Out& out)
{
    for (const ReportItem* item = format; item != nullptr; item = item->next) {
        switch (item->kind) {
        case RPT_FIELD: {
            char line[RPT_FIELD_MAX];
            out.put(line, rpt_field_text(item->field, item->size, line));
            break;
        }
        case RPT_SPACES:
            out.put_blanks(rpt_spaces_count(item->size));
            break;
        default:
            out.put("\r\n", 2);
            ++page.lines;
            break;
        }
        if (page.lines >= page.per_page) {
            const char feed = RPT_FORM_FEED;
            out.put(&feed, 1);
            page.lines = 0;
        }
        if (!out.ok())
            return false;
    }
    return true;
}
