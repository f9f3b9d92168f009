// import: every row of a CSV or TSV file (with list's header names) added
// as a new user, all of them or none. A file with list's image columns (a
// full export, adm/image.h) gives each record back as it was listed.
#include "adm/adm.h"
#include "adm/board.h"
#include "adm/cp437.h"
#include "adm/format.h"
#include "adm/image.h"
#include "adm/newuser.h"
#include "adm/rows.h"
#include "adm/shown.h"
#include "core/bbsfiles.h"
#include "core/journal.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The whole of a file through stdio, not the C++ streams: a program that
// includes those makes their objects and their locale at every start,
// whatever command it runs. False when a read fails.
bool read_all(std::FILE* in, std::string& text)
{
    char block[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0)
        text.append(block, got);
    return std::ferror(in) == 0;
}

// A row of a full export as the record it was: every text as listed (not
// typed anew), the other fields as list writes them, then the image
// columns. False, with why, when a cell holds what list never writes.
bool restored_image(
    const std::vector<int>& columns, const AdmRow& row, bool raw, UserRecord& rec, std::string& why)
{
    std::memset(&rec, 0, sizeof rec);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int field = columns[c];
        const std::string& cell = row.cells[c];
        if (field < 0 || adm_is_image_column(field))
            continue;
        const std::string label = FieldLabels[static_cast<std::size_t>(field)];
        switch (FieldTable[static_cast<std::size_t>(field)].type) {
        case FT_TEXT:
        case FT_DATE: {
            std::string text;
            std::string problem;
            // As every text of a CSV or TSV import: the apostrophe list puts
            // before a text a spreadsheet would take as a formula comes off.
            if (!cp437_from_utf8(raw ? std::string_view(cell) : adm_csv_unguarded(cell), text, problem)) {
                why = label + ": " + problem;
                return false;
            }
            const std::size_t capacity = rec_text_layout[static_cast<std::size_t>(field)].capacity;
            if (text.size() > capacity) {
                why = label + ": longer than its " + std::to_string(capacity) + " characters";
                return false;
            }
            rec.text(field)[0] = static_cast<std::uint8_t>(text.size());
            std::memcpy(rec.text(field) + 1, text.data(), text.size());
            break;
        }
        case FT_YESNO:
        case FT_FLAG: {
            const bool yesno = FieldTable[static_cast<std::size_t>(field)].type == FT_YESNO;
            const char* set = yesno ? "Y" : "1";
            if (!cell.empty() && cell != set && cell != (yesno ? "N" : "0")) {
                why = label + " '" + adm_shown(cell) + "': give " + (yesno ? "Y or N" : "1 or 0");
                return false;
            }
            const int bit = field < FLD_FLAG_A1 ? field - FLD_DELETED : field - FLD_FLAG_A1;
            std::uint8_t& byte = field < FLD_FLAG_A1 ? rec.attr() : rec.flags()[bit / 8];
            if (cell == set)
                byte = static_cast<std::uint8_t>(byte | 1u << (bit % 8));
            break;
        }
        case FT_NUMBER:
            if (cell.find_first_not_of("0123456789") != std::string::npos || cell.size() > 5
                || !rec_number_fits(cell.c_str(), REC_NUMBER_MAX)) {
                why = label + " '" + adm_shown(cell) + "': not a number from 0 to 65535";
                return false;
            }
            rec.set_number(field - FLD_CREDIT, rec_parse_number(cell.c_str()));
            break;
        }
    }
    // TextBytes last: it is held to the texts set above.
    for (const int image : {ADM_COL_ATTR7, ADM_COL_RESERVED, ADM_COL_TEXT_BYTES})
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c] == image && !adm_image_set(rec, image, row.cells[c], why))
                return false;
    return true;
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
        const int field = name == "Record" ? -1 : adm_column_by_name(name);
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
    std::string format; // csv or tsv; by the header line when not given
    if (const std::string* name = args.value("--format")) {
        format = *name;
        if (format != "csv" && format != "tsv")
            adm_usage("unknown format '" + adm_shown(format) + "' (one of csv|tsv)");
    }
    const std::vector<std::string>& words = args.operands();
    if (words.empty())
        adm_usage("import: give the CSV or TSV file (- for standard input)");
    if (words.size() > 1)
        adm_usage("import: unexpected '" + adm_shown(words[1]) + "'");
    // "-" is standard input, named so in the messages.
    const bool from_stdin = words[0] == "-";
    const std::string file = from_stdin ? "standard input" : words[0];
    std::string text;
    if (from_stdin) {
        if (!read_all(stdin, text))
            adm_fail(file + ": cannot be read");
    } else {
        std::FILE* in = std::fopen(plat_directory_path(file.c_str()).c_str(), "rb");
        if (in == nullptr)
            adm_fail(file + ": cannot be opened: " + std::strerror(errno));
        const bool read = read_all(in, text);
        std::fclose(in);
        if (!read)
            adm_fail(file + ": cannot be read");
    }
    // A spreadsheet starts its UTF-8 with a byte-order mark.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    // No name of list's header holds a tab or a comma: a tab in the header
    // line makes the file TSV.
    if (format.empty())
        format = text.find('\t') < text.find('\n') ? "tsv" : "csv";
    const std::vector<AdmRow> rows = format == "tsv" ? adm_parse_tsv(text) : adm_parse_csv(text, file);
    if (rows.empty())
        adm_fail(file + ": no header line");

    const std::vector<int> columns = header_columns(rows[0].cells, file);
    bool restore = false;
    for (const int c : columns)
        restore = restore || adm_is_image_column(c);
    // Every row is checked, and made into its record (as Add makes it, or a
    // full export's record as it was), before the first is written.
    std::vector<UserRecord> users;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const AdmRow& row = rows[r];
        if (row.cells.size() != columns.size())
            adm_fail(file + ": line " + std::to_string(row.line) + ": "
                + adm_count(row.cells.size(), "field", "fields") + " where the header has "
                + std::to_string(columns.size()));
        std::string why;
        if (restore) {
            UserRecord image;
            if (!restored_image(columns, row, raw, image, why))
                adm_fail(file + ": line " + std::to_string(row.line) + ": " + why);
            users.push_back(image);
            continue;
        }
        std::vector<AdmAssignment> values;
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c] >= 0 && !row.cells[c].empty())
                values.push_back(AdmAssignment{
                    columns[c], std::string(raw ? row.cells[c] : adm_csv_unguarded(row.cells[c]))});
        if (!adm_new_user(values, why))
            adm_fail(file + ": line " + std::to_string(row.line) + ": " + why);
        rec_pack();
        users.push_back(user_rec);
    }

    if (users.empty()) {
        std::printf("No users in %s.\n", adm_message_text(file).c_str());
        return ADM_DONE;
    }
    AdmBoard board(change, true);
    const std::uint64_t count = user_record_count();
    if (user_file.size() != static_cast<off_t>(count * USER_RECORD_SIZE))
        adm_fail(std::string(USERS_BBS) + ": ends in a partial record; see 'zoltadm check'");
    if (count + users.size() > USER_MAX_RECORDS)
        adm_fail(std::string(USERS_BBS) + ": has no room for "
            + adm_count(users.size(), "more user", "more users"));
    if (change.dry_run) {
        std::printf("Would add %s.\n", added_text(users.size(), count).c_str());
        return ADM_DONE;
    }
    board.backup_users();
    // The whole-file locks are on the files under the names, or the users
    // would go into a file nobody reads: asked before the run and after it
    // (user_append_records asks for the files it writes itself).
    const std::string none = "no user of " + file + " was added";
    const auto still_named = [&board, &none] {
        if (!board.files_named())
            adm_fail(std::string("USERS.BBS or LASTREAD.BBS: ") + ADM_REPLACED_TEXT + "; " + none);
    };
    // One change for the whole import, written ahead before the Add.
    JrnEntry journal(JrnKind::import, adm_change_words(args));
    jrn_use_for_adds(&journal);
    still_named();
    // All of them appended as one Add: one journal for the run, so that a
    // failure or a kill at any moment leaves both files with all of them or
    // none. The whole-file locks are held (board): Add's own locks on the
    // end would meet them, and the end cannot move under them.
    const std::uint16_t first = adm_append_users(
        users, [](const std::function<LockTry()>&) { return true; }, none);
    still_named();
    jrn_use_for_adds(nullptr);
    journal.done();
    adm_change_landed();
    std::printf("Added %s.\n", added_text(users.size(), first).c_str());
    return ADM_DONE;
}

} // namespace

const AdmCommand adm_cmd_import{"import", "FILE|- [--format csv|tsv] [--raw]",
    "add every row of a CSV or TSV with list's header names",
    {{"--format", "FORMAT", "csv or tsv; without it, TSV when the header line holds a tab"},
        {"--raw", nullptr, "texts as they are: no apostrophe taken from the start of one"}, ADM_OPT_DRY_RUN,
        ADM_OPT_BACKUP, ADM_OPT_WAIT},
    true, cmd_import};
