// The output formats of list and show: a table that fits the terminal, CSV
// (RFC 4180, a header line of the field names), TSV, JSON, and show's text
// of one user. Every text goes out in UTF-8 from code page 437.
#pragma once

#include "app/record.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

enum class AdmFormat { table, csv, tsv, json, text };

// The format named, from those allowed ("table|csv|tsv|json"); a wrong
// command line otherwise.
AdmFormat adm_format_by_name(std::string_view name, std::string_view allowed);

// A field's text as the editor's WorkRecord would hold it, read from the
// record's image (app/record.h): code page 437, a number in decimal without
// blanks, a yes/no field Y or N, a flag 0 or 1. The view lives as long as
// the record and the scratch do.
using AdmScratch = char[8];
std::string_view adm_field_value(const UserRecord& rec, int field, AdmScratch& scratch);
std::string adm_field_string(const UserRecord& rec, int field);

// Writes the rows of a list, buffered, to out.
class AdmListWriter {
public:
    AdmListWriter(AdmFormat format, std::vector<int> fields, std::FILE* out);
    ~AdmListWriter();
    AdmListWriter(const AdmListWriter&) = delete;
    AdmListWriter& operator=(const AdmListWriter&) = delete;
    // One record: its number and its image.
    void row(std::uint64_t n, const UserRecord& rec);
    // The end of the list (JSON's closing bracket); the rest written out.
    void finish();

private:
    void flush();
    void cell(int column, std::string_view text, bool number);
    AdmFormat format_;
    std::vector<int> fields_;
    std::vector<int> widths_; // table: the columns' widths, Record first
    std::FILE* out_;
    std::string buffer_;
    std::vector<char> raw_; // CSV and TSV rows, written in place
    std::size_t raw_used_ = 0;
    bool first_ = true;
    bool finished_ = false;
};

// show: every field of one user.
void adm_show_record(AdmFormat format, std::uint64_t n, const UserRecord& rec, std::FILE* out);

// A text as a JSON string, quotes included, from code page 437.
void adm_json_string(std::string& out, std::string_view cp437);
// A text as a CSV field (quoted when it needs to be) from code page 437.
void adm_csv_field(std::string& out, std::string_view cp437, char separator);
