// The output formats of list and show: a table that fits the terminal, CSV
// (RFC 4180, a header line of the field names), TSV, JSON, JSON lines (one
// object a line), and show's text of one user. Every text goes out in UTF-8 from code page 437.
#pragma once

#include "core/record.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

enum class AdmFormat { table, csv, tsv, json, jsonl, text };

// The format named, from those allowed ("table|csv|tsv|json"); a wrong
// command line otherwise.
AdmFormat adm_format_by_name(std::string_view name, std::string_view allowed);

// A field's text as the editor's WorkRecord would hold it, read from the
// record's image (core/record.h): code page 437, a number in decimal without
// blanks, a yes/no field Y or N, a flag 0 or 1. The view lives as long as
// the record and the scratch do.
using AdmScratch = char[8];
std::string_view adm_field_value(const UserRecord& rec, int field, AdmScratch& scratch);
std::string adm_field_string(const UserRecord& rec, int field);

// The columns list --fields names (names, patterns, "all"), Record aside;
// a wrong command line naming a name that is none (adm/cmd_list.cpp).
std::vector<int> adm_list_fields(const std::string& list);

// Writes the rows of a list, buffered, to out.
class AdmListWriter {
public:
    // fields are column numbers: the 59 fields and the image columns
    // (adm/image.h). Without header, the rows alone.
    AdmListWriter(AdmFormat format, std::vector<int> fields, std::FILE* out, bool header = true);
    ~AdmListWriter();
    AdmListWriter(const AdmListWriter&) = delete;
    AdmListWriter& operator=(const AdmListWriter&) = delete;
    // One record: its number and its image.
    void row(std::uint64_t n, const UserRecord& rec);
    // The end of the list (JSON's closing bracket); the rest written out.
    void finish();
    // CSV and TSV: texts a spreadsheet would take as formulas written as
    // they are (raw) or with the apostrophe that makes them text (the
    // default; adm_csv_guarded).
    void set_raw(bool raw) { guard_ = !raw; }

private:
    void flush();
    void cell(int column, std::string_view text, bool number);
    // How a CSV or TSV row writes its fields, worked out once for the list
    // rather than from the field table at every field of every record. A
    // number is read from its place; a text (or a date) goes through
    // put_field. The yes/no fields and the flags are bits of the image, and
    // a run of them that the list names in the order of their bits in one
    // byte (Flag A1 to A8, say) is written at once: the byte's bits, from
    // the run's first, index a table of their characters with a separator
    // before each.
    using BitText = std::array<char, 16>;
    struct Column {
        enum class Kind : std::uint8_t { bits, number, text, image };
        Kind kind;
        int field; // text: the field; image: the column
        std::size_t at; // bits: the byte; number: its low byte
        unsigned shift, count; // bits: the run's first bit and its length (1 to 8)
        const BitText* table; // bits: for each value of the byte, its characters
    };
    void plan_columns(char separator);
    AdmFormat format_;
    std::vector<int> fields_;
    std::vector<Column> columns_;
    std::vector<BitText> bit_texts_; // 256 for the yes/no fields, 256 for the flags
    std::vector<int> widths_; // table: the columns' widths, Record first
    // JSON: each field's key (", \"Field\": ") and how its value is
    // written, worked out once for the list.
    struct JsonColumn {
        enum class Kind : std::uint8_t { number, bit, text, image };
        Kind kind;
        int field;
        std::size_t at; // bit: the byte
        unsigned shift; // bit: the bit
        std::string key;
        std::array<char, 32> padded; // the key and zeros after it, when it fits
    };
    std::vector<JsonColumn> json_columns_;
    std::size_t json_room_ = 0; // JSON: the most a row's fields take
    std::FILE* out_;
    std::string buffer_;
    std::vector<char> raw_; // CSV and TSV rows, written in place
    std::size_t raw_used_ = 0;
    bool first_ = true;
    bool finished_ = false;
    bool guard_ = true;
};

// show: every field of one user.
// with_password false leaves the Password out (the web view never sends it).
void adm_show_record(
    AdmFormat format, std::uint64_t n, const UserRecord& rec, std::FILE* out, bool with_password = true);

// A text as a JSON string, quotes included, from code page 437.
void adm_json_string(std::string& out, std::string_view cp437);
// A text as a CSV field (quoted when it needs to be) from code page 437,
// with the apostrophe of adm_csv_guarded when guard is set and it needs one.
void adm_csv_field(std::string& out, std::string_view cp437, char separator, bool guard = true);

// Whether a CSV or TSV field of this text is written after an apostrophe:
// a spreadsheet takes a field that begins with =, +, - or @ as a formula
// (=HYPERLINK(...) runs when opened), and with the apostrophe as text
// (OWASP's advice on CSV injection). A text that begins with apostrophes
// before one of them gets one more, so that adm_csv_unguarded gives every
// text back as it was. TAB and CR, which a spreadsheet takes so too, never
// begin a field: every byte goes out as its glyph.
bool adm_csv_guarded(std::string_view cp437);
// A field of a CSV or TSV file as the text it was written from: one
// apostrophe taken from the start of a field that begins with apostrophes
// before =, +, -, @, TAB or CR.
std::string_view adm_csv_unguarded(std::string_view field);
