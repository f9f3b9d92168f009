// history: the changes of the change journal ZOLT.JNL, newest first; with a
// record number or a name, every change to that user, field by field.
#include "adm/adm.h"
#include "adm/cp437.h"
#include "adm/format.h"
#include "adm/shown.h"
#include "core/journal.h"
#include "core/jrnundo.h"
#include "lib/input/txt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Local time, always four-digit year first, such as "2024-03-05 09:07:00": 19 characters, the
// width the table gives its Time column. It holds no comma or quote, which lets the CSV branch
// append it as it is.
std::string time_text(std::int64_t t)
{
    const std::time_t when = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&when, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

// An open change, and a value outside the enumerators, falls out of the switch to "no end". The
// longest text, "not done", is the 8 characters of the table's Status column; a longer one would
// push the command out of line.
const char* status_text(JrnStatus s)
{
    switch (s) {
    case JrnStatus::done:
        return "done";
    case JrnStatus::not_done:
        return "not done";
    case JrnStatus::open:
        break;
    }
    return "no end";
}

// The first second of MM-DD-YY (the year read in the window 1980 to 2079,
// as the records' dates are), local time.
bool parse_since(const std::string& text, std::int64_t& out)
{
    // The length is tested first, so that the fixed positions below exist. Both separators must be
    // the same: 03-05-24 and 03/05/24 pass, 03/05-24 does not.
    if (text.size() != 8 || (text[2] != '-' && text[2] != '/') || text[5] != text[2])
        return false;
    // With digits alone in these six places, std::stoi below cannot throw, and a sign or a blank
    // such as "-3" is refused.
    for (int i : {0, 1, 3, 4, 6, 7})
        if (text[static_cast<std::size_t>(i)] < '0' || text[static_cast<std::size_t>(i)] > '9')
            return false;
    const int month = std::stoi(text.substr(0, 2));
    const int day = std::stoi(text.substr(3, 2));
    const int yy = std::stoi(text.substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    std::tm tm{};
    // tm_year counts from 1900: 80 is read as 1980 and stored as 80, 24 as 2024 and stored as 124.
    tm.tm_year = (yy >= REC_CENTURY_PIVOT ? 1900 + yy : 2000 + yy) - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // Lets mktime find out whether daylight saving time holds on that day; a fixed 0 would put
    // midnight an hour off in summer where it does.
    tm.tm_isdst = -1;
    out = static_cast<std::int64_t>(std::mktime(&tm));
    return true;
}

// Works byte by byte on code page 437 text, so UTF-8 must be converted before it comes here. Both
// sides of a name comparison go through it.
std::string upper(std::string s)
{
    for (char& c : s)
        c = txt_letter_upper(c);
    return s;
}

// One field's change: its label and both values (code page 437).
struct FieldLine {
    std::string label, before, after;
};

// The journal keeps a changed unit whole, and a unit may hold several pieces with labels of their
// own. Comparing piece by piece leaves out the neighbours that were stored but did not change.
std::vector<FieldLine> field_lines(const JrnRecordChange& r)
{
    std::vector<FieldLine> out;
    for (const JrnUnitChange& u : r.units)
        for (int piece = 0; piece < jrn_pieces(u.unit); ++piece)
            if (!jrn_piece_equal(u.unit, piece, u.before, u.after))
                out.push_back({jrn_piece_label(u.unit, piece), jrn_piece_value(u.unit, piece, u.before),
                    jrn_piece_value(u.unit, piece, u.after)});
    return out;
}

// A whole user (added or removed): every field that is not empty.
std::vector<FieldLine> whole_user(const UserRecord& rec, bool added)
{
    // The record is cut into the journal's own units, each compared with as many zero bytes, so
    // labels and values come from the same functions as in field_lines.
    std::vector<FieldLine> out;
    for (int u = 0; u < JRN_UNITS; ++u) {
        const JrnUnit w = jrn_unit(u);
        const std::string bytes(reinterpret_cast<const char*>(rec.bytes + w.offset), w.size);
        const std::string zero(w.size, '\0');
        for (int piece = 0; piece < jrn_pieces(u); ++piece) {
            if (jrn_piece_equal(u, piece, bytes, zero))
                continue;
            const std::string v = jrn_piece_value(u, piece, bytes);
            // What the piece shows for zero bytes, which stands for the side where the user did
            // not exist: before for an added user, after for a removed one.
            const std::string none = jrn_piece_value(u, piece, zero);
            out.push_back({jrn_piece_label(u, piece), added ? none : v, added ? v : none});
        }
    }
    return out;
}

// One user's part in a change.
struct UserPart {
    std::uint32_t rec = 0;
    std::string name;
    const char* what = "changed"; // changed, added, removed
    std::vector<FieldLine> fields;
};

// Gathers the whole output in memory. Call change once for each change in the order wanted, then
// finish once, which alone writes. The users argument must be null in all calls or in none: the
// CSV header is chosen at the first call and fixes the columns of every later row.
class Printer {
public:
    explicit Printer(AdmFormat f)
        : format_(f)
    {
    }
    // A null users gives one entry for the change; otherwise the fields of those users follow it.
    // The pointer is used only during the call.
    void change(const JrnChange& c, const std::vector<UserPart>* users)
    {
        if (format_ == AdmFormat::json) {
            // The separator goes before each object, not after it, so the last one has no trailing
            // comma; finish adds the closing bracket.
            out_ += first_ ? "[\n  {" : ",\n  {";
            first_ = false;
            out_ += "\"id\": " + std::to_string(c.id) + ", \"time\": ";
            adm_json_string(out_, time_text(c.time));
            out_ += ", \"program\": ";
            adm_json_string(out_, c.program);
            out_ += ", \"pid\": " + std::to_string(c.pid) + ", \"login\": ";
            adm_json_string(out_, c.login);
            out_ += ", \"command\": ";
            adm_json_string(out_, c.command);
            out_ += ", \"records\": " + std::to_string(c.record_count()) + ", \"status\": ";
            adm_json_string(out_, status_text(c.status));
            if (users != nullptr) {
                out_ += ", \"users\": [";
                bool first_user = true;
                for (const UserPart& u : *users) {
                    out_ += first_user ? "{" : ", {";
                    first_user = false;
                    out_ += "\"record\": " + std::to_string(u.rec) + ", \"name\": ";
                    adm_json_string(out_, u.name);
                    out_ += std::string(", \"what\": \"") + u.what + "\", \"fields\": [";
                    for (std::size_t i = 0; i < u.fields.size(); ++i) {
                        out_ += i == 0 ? "{\"field\": " : ", {\"field\": ";
                        adm_json_string(out_, u.fields[i].label);
                        out_ += ", \"before\": ";
                        adm_json_string(out_, u.fields[i].before);
                        out_ += ", \"after\": ";
                        adm_json_string(out_, u.fields[i].after);
                        out_ += "}";
                    }
                    out_ += "]}";
                }
                out_ += "]";
            }
            out_ += "}";
            return;
        }
        if (format_ == AdmFormat::csv) {
            if (first_) {
                out_ += users != nullptr
                    ? "id,time,program,pid,login,records,status,command,record,name,what,"
                      "field,before,after\n"
                    : "id,time,program,pid,login,records,status,command\n";
                first_ = false;
            }
            // The columns that describe the change, built once and repeated on each field's row,
            // so that every row can be read alone.
            std::string head = std::to_string(c.id) + "," + time_text(c.time) + ",";
            adm_csv_field(head, c.program, ',');
            head += "," + std::to_string(c.pid) + ",";
            adm_csv_field(head, c.login, ',');
            head += "," + std::to_string(c.record_count()) + "," + status_text(c.status) + ",";
            adm_csv_field(head, c.command, ',');
            if (users == nullptr) {
                out_ += head + "\n";
                return;
            }
            // One row a field: two users with three fields each make six rows, and a user without
            // fields makes none.
            for (const UserPart& u : *users)
                for (const FieldLine& f : u.fields) {
                    out_ += head + "," + std::to_string(u.rec) + ",";
                    adm_csv_field(out_, u.name, ',');
                    out_ += std::string(",") + u.what + ",";
                    adm_csv_field(out_, f.label, ',');
                    out_ += ",";
                    adm_csv_field(out_, f.before, ',');
                    out_ += ",";
                    adm_csv_field(out_, f.after, ',');
                    out_ += "\n";
                }
            return;
        }
        if (first_ && users == nullptr)
            out_ += "   ID  Time                 Program  User      Records  Status    Command\n";
        first_ = false;
        // Holds the columns of fixed width, 66 characters when nothing overflows its column. The
        // command has no set length and is appended outside the buffer, where snprintf would cut
        // it.
        char line[160];
        std::snprintf(line, sizeof line, "%5u  %-19s  %-7s  %-8s  %7zu  %-8s  ", static_cast<unsigned>(c.id),
            time_text(c.time).c_str(), c.program.c_str(), c.login.c_str(), c.record_count(),
            status_text(c.status));
        out_ += line + cp437_to_utf8(c.command) + "\n";
        if (users == nullptr)
            return;
        for (const UserPart& u : *users) {
            // Only "added" and "removed" are spelled out; a plain change is the usual case and
            // gets no remark.
            out_ += "       record " + std::to_string(u.rec) + " " + cp437_to_utf8(u.name)
                + (std::string(u.what) == "changed" ? "" : std::string(" (") + u.what + ")") + "\n";
            for (const FieldLine& f : u.fields)
                out_ += "         " + f.label + ": \"" + cp437_to_utf8(f.before) + "\" -> \""
                    + cp437_to_utf8(f.after) + "\"\n";
        }
    }
    // Needed even when no change was printed: JSON then still gets a valid empty array.
    void finish()
    {
        if (format_ == AdmFormat::json)
            out_ += first_ ? "[]\n" : "\n]\n";
        adm_write(stdout, out_);
    }

private:
    AdmFormat format_;
    // True until the first change is printed; it decides the JSON bracket, the CSV header and the
    // table heading.
    bool first_ = true;
    std::string out_;
};

int cmd_history(AdmArgs& args)
{
    AdmFormat format = AdmFormat::table;
    if (const std::string* name = args.value("--format"))
        format = adm_format_by_name(*name, "table|csv|json");
    const std::string since_text = args.has("--since") ? *args.value("--since") : std::string();
    const std::vector<std::string>& words = args.operands();
    if (words.size() > 1)
        adm_usage("history: unexpected '" + adm_shown(words[1]) + "'");
    const std::string who = words.empty() ? std::string() : words[0];
    std::int64_t since = 0;
    if (!since_text.empty() && !parse_since(since_text, since))
        adm_usage("history: --since '" + adm_shown(since_text) + "': not a date MM-DD-YY");
    std::uint16_t number = 0;
    // A word that adm_parse_record accepts is taken as a record number; only other words are
    // looked up as names.
    const bool by_number = !who.empty() && adm_parse_record(who, number);
    std::string name;
    std::string why;
    // The journal's names are in code page 437, so the argument is converted first and folded
    // after; in UTF-8 a letter beyond ASCII would not match.
    if (!who.empty() && !by_number && !cp437_from_utf8(who, name, why))
        adm_usage("history: '" + adm_shown(who) + "': " + why);
    name = upper(name);

    JrnLog log;
    if (!jrn_read(log))
        adm_fail(std::string(JRN_FILE) + ": cannot be read");
    // Damage does not stop the listing. The notice goes to standard error, so that CSV or JSON on
    // standard output stays readable by a program.
    if (log.damaged)
        std::fprintf(stderr, "zoltadm: %s: damaged at byte %llu; what can be read is listed\n", JRN_FILE,
            static_cast<unsigned long long>(log.damage_at));
    Printer out(format);
    for (auto c = log.changes.rbegin(); c != log.changes.rend(); ++c) {
        // Goes on instead of stopping at the first older change: times come from a clock that may
        // have been set back, so they need not fall steadily.
        if (c->time < since)
            continue;
        if (who.empty()) {
            out.change(*c, nullptr);
            continue;
        }
        // The user by its number now (followed through later packs) or by
        // its Name before or after the change, in any letter case.
        std::vector<UserPart> parts;
        // By number the names are ignored. rec is the user's place when the change was made, and
        // packs may have moved it since: if record 5 became 4 at a later pack, its old changes are
        // found under 4.
        const auto wanted = [&](std::uint32_t rec, const std::string& before, const std::string& after) {
            if (!by_number)
                return upper(before) == name || upper(after) == name;
            std::uint32_t now = 0;
            return jrn_place_now(log, c->id, rec, now) && now == number;
        };
        for (const JrnRecordChange& r : c->records) {
            if (r.units.empty())
                continue;
            // r.name serves as the name after the change. If the Name itself changed, the old one
            // is taken from the unit, so a user renamed from ANN to ANNA is found under both.
            std::string before = r.name;
            for (const JrnUnitChange& u : r.units)
                if (u.unit == FLD_NAME)
                    before = jrn_piece_value(FLD_NAME, 0, u.before);
            if (wanted(r.rec, jrn_trimmed(before), r.name))
                parts.push_back({r.rec, r.name, "changed", field_lines(r)});
        }
        for (const JrnAdded& a : c->added)
            if (wanted(a.rec, jrn_user_name(a.user), jrn_user_name(a.user)))
                parts.push_back({a.rec, jrn_user_name(a.user), "added", whole_user(a.user, true)});
        for (const JrnRemoved& r : c->removed) {
            // A removed user has no number now: it is found by its name, or
            // by the number it had.
            const bool match = by_number ? r.rec == number : upper(jrn_user_name(r.user)) == name;
            if (match)
                parts.push_back({r.rec, jrn_user_name(r.user), "removed", whole_user(r.user, false)});
        }
        // A change that did not touch the user is left out. Finding none at all is no failure: the
        // command still ends with ADM_DONE.
        if (!parts.empty())
            out.change(*c, &parts);
    }
    out.finish();
    return ADM_DONE;
}

} // namespace

const AdmCommand adm_cmd_history{"history", "[REC|NAME]",
    "the changes of the journal ZOLT.JNL, newest first; with REC or NAME every change to that user",
    {{"--since", "MM-DD-YY", "only the changes from that day on"},
        {"--format", "FORMAT", "table (the default), csv or json"}},
    false, cmd_history};
