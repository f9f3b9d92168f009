#include "adm/rows.h"

#include "adm/adm.h"

std::vector<AdmRow> adm_parse_csv(const std::string& text, const std::string& file)
{
    std::vector<AdmRow> rows;
    AdmRow row{1, {}};
    std::string cell;
    std::size_t line = 1;
    bool quoted = false, was_quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n')
                    ++line;
                cell.push_back(c);
            }
            continue;
        }
        if (c == '"' && cell.empty() && !was_quoted) {
            quoted = was_quoted = any = true;
        } else if (c == ',') {
            row.cells.push_back(cell);
            cell.clear();
            was_quoted = false;
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            if (any || !cell.empty()) {
                row.cells.push_back(cell);
                rows.push_back(row);
            }
            ++line;
            row = AdmRow{line, {}};
            cell.clear();
            was_quoted = any = false;
        } else {
            if (was_quoted)
                adm_fail(file + ": line " + std::to_string(line) + ": text after a quoted field");
            cell.push_back(c);
            any = true;
        }
    }
    if (quoted)
        adm_fail(file + ": line " + std::to_string(row.line) + ": a quoted field that does not end");
    if (any || !cell.empty()) {
        row.cells.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

std::vector<AdmRow> adm_parse_tsv(const std::string& text)
{
    std::vector<AdmRow> rows;
    std::size_t line = 1;
    for (std::size_t at = 0; at < text.size(); ++line) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::size_t stop = end;
        if (stop > at && text[stop - 1] == '\r')
            --stop;
        if (stop > at) {
            AdmRow row{line, {}};
            std::size_t from = at;
            for (;;) {
                const std::size_t tab = text.find('\t', from);
                if (tab == std::string::npos || tab >= stop) {
                    row.cells.push_back(text.substr(from, stop - from));
                    break;
                }
                row.cells.push_back(text.substr(from, tab - from));
                from = tab + 1;
            }
            rows.push_back(std::move(row));
        }
        at = end + 1;
    }
    return rows;
}
