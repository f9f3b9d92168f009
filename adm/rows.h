// The rows of a file to import: CSV or TSV text split into cells.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct AdmRow {
    std::size_t line; // where the row starts, from 1
    std::vector<std::string> cells;
};

// RFC 4180: fields separated by commas, rows by CR LF (a bare LF too), a
// field in double quotes may hold commas, line ends and "" for a quote. An
// empty line is no row. A quote that does not end, or text after a quoted
// field, is a failure naming file and the line.
std::vector<AdmRow> adm_parse_csv(const std::string& text, const std::string& file);

// TSV as list writes it: fields separated by tabs, rows by LF (CR LF too);
// nothing is quoted, since no text holds a tab or a line end. An empty line
// is no row.
std::vector<AdmRow> adm_parse_tsv(const std::string& text);
