// check: what is wrong with the BBS's files, and with --repair what can be
// put right (a pack or an Add cut short, finished or taken back as the
// editor's start does). For cron: damage (what loses or garbles a user)
// fails the command; what damages nothing (a name given twice, a date that
// is no date) is a warning on standard error and fails it only --strict.
#include "adm/adm.h"
#include "adm/board.h"
#include "adm/cp437.h"
#include "adm/format.h"
#include "adm/lockwait.h"
#include "adm/reader.h"
#include "adm/shown.h"
#include "core/addjournal.h"
#include "core/bbsfiles.h"
#include "core/cfgfile.h"
#include "core/fieldcheck.h"
#include "lib/input/txt.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace {

// What check found and did. As text: damage on standard output, a line
// each; warnings on standard error, each beginning "warning:"; repairs on
// standard output beginning "repaired:". As JSON, one object on standard
// output at the end (report), each finding with its kind, its file and, for
// a record's, the record number.
class Findings {
public:
    explicit Findings(bool json)
        : json_(json)
    {
    }
    // Damage: in a file (text is "FILE: what") or in a record.
    void wrong(const std::string& text) { add("damage", text, -1); }
    void wrong_record(std::uint64_t n, const std::string& text)
    {
        add("damage", text, static_cast<long long>(n));
    }
    void warn_record(std::uint64_t n, const std::string& text)
    {
        add("warning", text, static_cast<long long>(n));
    }
    void repaired(const std::string& text)
    {
        adm_change_landed();
        change("repaired", text);
    }
    // What --repair would do, under --dry-run.
    void would_repair(const std::string& text) { change("would repair", text); }
    int damage() const { return damage_; }
    void flush_warnings()
    {
        adm_write(stderr, warned_);
        warned_.clear();
    }
    int warnings() const { return warnings_; }
    // The JSON object, or the closing line of the text.
    void report(bool strict) const
    {
        if (!json_) {
            if (damage_ == 0 && warnings_ == 0)
                std::printf("No problems found.\n");
            else if (damage_ == 0)
                std::printf("No damage found; %d %s.\n", warnings_, warnings_ == 1 ? "warning" : "warnings");
            return;
        }
        std::string out = "{\"damage\": " + std::to_string(damage_)
            + ", \"warnings\": " + std::to_string(warnings_) + ", \"strict\": " + (strict ? "true" : "false")
            + ",\n\"findings\": [";
        for (std::size_t i = 0; i < findings_.size(); ++i)
            out += (i == 0 ? "\n" : ",\n") + findings_[i];
        out += findings_.empty() ? "],\n\"changes\": [" : "\n],\n\"changes\": [";
        for (std::size_t i = 0; i < changes_.size(); ++i)
            out += (i == 0 ? "\n" : ",\n") + changes_[i];
        out += changes_.empty() ? "]}\n" : "\n]}\n";
        adm_write(stdout, out);
    }

private:
    static void json_text(std::string& out, const std::string& utf8)
    {
        out.push_back('"');
        for (const char c : utf8) {
            if (c == '"' || c == '\\')
                out.push_back('\\');
            out.push_back(c);
        }
        out.push_back('"');
    }
    void add(const char* kind, const std::string& text, long long record)
    {
        const bool warning = kind[0] == 'w';
        ++(warning ? warnings_ : damage_);
        if (!json_) {
            if (warning) {
                // Standard error writes at once, a system call a line: a
                // file of many names given twice would spend its time there.
                char digits[24];
                warned_.append("warning: record ")
                    .append(digits,
                        static_cast<std::size_t>(
                            std::to_chars(digits, digits + sizeof digits, record).ptr - digits))
                    .append(": ")
                    .append(text)
                    .push_back('\n');
                if (warned_.size() >= (1 << 16))
                    flush_warnings();
            } else if (record >= 0)
                std::printf("record %lld: %s\n", record, text.c_str());
            else
                std::printf("%s\n", text.c_str());
            return;
        }
        // A file's finding names it before its first ": ".
        std::string file = USERS_BBS;
        std::string what = text;
        if (const std::size_t colon = text.find(": "); record < 0 && colon != std::string::npos) {
            file = text.substr(0, colon);
            what = text.substr(colon + 2);
        }
        std::string o = "{\"kind\": \"" + std::string(kind) + "\", \"file\": ";
        json_text(o, file);
        o += ", \"record\": " + (record >= 0 ? std::to_string(record) : std::string("null"))
            + ", \"message\": ";
        json_text(o, what);
        o += "}";
        findings_.push_back(std::move(o));
    }
    void change(const char* kind, const std::string& text)
    {
        if (!json_) {
            std::printf("%s: %s\n", kind, text.c_str());
            return;
        }
        std::string o = "{\"kind\": \"" + std::string(kind) + "\", \"message\": ";
        json_text(o, text);
        o += "}";
        changes_.push_back(std::move(o));
    }

    bool json_;
    std::string warned_; // warnings not yet written
    int damage_ = 0;
    int warnings_ = 0;
    std::vector<std::string> findings_;
    std::vector<std::string> changes_;
};

