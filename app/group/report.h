// Report printing: chosen fields of every record that a criteria list
// matches, or of every record, written to a printer or a text file. One
// report line is laid out as a list of items (a field cut or padded to a
// width, a run of blanks, a line break); each chosen record writes the items
// in order, and a form feed separates pages.
//
// The items and the laying out of a record's line are rptline.h's. The
// output is plain text with CR LF line ends. LPT1 to LPT3 and PRN go to
// the system's print spooler, NUL is discarded, any other name is a file in
// the current directory.
#pragma once

#include "core/rptline.h"

#include <cstddef>
#include <cstdint>

// Help categories of the command's questions.
constexpr std::uint16_t RPT_HELP_ITEM = 42;
constexpr std::uint16_t RPT_HELP_SIZE = 45;
constexpr std::uint16_t RPT_HELP_SPACES = 46;

// The output settings, kept for the rest of the run and offered again by the
// next report: the device or file name and the lines per page.
constexpr std::size_t RPT_DEVICE_LEN = 12;
constexpr std::size_t RPT_LINES_LEN = 3;
extern char rpt_device[RPT_DEVICE_LEN + 1]; // "LPT1" at start
extern char rpt_lines[RPT_LINES_LEN + 1]; // "60" at start

inline constexpr const char* RPT_ITEM_PROMPT = "[F]ield, [S]paces, [C]rLf, [D]one, [Q]uit";

// The Group menu's Print command. The same record is current afterwards.
// Esc while printing stops the report between records (the keyboard is
// looked at as every long scan looks, app/scan.h); what was written stays.
void rpt_print();

// "Report format so far:" and every item.
void rpt_show_format(ReportFormat format);
// One item: the field's label and size, "[Spaces](n)" or "[CrLf]".
void rpt_show_item(const ReportItem* item);

// Appends a copy of the item; no memory ends the program through
// app_memory_error.
ReportItem* rpt_append_item(ReportFormat* format, const ReportItem* item);
void rpt_free_items(ReportFormat* format);

// Puts the output settings back to "LPT1" and "60" (a new program run).
void rpt_reset();
