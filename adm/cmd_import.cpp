// import: every row of a CSV file (with list's header names) added as a new
// user, all of them or none.
#include "adm/adm.h"
#include "adm/board.h"
#include "adm/format.h"
#include "adm/newuser.h"
#include "adm/shown.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

struct Row {
    std::size_t line; // where the row starts, from 1
    std::vector<std::string> cells;
};

// RFC 4180: fields separated by commas, rows by CR LF (a bare LF too), a
// field in double quotes may hold commas, line ends and "" for a quote.
std::vector<Row> parse_csv(const std::string& text, const std::string& file)
{
    std::vector<Row> rows;
    Row row{1, {}};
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
            row = Row{line, {}};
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

// The fields the header names, in its order: list's names, in any letter
// case; Record (the old number) is a column that is not kept (-1). A name
// that is no field, or a column named twice (which of the two would the
// user be?), refuses the file.
std::vector<int> header_columns(const std::vector<std::string>& names, const std::string& file)
{
    std::vector<int> columns;
    bool record = false;
    for (const std::string& name : names) {
        const int field = adm_field_by_name(name);
        if (field < 0 && name != "Record")
            adm_fail(file + ": line 1: unknown field '" + adm_shown(name) + "'");
        const bool twice
            = field < 0 ? record : std::find(columns.begin(), columns.end(), field) != columns.end();
        if (twice)
            adm_fail(file + ": line 1: the column '" + adm_shown(name) + "' is named twice");
        record = record || field < 0;
        columns.push_back(field);
    }
    return columns;
}

// "1 user as record 5", "2 users as records 5 to 6".
std::string added_text(std::size_t added, std::uint64_t first)
{
    if (added == 1)
        return "1 user as record " + std::to_string(first);
    return adm_count(added, "user", "users") + " as records " + std::to_string(first) + " to "
        + std::to_string(first + added - 1);
}

int cmd_import(AdmArgs& args)
{
    const AdmChange change = adm_change(args);
    const bool raw = args.has("--raw");
    const std::vector<std::string>& words = args.operands();
    if (words.empty())
        adm_usage("import: give the CSV file (- for standard input)");
    if (words.size() > 1)
        adm_usage("import: unexpected '" + adm_shown(words[1]) + "'");
    // "-" is standard input, named so in the messages.
    const bool from_stdin = words[0] == "-";
    const std::string file = from_stdin ? "standard input" : words[0];
    std::string text;
    if (from_stdin) {
        std::stringstream in;
        in << std::cin.rdbuf();
        if (std::cin.bad())
            adm_fail(file + ": cannot be read");
        text = in.str();
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            adm_fail(file + ": cannot be opened: " + std::strerror(errno));
        std::stringstream read;
        read << in.rdbuf();
        if (in.bad())
            adm_fail(file + ": cannot be read");
        text = read.str();
    }
    const std::vector<Row> rows = parse_csv(text, file);
    if (rows.empty())
        adm_fail(file + ": no header line");

    const std::vector<int> columns = header_columns(rows[0].cells, file);
    // Every row is checked before the first is written.
    std::vector<std::vector<AdmAssignment>> users;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (row.cells.size() != columns.size())
            adm_fail(file + ": line " + std::to_string(row.line) + ": "
                + adm_count(row.cells.size(), "field", "fields") + " where the header has "
                + std::to_string(columns.size()));
        std::vector<AdmAssignment> values;
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c] >= 0 && !row.cells[c].empty())
                values.push_back(AdmAssignment{
                    columns[c], std::string(raw ? row.cells[c] : adm_csv_unguarded(row.cells[c]))});
        std::string why;
        if (!adm_new_user(values, why))
            adm_fail(file + ": line " + std::to_string(row.line) + ": " + why);
        users.push_back(std::move(values));
    }

    if (users.empty()) {
        std::printf("No users in %s.\n", adm_message_text(file).c_str());
        return ADM_DONE;
    }
    AdmBoard board(change, true);
    const std::uint64_t count = user_record_count();
    if (user_file.size() != static_cast<off_t>(count * USER_RECORD_SIZE))
        adm_fail("USERS.BBS: ends in a partial record; see 'zoltadm check'");
    if (count + users.size() > USER_MAX_RECORDS)
        adm_fail("USERS.BBS: has no room for " + adm_count(users.size(), "more user", "more users"));
    if (change.dry_run) {
        std::printf("Would add %s.\n", added_text(users.size(), count).c_str());
        return ADM_DONE;
    }
    board.backup_users();
    // What LASTREAD.BBS holds past the users now: an import that fails part
    // way puts it back, with both files cut back to their old ends.
    PlatFile& lastread = board.lock.lastread;
    off_t lastread_size = 0;
    std::string lastread_tail;
    if (board.lastread()) {
        lastread_size = lastread.size();
        const off_t from = static_cast<off_t>(count * LASTREAD_RECORD_SIZE);
        if (lastread_size > from) {
            lastread_tail.resize(static_cast<std::size_t>(lastread_size - from));
            if (!lastread.seek(from, SEEK_SET)
                || lastread.read(lastread_tail.data(), lastread_tail.size()) != lastread_tail.size())
                adm_fail("LASTREAD.BBS: cannot be read");
        }
    }
    std::size_t added = 0;
    // Each Add opens LASTREAD.BBS by its name: one renamed in under the
    // import would get the rest of the users. So the names are asked before
    // every Add and after the last one (user_append asks for USERS.BBS
    // itself, after its write).
    const auto still_named = [&board] {
        if (!board.files_named())
            adm_fail(std::string("USERS.BBS or LASTREAD.BBS: ") + ADM_REPLACED_TEXT);
    };
    try {
        for (const auto& values : users) {
            std::string why;
            adm_new_user(values, why);
            still_named();
            // The whole-file locks are held (board): Add's own locks on the
            // end would meet them, and the end cannot move under them. A
            // file replaced under the import stops it (its whole-file locks
            // are on the old one): what it added there is taken back.
            adm_append_user([](const std::function<LockTry()>&) { return true; }, nullptr, false);
            ++added;
        }
        still_named();
    } catch (const AdmFailure& f) {
        bool back = user_file.truncate(static_cast<off_t>(count * USER_RECORD_SIZE)) && user_file.sync();
        if (board.lastread()) {
            const off_t from = static_cast<off_t>(count * LASTREAD_RECORD_SIZE);
            back = back && lastread.truncate(std::min(lastread_size, from))
                && (lastread_tail.empty()
                    || (lastread.seek(from, SEEK_SET)
                        && lastread.write(lastread_tail.data(), lastread_tail.size())))
                && lastread.sync();
        }
        adm_fail(f.message
            + (back ? "; no user of " + file + " was added"
                    : "; the users added before could not be taken back out"));
    }
    adm_change_landed();
    std::printf("Added %s.\n", added_text(added, count).c_str());
    return ADM_DONE;
}

} // namespace

const AdmCommand adm_cmd_import{"import", "FILE.csv|- [--raw]",
    "add every row of a CSV with list's header names",
    {{"--raw", nullptr, "texts as they are: no apostrophe taken from the start of one"}, ADM_OPT_DRY_RUN,
        ADM_OPT_BACKUP, ADM_OPT_WAIT},
    true, cmd_import};
