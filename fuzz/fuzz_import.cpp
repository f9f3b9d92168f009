// Fuzz target: the files zoltadm imports, CSV and TSV (adm/rows.h), and the
// image columns of a full export (adm/image.h) read from their cells.
//
// Input layout: one byte whose lowest bit picks TSV (set) or CSV, then the
// file's text.
//
// It checks what the readers promise: TSV is never refused; a CSV refusal
// names its line; rows stand in the order of their lines, none empty; the
// rows written again (CSV with every cell quoted, TSV joined by tabs) read
// back as the same rows; and a cell an image column takes is given back by
// that column as it was written (hex digits in lower case).
#include "adm/adm.h"
#include "adm/image.h"
#include "adm/rows.h"
#include "fuzz/entries.h"
#include "fuzz/support.h"

#include <string>
#include <vector>

namespace {

void require(bool ok, const char* what) { fuzz_require(ok, "fuzz_import", what); }

std::string written_again(const std::vector<AdmRow>& rows, bool tsv)
{
    std::string out;
    for (const AdmRow& row : rows) {
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            if (i > 0)
                out.push_back(tsv ? '\t' : ',');
            if (tsv) {
                out += row.cells[i];
                continue;
            }
            out.push_back('"');
            for (const char c : row.cells[i]) {
                if (c == '"')
                    out.push_back('"');
                out.push_back(c);
            }
            out.push_back('"');
        }
        // CR LF for TSV too: the reader takes one CR off a line's end, so a
        // last cell that ends in a CR of its own keeps it.
        out += "\r\n";
    }
    return out;
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void check_image_cell(const std::string& cell)
{
    for (const int column : {ADM_COL_ATTR7, ADM_COL_RESERVED, ADM_COL_TEXT_BYTES}) {
        UserRecord rec{};
        std::string why;
        if (!adm_image_set(rec, column, cell, why)) {
            require(!why.empty(), "an image cell refused without a reason");
            continue;
        }
        const std::string back = adm_image_text(rec, column);
        if (column == ADM_COL_ATTR7)
            require(back == (cell == "1" ? "1" : "0"), "Attr7 read back");
        else if (column == ADM_COL_RESERVED)
            require(back == (cell.empty() ? std::string(16, '0') : lower(cell)), "Reserved read back");
        else
            require(back.empty() || back == lower(cell), "TextBytes read back");
    }
}

} // namespace

int fuzz_import(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const bool tsv = (in.byte() & 1) != 0;
    const std::string text = in.bytes(in.left());
    std::vector<AdmRow> rows;
    try {
        rows = tsv ? adm_parse_tsv(text) : adm_parse_csv(text, "f");
    } catch (const AdmFailure& f) {
        require(!tsv, "a TSV refused");
        require(f.message.compare(0, 8, "f: line ") == 0, "a refusal that names no line");
        return 0;
    }
    std::size_t line = 0;
    for (const AdmRow& row : rows) {
        require(row.line > line, "rows out of the order of their lines");
        require(!row.cells.empty(), "a row without a cell");
        line = row.line;
        for (const std::string& cell : row.cells)
            check_image_cell(cell);
    }
    const std::vector<AdmRow> again
        = tsv ? adm_parse_tsv(written_again(rows, tsv)) : adm_parse_csv(written_again(rows, tsv), "f");
    require(again.size() == rows.size(), "written again, another number of rows");
    for (std::size_t i = 0; i < rows.size(); ++i)
        require(again[i].cells == rows[i].cells, "written again, other cells");
    return 0;
}