// The record that gave each name first. The names are those of a whole
// file, as compared (trimmed, letters in capitals), kept once each and
// found through a table of their hashes with room for twice as many: a map
// of strings made and compared a string each record was most of the
// check's time.
class FirstNames {
public:
    explicit FirstNames(std::size_t most)
    {
        std::size_t size = 16;
        while (size < 2 * most)
            size *= 2;
        slots_.assign(size, Slot{});
        keys_.reserve(most);
    }
    // The first record given name (this one, n, when none was before).
    std::uint64_t first(std::string_view key, std::uint64_t n)
    {
        const std::size_t hash = std::hash<std::string_view>{}(key);
        const auto tag = static_cast<std::uint32_t>(hash >> 32) | 1u; // 0 is a free slot
        for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[at];
            if (slot.tag == 0) {
                if (keys_.size() == keys_.capacity())
                    return n; // more names than the room made: the rest are not looked at
                slot.tag = tag;
                slot.key = static_cast<std::uint32_t>(keys_.size());
                keys_.push_back(Key{{}, static_cast<std::uint8_t>(key.size()), n});
                std::memcpy(keys_.back().text, key.data(), key.size());
                return n;
            }
            const Key& k = keys_[slot.key];
            if (slot.tag == tag && key == std::string_view(k.text, k.length))
                return keys_[slot.key].record;
        }
    }

private:
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t key = 0;
    };
    struct Key {
        char text[35];
        std::uint8_t length;
        std::uint64_t record;
    };
    std::vector<Slot> slots_;
    std::vector<Key> keys_;
};

std::string bytes_text(off_t n) { return adm_count(static_cast<std::uint64_t>(n), "byte", "bytes"); }

// Whether a pack cut short left its files: its commit record, or work files.
bool pack_files_stand()
{
    return adm_file_stands(PACK_COMMIT) || adm_file_stands(PACK_USERS_WORK)
        || adm_file_stands(PACK_LASTREAD_WORK);
}

void check_unsettled(bool repair, bool dry_run, bool lastread, double wait, Findings& out)
{
    if (!repair || dry_run) {
        const bool commit = adm_file_stands(PACK_COMMIT);
        const bool pack = commit || pack_files_stand();
        const bool add = adm_file_stands(ADD_JOURNAL);
        if (pack)
            out.wrong(commit ? "ZOLTPACK.$$$: a pack was cut short after its commit"
                             : "USERS.$$$: the work files of a pack cut short");
        if (add)
            out.wrong("ZOLTADD.$$$: an Add was cut short");
        if (repair && pack)
            out.would_repair(commit
                    ? "the pack cut short would be finished, or packed again if the old files changed"
                    : "the work files of the pack cut short would be removed");
        if (repair && add)
            out.would_repair("the Add cut short would be taken back, unless what the files hold past its "
                             "journal's ends is not its own");
        return;
    }
    // The start's recoveries: the pack's under the whole-file locks, taken
    // here and let go before the Add's, which takes them itself. Each looks
    // for its files under the locks, so that a pack or an Add under way
    // (which holds them while its files stand) is waited for, not taken for
    // one cut short.
    {
        FileLock lock;
        adm_lock_whole_files(lock, lastread, wait);
        if (pack_files_stand()) {
            // A pack done again over changed old files makes the backups the
            // editor's start would.
            const PackRecovery r = pack_recover_held(cfg_file_backups());
            if (r.kind == PackRecovery::done)
                out.repaired("the pack cut short was finished or its work files removed");
            else if (r.kind == PackRecovery::repacked)
                out.repaired("the old files had changed since the pack cut short: packed again");
            else if (r.kind == PackRecovery::failed)
                out.wrong(std::string(r.what) + "; the pack cut short was left as it is");
            else
                out.wrong(std::string("ZOLTPACK.$$$: left as it is: ")
                    + (r.what != nullptr ? r.what : "not trusted"));
        }
    }
    AddRecovery r = AddRecovery::none;
    std::string why;
    const LockTry t = adm_wait_for_lock(
        [&r, &why] {
            LockTry held;
            held.name = USERS_BBS;
            r = add_journal_recover(&why);
            // Another program holds USERS.BBS: the journal may be its Add's.
            if (r == AddRecovery::busy)
                held.result = PlatLockResult::held;
            return held;
        },
        wait);
    if (!t.taken())
        adm_fail(adm_lock_message(t));
    if (r == AddRecovery::taken_back)
        out.repaired("the Add cut short was taken back");
    else if (r == AddRecovery::left_alone)
        out.wrong(std::string("ZOLTADD.$$$: left as it is: ") + why + ". " + ADD_LEFT_ALONE_TEXT2);
    else if (r == AddRecovery::failed)
        out.wrong(why + "; ZOLTADD.$$$ was left for another try");
}

