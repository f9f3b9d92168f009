// list: one row per matching record, in file order or sorted.
#include "adm/adm.h"
#include "adm/expr.h"
#include "adm/format.h"
#include "adm/image.h"
#include "adm/reader.h"
#include "adm/shown.h"
#include "adm/sortkeys.h"
#include "lib/input/txt.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// A shell-style pattern (* any run, ? any one character) against a name,
// letters in any case, as the field names are taken.
bool glob_match(std::string_view pattern, std::string_view name)
{
    // Greedy match that keeps one fallback: star is the last * seen, back the place in name where
    // its run ends for now. "*on" against "onion": the first "on" matches, the pattern is used up
    // at "i", and the run grows one character at a time until the final "on" fits.
    std::size_t p = 0, n = 0, star = std::string_view::npos, back = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || txt_upper(pattern[p]) == txt_upper(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            back = n;
        } else if (star != std::string_view::npos) {
            // Only the last * is ever lengthened. A longer run for an earlier one could reach
            // nothing that this one can't, so no recursion is needed.
            p = star + 1;
            n = ++back;
        } else {
            return false;
        }
    }
    // The name is used up here; what is left of the pattern may only be stars, each taking an
    // empty run.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The columns of --fields: names, patterns and "all" (every field, then the
// image columns: the whole record), each column listed once (a sheet of two
// columns of one name would be read back by the last of them), where first
// named. Record is always the first column and may be named anywhere.
std::vector<int> parse_fields(const std::string& list)
{
    std::vector<int> fields;
    const auto add = [&fields](int column) {
        if (std::find(fields.begin(), fields.end(), column) == fields.end())
            fields.push_back(column);
    };
    std::size_t start = 0;
    // <= and not <, so that an empty list or a trailing comma still yields one empty name, which
    // goes to the column lookup rather than being dropped. After the last name start is size + 1,
    // which ends the loop.
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string name = list.substr(start, end - start);
        start = end + 1;
        // Left out of the result, so a list naming only Record comes back empty.
        if (name == "Record")
            continue;
        if (name == "all") {
            for (int c = 0; c < ADM_COLUMNS; ++c)
                add(c);
        } else if (name.find_first_of("*?") != std::string::npos) {
            // Set on a match, not on an addition: a pattern whose columns are all listed already
            // is no error.
            bool any = false;
            for (int c = 0; c < ADM_COLUMNS; ++c)
                if (glob_match(name, adm_column_name(c))) {
                    add(c);
                    any = true;
                }
            if (!any)
                adm_usage("no field matches '" + adm_shown(name) + "'");
        } else {
            add(adm_column_or_usage(name));
        }
    }
    return fields;
}

std::uint64_t parse_limit(const std::string& value)
{
    std::uint64_t n = 0;
    for (const char c : value) {
        // Tested before the multiplication, so n can't wrap: the largest n let through is
        // 1844674407370955160, and ten times that plus 9 still fits in 64 bits. A sign or a space
        // is refused here too.
        if (c < '0' || c > '9' || n > std::numeric_limits<std::uint64_t>::max() / 10 - 1)
            adm_usage("--limit takes a number of records, not '" + adm_shown(value) + "'");
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // The loop passes an empty value without a look, and it would count as 0, a valid limit that
    // shows no rows.
    if (value.empty())
        adm_usage("--limit takes a number of records, not ''");
    return n;
}

int cmd_list(AdmArgs& args)
{
    AdmSelection sel;
    sel.kind = AdmSelection::all;
    std::vector<int> fields{FLD_NAME, FLD_CITY_STATE, FLD_SEC_LEVEL, FLD_DATE_LAST_ON, FLD_DELETED};
    AdmFormat format = AdmFormat::table;
    // The largest value stands for no limit, so the comparisons below need no special case.
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    std::vector<AdmSortKey> sort;
    if (!args.operands().empty())
        adm_usage("list: unexpected '" + adm_shown(args.operands()[0]) + "'");
    if (const std::string* expr = args.value("--where")) {
        std::string why;
        if (!expr_parse(*expr, &sel.criteria, why))
            adm_usage("--where: " + why);
        sel.kind = AdmSelection::where;
    }
    if (const std::string* list = args.value("--fields"))
        fields = parse_fields(*list);
    if (const std::string* name = args.value("--format"))
        format = adm_format_by_name(*name, "table|csv|tsv|json|jsonl");
    if (const std::string* keys = args.value("--sort"))
        sort = adm_sort_keys(*keys);
    if (const std::string* n = args.value("--limit"))
        limit = parse_limit(*n);
    AdmReader reader;
    // Comes after all the parsing above, so a bad --sort or --fields is refused even though a
    // count uses neither. The limit does apply: 12 matches with --limit 10 print 10.
    if (args.has("--count")) {
        std::uint64_t matched = 0;
        reader.each([&](std::uint64_t n, const UserRecord& rec) { matched += sel.selects(n, rec) ? 1 : 0; });
        adm_write(stdout, std::to_string(std::min(matched, limit)) + "\n");
        return ADM_DONE;
    }
    AdmListWriter writer(format, fields, stdout, !args.has("--no-header"));
    writer.set_raw(args.has("--raw"));
    if (sort.empty()) {
        std::uint64_t written = 0;
        // The callback returns nothing, so it can't end the walk at the limit; later records are
        // passed over, and testing written first spares them the expression.
        reader.each([&](std::uint64_t n, const UserRecord& rec) {
            if (written < limit && sel.selects(n, rec)) {
                writer.row(n, rec);
                ++written;
            }
        });
    } else {
        // Sorting needs every match in memory, each with its record number, since its place in the
        // vector no longer tells it. The limit is applied after the sort: --limit 3 gives the
        // first three of the sorted order, not three early records sorted.
        std::vector<AdmNumbered> rows;
        reader.each([&](std::uint64_t n, const UserRecord& rec) {
            if (sel.selects(n, rec))
                rows.push_back(AdmNumbered{n, rec});
        });
        adm_sort(rows, sort);
        const std::size_t shown = static_cast<std::size_t>(std::min<std::uint64_t>(limit, rows.size()));
        for (std::size_t i = 0; i < shown; ++i)
            writer.row(rows[i].number, rows[i].rec);
    }
    // Reached by both branches, also when no row was written.
    writer.finish();
    return ADM_DONE;
}

} // namespace

// Lets code outside this file read a field list by the same rules as --fields, which is otherwise
// hidden in the unnamed namespace.
std::vector<int> adm_list_fields(const std::string& list) { return parse_fields(list); }

const AdmCommand adm_cmd_list{"list", "[--where EXPR] [--fields F,...] [--sort F,...] [OPTION...]",
    "one row per matching record, in file order or sorted",
    {
        {"--where", "EXPR", "only the records matching EXPR"},
        {"--fields", "F,...", "these fields in this order (Record first); patterns (Flag*); all: every byte"},
        {"--format", "FORMAT", "table (the default), csv, tsv, json or jsonl (one object a line)"},
        {"--sort", "F,-F...", "sorted by these fields as the matching compares them (-: largest first)"},
        {"--limit", "N", "the first N rows only"},
        {"--no-header", nullptr, "no header line"},
        {"--count", nullptr, "only how many records match"},
        {"--raw", nullptr, "CSV and TSV texts as stored: no apostrophe before one that begins as a formula"},
    },
    false, cmd_list};
