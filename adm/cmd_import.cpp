// import: every row of a CSV file (with list's header names) added as a new
// user, all of them or none.
#include "adm/adm.h"
#include "adm/board.h"
#include "adm/newuser.h"
#include "core/journal.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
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

} // namespace

int cmd_import(AdmArgs& args)
{
    AdmChange change;
    std::string file;
    while (!args.done()) {
        const std::string word = args.next();
        if (adm_change_option(args, word, change))
            continue;
        if (!file.empty() || word.empty() || word[0] == '-')
            adm_usage("import: unexpected '" + word + "'");
        file = word;
    }
    if (file.empty())
        adm_usage("import: give the CSV file");
    std::ifstream in(adm_user_path(file), std::ios::binary);
    if (!in)
        adm_fail(file + ": cannot be opened");
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<Row> rows = parse_csv(text.str(), file);
    if (rows.empty())
        adm_fail(file + ": no header line");

    // The header names list's columns; Record (the old number) is not kept.
    std::vector<int> columns;
    for (const std::string& name : rows[0].cells) {
        const int field = adm_field_by_name(name);
        if (field < 0 && name != "Record")
            adm_fail(file + ": line 1: unknown field '" + name + "'");
        columns.push_back(field);
    }
    // Every row is checked before the first is written.
    std::vector<std::vector<AdmAssignment>> users;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (row.cells.size() != columns.size())
            adm_fail(file + ": line " + std::to_string(row.line) + ": " + std::to_string(row.cells.size())
                + " fields where the header has " + std::to_string(columns.size()));
        std::vector<AdmAssignment> values;
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c] >= 0 && !row.cells[c].empty())
                values.push_back(AdmAssignment{columns[c], row.cells[c]});
        std::string why;
        if (!adm_new_user(values, why))
            adm_fail(file + ": line " + std::to_string(row.line) + ": " + why);
        users.push_back(std::move(values));
    }

    if (users.empty()) {
        std::printf("No users in %s.\n", file.c_str());
        return ADM_DONE;
    }
    AdmBoard board(change, true);
    const std::uint64_t count = user_record_count();
    if (user_file.size() != static_cast<off_t>(count * USER_RECORD_SIZE))
        adm_fail("USERS.BBS: ends in a partial record; see 'zoltadm check'");
    if (count + users.size() > USER_MAX_RECORDS)
        adm_fail("USERS.BBS: has no room for " + std::to_string(users.size()) + " more users");
    if (change.dry_run) {
        std::printf("Would add %zu users as records %llu to %llu.\n", users.size(),
            static_cast<unsigned long long>(count),
            static_cast<unsigned long long>(count + users.size() - 1));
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
    // One change for the whole import: each user written ahead in it.
    JrnEntry journal(JrnKind::import, adm_change_words(args));
    jrn_use_for_adds(&journal);
    try {
        for (const auto& values : users) {
            std::string why;
            adm_new_user(values, why);
            // The whole-file locks are held (board): Add's own locks on the
            // end would meet them, and the end cannot move under them.
            adm_append_user([](const std::function<LockTry()>&) { return true; }, nullptr);
            ++added;
        }
    } catch (const AdmFailure& f) {
        jrn_use_for_adds(nullptr);
        bool back = user_file.truncate(static_cast<off_t>(count * USER_RECORD_SIZE)) && user_file.sync();
        if (board.lastread()) {
            const off_t from = static_cast<off_t>(count * LASTREAD_RECORD_SIZE);
            back = back && lastread.truncate(std::min(lastread_size, from))
                && (lastread_tail.empty()
                    || (lastread.seek(from, SEEK_SET)
                        && lastread.write(lastread_tail.data(), lastread_tail.size())))
                && lastread.sync();
        }
        if (back)
            journal.not_done("a user could not be added: the users before it taken back out");
        adm_fail(f.message
            + (back ? "; no user of " + file + " was added"
                    : "; the users added before could not be taken back out"));
    }
    jrn_use_for_adds(nullptr);
    journal.done();
    std::printf("Added %zu users as records %llu to %llu.\n", added, static_cast<unsigned long long>(count),
        static_cast<unsigned long long>(count + added - 1));
    adm_say_change(journal);
    return ADM_DONE;
}