int cmd_check(AdmArgs& args)
{
    const bool repair = args.has("--repair");
    const bool strict = args.has("--strict");
    const bool json
        = args.has("--format") && adm_format_by_name(*args.value("--format"), "text|json") == AdmFormat::json;
    const AdmChange change = adm_change(args);
    if (!args.operands().empty())
        adm_usage("check: unexpected '" + adm_shown(args.operands()[0]) + "'");
    if (repair && !change.dry_run)
        adm_hold_on_closed_pipe();
    if (!adm_file_stands(USERS_BBS))
        adm_fail("USERS.BBS: no such file in this directory");
    Findings out(json);
    // CONFIG.BBS is read once: the repair's locks and the look at
    // LASTREAD.BBS below both go by the flag.
    const LastReadFlag flag = user_read_lastread_flag();
    check_unsettled(repair, change.dry_run, flag == LastReadFlag::set, change.wait, out);

    AdmReader reader;
    const off_t size = user_file.size();
    const std::uint64_t users = static_cast<std::uint64_t>(size) / USER_RECORD_SIZE;
    if (size % static_cast<off_t>(USER_RECORD_SIZE) != 0)
        out.wrong("USERS.BBS: ends in a partial record of "
            + bytes_text(size % static_cast<off_t>(USER_RECORD_SIZE)));
    switch (flag) {
    case LastReadFlag::set: {
        PlatFile lastread;
        if (!lastread.open(LASTREAD_BBS, PlatOpen::read)) {
            out.wrong("LASTREAD.BBS: cannot be opened, though CONFIG.BBS says the BBS keeps it");
            break;
        }
        const off_t lr = lastread.size();
        if (lr != static_cast<off_t>(users * LASTREAD_RECORD_SIZE))
            out.wrong("LASTREAD.BBS: out of step with USERS.BBS: " + bytes_text(lr) + " for "
                + adm_count(users, "user", "users") + " ("
                + bytes_text(static_cast<off_t>(users * LASTREAD_RECORD_SIZE)) + ")");
        break;
    }
    case LastReadFlag::too_short:
        out.wrong(std::string("CONFIG.BBS: ") + USER_CONFIG_SHORT_TEXT);
        break;
    case LastReadFlag::unreadable:
        out.wrong("CONFIG.BBS: cannot be read");
        break;
    case LastReadFlag::clear:
    case LastReadFlag::no_memory:
        break;
    }

    // Damaged fields and names given twice (a record marked for deletion
    // goes at the next pack and is no second user).
    FirstNames names(static_cast<std::size_t>(std::min<std::uint64_t>(users, USER_MAX_RECORDS)));
    std::string message; // a warning's text, made in the same room each time
    reader.each([&](std::uint64_t n, const UserRecord& rec) {
        for (int f = 0; f < REC_TEXT_FIELDS; ++f) {
            const auto& layout = rec_text_layout[static_cast<std::size_t>(f)];
            if (rec.text(f)[0] > layout.capacity)
                out.wrong_record(n,
                    std::string(FieldLabels[static_cast<std::size_t>(f)]) + ": a length byte of "
                        + std::to_string(rec.text(f)[0]) + " over its "
                        + adm_count(layout.capacity, "character", "characters"));
        }
        std::size_t length = 0;
        const char* stored = rec_stored_text(rec, FLD_DATE_LAST_ON, &length);
        char date[9] = {};
        std::memcpy(date, stored, length);
        if (date[0] != '\0' && !rec_date_valid(date)) {
            message.assign("DateLastOn '");
            cp437_append_utf8(message, std::string_view(stored, length));
            out.warn_record(n, message.append("' is not a date"));
        }
        if (rec.attr() & ATTR_DELETED)
            return;
        // The name as compared: to a NUL inside it, the blanks around it
        // aside, letters in capitals.
        stored = rec_stored_text(rec, FLD_NAME, &length);
        const char* nul = static_cast<const char*>(std::memchr(stored, '\0', length));
        std::size_t end = nul != nullptr ? static_cast<std::size_t>(nul - stored) : length;
        std::size_t start = 0;
        while (start < end && txt_is_space(stored[start]))
            ++start;
        while (end > start && txt_is_space(stored[end - 1]))
            --end;
        if (start == end)
            return;
        char name[36];
        for (std::size_t i = start; i < end; ++i)
            name[i - start] = txt_letter_upper(stored[i]);
        const std::uint64_t first = names.first(std::string_view(name, end - start), n);
        if (first == n)
            return;
        message.assign("the same name as record ").append(std::to_string(first)).append(": '");
        cp437_append_utf8(message, std::string_view(stored, length));
        out.warn_record(n, message.append("'"));
    });
    out.flush_warnings();
    out.report(strict);
    return out.damage() == 0 && (!strict || out.warnings() == 0) ? ADM_DONE : ADM_FAILED;
}

} // namespace

const AdmCommand adm_cmd_check{"check", "[--repair] [--strict] [--format text|json]",
    "look for damage; warnings alone exit 0 unless --strict",
    {{"--repair", nullptr, "finish or take back a pack or an Add cut short"},
        {"--strict", nullptr, "count warnings (names given twice, dates that are no dates) as damage"},
        {"--format", "FORMAT", "text (the default) or json: one object of the findings and the changes"},
        ADM_OPT_DRY_RUN, ADM_OPT_WAIT},
    false, cmd_check};
