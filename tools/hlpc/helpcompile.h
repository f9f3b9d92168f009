// The help compiler: turns the readable help source (help/README.md
// describes it) into the bytes of the help file ZOLT.HLP that the help viewer
// reads.
//
// The file it makes: a first line "*I" (with the title after a blank, when
// the source gives one), then one 36-byte index record per category in
// source order (signed 16-bit number, 30-byte NUL-filled name, signed 32-bit
// offset of the text, all little-endian), then an end record whose offset is
// FFFFFFFFh, then the texts. Every category's text is its lines, each ended
// by a line feed, with a "*P" line between pages and an "*E" line after the
// last page. Links are ^name^ and a shown caret is ^^, as the viewer reads
// them.
//
// Whatever the viewer would show wrongly is refused with the line it stands
// on, so a help file that compiles shows every page as written. A category
// that no one can reach is reported as a warning.
#pragma once

#include "lib/input/helpfile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The help window lies at rows 3 to 20, columns 8 to 71 with a border, so its
// inside is 16 rows of 62 columns. A line as wide as the inside wraps on its
// own and its line end then moves down once more, so one column less is all
// a line may use; the line end of a 16th line would scroll the first line
// away, so one row less is all a page may use.
constexpr int HLP_TEXT_COLS = 61;
constexpr int HLP_PAGE_LINES = 15;
// The viewer reads lines of at most HELP_LINE_MAX bytes, the line end
// among them. More would be read as two lines and split a link.
constexpr int HLP_RAW_LINE = static_cast<int>(HELP_LINE_MAX) - 1;
constexpr int HLP_PAGE_LINKS = HELP_PAGE_LINKS;
constexpr int HLP_NAME_MAX = static_cast<int>(HELP_NAME_MAX);
// Column stops for tabs in the source, as the window's own tab rule has them.
constexpr int HLP_TAB_WIDTH = 8;

struct HelpError {
    int line; // line of the source, from 1
    std::string message;
};

struct HelpCompileResult {
    std::vector<std::uint8_t> bytes; // the help file; empty when there are errors
    std::vector<HelpError> errors; // every fault found, in source order
    // What the file holds but no one can read: a category that no link
    // reaches from the categories the program sets (@categories), through
    // any number of other categories. The file is still made.
    std::vector<HelpError> warnings;
    bool ok() const { return errors.empty(); }
};

// Compiles a whole source text. Line ends may be LF or CR LF.
HelpCompileResult help_compile(std::string_view source);

// "LINE: message" for one error, the form the compiler's users print after
// the source file's name.
std::string help_error_text(const HelpError& e);
// "LINE: warning: message".
std::string help_warning_text(const HelpError& w);
