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
#include "core/journal.h"
#include "core/jrnundo.h"
#include "lib/input/txt.h"

#include <algorithm>
#include <array>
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
    // A name given twice: the warning warn_record would make of "the same
    // name as record FIRST: 'NAME'", written straight into the warnings
    // not yet written (a file of many such names spends its time here).
    void warn_same_name(std::uint64_t n, std::uint64_t first, std::string_view name)
    {
        if (json_) {
            std::string text = "the same name as record " + std::to_string(first) + ": '";
            cp437_append_utf8(text, name);
            warn_record(n, text.append("'"));
            return;
        }
        ++warnings_;
        // The prefix, two numbers of up to 20 digits, 31 bytes of text and
        // the name's UTF-8 (cp437_put_utf8 asks room for 8 bytes a byte).
        char* out = warning_room(kWarningPrefix.size() + 2 * 20 + 31 + 8 * name.size());
        out = put(out, kWarningPrefix);
        out = std::to_chars(out, out + 20, n).ptr;
        out = put(out, ": the same name as record ");
        out = std::to_chars(out, out + 20, first).ptr;
        out = put(out, ": '");
        out = cp437_put_utf8(out, name, false);
        out = put(out, "'\n");
        warning_written(out);
    }
    void flush_warnings()
    {
        adm_write(stderr, std::string_view(warned_.data(), warned_used_));
        warned_used_ = 0;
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
    static constexpr std::string_view kWarningPrefix = "warning: record ";
    static constexpr std::size_t kWarningBlock = 1 << 16;

    static char* put(char* out, std::string_view text)
    {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    // Room for n more bytes of warnings; warning_written says where they end.
    char* warning_room(std::size_t n)
    {
        if (warned_.size() < warned_used_ + n)
            warned_.resize(std::max(warned_used_ + n, kWarningBlock + 512));
        return warned_.data() + warned_used_;
    }
    void warning_written(const char* end)
    {
        warned_used_ = static_cast<std::size_t>(end - warned_.data());
        if (warned_used_ >= kWarningBlock)
            flush_warnings();
    }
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
                char* out = warning_room(kWarningPrefix.size() + 24 + 2 + text.size() + 1);
                out = put(out, kWarningPrefix);
                out = std::to_chars(out, out + 24, record).ptr;
                out = put(out, ": ");
                out = put(out, text);
                *out++ = '\n';
                warning_written(out);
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
    std::vector<char> warned_; // warnings not yet written: the first warned_used_ bytes
    std::size_t warned_used_ = 0;
    int damage_ = 0;
    int warnings_ = 0;
    std::vector<std::string> findings_;
    std::vector<std::string> changes_;
};

// The record that gave each name first. The names are those of a whole
// file, as compared (trimmed, letters in capitals), kept once each and
// found through a table of their hashes: a map of strings made and
// compared a string each record was most of the check's time. A name comes
// as five words of eight bytes, zeros after its end, and is kept in the
// words it needs, so that it is hashed and compared a word at a time. The
// table's slots are four bytes (a tag of the hash and which name), and it
// grows with the names, at most half full: a file has far fewer names than
// records, and a table that fits the processor's cache is probed at its
// speed.
class FirstNames {
public:
    static constexpr std::size_t kWords = 5;
    using Key = std::array<std::uint64_t, kWords>; // the name, zeros after it

    explicit FirstNames(std::size_t most)
        : most_(std::min<std::size_t>(most, kMostNames))
    {
        slots_.assign(1024, 0);
        // Room for every name the file may hold, of which only the pages the
        // names fill are ever touched: the lists never move as they grow.
        words_.reserve(most_ * kWords);
        starts_.reserve(most_);
        records_.reserve(most_);
    }
    // The first record given the name of length characters (this one, n,
    // when none was before).
    std::uint64_t first(const Key& key, std::size_t length, std::uint64_t n)
    {
        const std::size_t words = (length + 7) / 8;
        const std::uint64_t h = hash(key.data(), words);
        const std::uint32_t tag = static_cast<std::uint32_t>(h >> 48) << 16;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = h & mask;; at = (at + 1) & mask) {
            const std::uint32_t slot = slots_[at];
            if (slot == 0) {
                if (records_.size() == most_)
                    return n; // more names than the file has records: the rest are not looked at
                slots_[at] = tag | static_cast<std::uint32_t>(records_.size() + 1);
                starts_.push_back(static_cast<std::uint32_t>(words_.size()));
                words_.insert(words_.end(), key.begin(), key.begin() + static_cast<std::ptrdiff_t>(words));
                records_.push_back(static_cast<std::uint32_t>(n));
                if (2 * records_.size() > slots_.size())
                    grow();
                return n;
            }
            if ((slot & 0xFFFF0000u) != tag)
                continue;
            const std::size_t i = (slot & 0xFFFFu) - 1;
            if (kept_words(i) == words && same_words(key.data(), words_.data() + starts_[i], words))
                return records_[i];
        }
    }

private:
    // Names are numbered from 1 in a slot's 16 bits.
    static constexpr std::size_t kMostNames = 0xFFFF;

    static std::uint64_t hash(const std::uint64_t* words, std::size_t n)
    {
        std::uint64_t h = n;
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ words[i]) * 0x9E3779B97F4A7C15ull;
        // The low bits pick the slot: every bit of the name must reach them.
        h ^= h >> 32;
        h *= 0xD6E8FEB86659FD93ull;
        return h ^ (h >> 32);
    }
    static bool same_words(const std::uint64_t* a, const std::uint64_t* b, std::size_t n)
    {
        std::uint64_t differ = 0;
        for (std::size_t i = 0; i < n; ++i)
            differ |= a[i] ^ b[i];
        return differ == 0;
    }
    std::size_t kept_words(std::size_t i) const
    {
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : words_.size();
        return end - starts_[i];
    }
    void grow()
    {
        slots_.assign(2 * slots_.size(), 0);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            const std::uint64_t h = hash(words_.data() + starts_[i], kept_words(i));
            std::size_t at = h & mask;
            while (slots_[at] != 0)
                at = (at + 1) & mask;
            slots_[at] = static_cast<std::uint32_t>(h >> 48) << 16 | static_cast<std::uint32_t>(i + 1);
        }
    }

    std::size_t most_;
    std::vector<std::uint32_t> slots_; // 0 free, else the tag and the name's number from 1
    std::vector<std::uint64_t> words_; // every name kept, one after the other
    std::vector<std::uint32_t> starts_; // where each name's words start
    std::vector<std::uint32_t> records_; // the record that gave each name first (below 65,535)
};

// A name folded as the comparisons fold it (txt_letter_upper), into a
// FirstNames key. Every name of the file is folded: eight characters of
// plain ASCII at a time where the letters a to z are all the fold changes
// below 128 (it is made sure of when the table is made), the other bytes
// through a table of all 256 made from txt_letter_upper.
class NameFolder {
public:
    NameFolder()
    {
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            upper_[static_cast<std::size_t>(b)] = txt_letter_upper(c);
            if (b < 128 && upper_[static_cast<std::size_t>(b)] != (b >= 'a' && b <= 'z' ? c - 32 : c))
                words_ = false;
        }
    }
    void fold(const char* text, std::size_t n, FirstNames::Key& key) const
    {
        char* out = reinterpret_cast<char*>(key.data());
        std::size_t i = 0;
        constexpr std::uint64_t kHigh = 0x8080808080808080ull;
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        for (; words_ && i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, text + i, 8);
            if ((w & kHigh) != 0)
                break;
            // Each byte's top bit: at 'a' or above, and above 'z'.
            const std::uint64_t from_a = w + (0x80 - 'a') * kOnes;
            const std::uint64_t past_z = w + (0x80 - 'z' - 1) * kOnes;
            w ^= (from_a & ~past_z & kHigh) >> 2;
            std::memcpy(out + i, &w, 8);
        }
        for (; i < n; ++i)
            out[i] = upper_[static_cast<unsigned char>(text[i])];
    }

private:
    std::array<char, 256> upper_{};
    bool words_ = true;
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

// The change journal: damage (undo refuses to take anything back from a
// damaged journal, and the start settles nothing in it), and changes a crash
// left without their end, which --repair settles as the start does.
void check_journal(bool repair, bool lastread, double wait, Findings& out)
{
    if (!plat_file_exists(JRN_FILE))
        return;
    JrnLog log;
    if (!jrn_read(log, true)) {
        out.wrong(std::string(JRN_FILE) + ": cannot be read");
        return;
    }
    if (!log.damaged && !jrn_read(log)) {
        out.wrong(std::string(JRN_FILE) + ": cannot be read");
        return;
    }
    if (log.damaged) {
        out.wrong(std::string(JRN_FILE) + ": damaged at byte " + std::to_string(log.damage_at)
            + "; no change is taken back from it and the files are not touched because of it (move it aside "
              "to begin a new journal)");
        return;
    }
    std::vector<std::uint32_t> open;
    for (const JrnChange& c : log.changes)
        if (c.status == JrnStatus::open)
            open.push_back(c.id);
    if (open.empty())
        return;
    if (!repair) {
        for (const std::uint32_t id : open)
            out.wrong(std::string(JRN_FILE) + ": change " + std::to_string(id)
                + " has no end (cut short, or its program is at work)");
        return;
    }
    FileLock lock;
    adm_lock_whole_files(lock, lastread, wait);
    if (!user_open())
        adm_fail("USERS.BBS: cannot be opened for writing");
    const int settled = jrn_settle(lastread);
    user_close();
    if (settled > 0)
        out.repaired(std::to_string(settled)
            + " changes cut short settled: taken back out of the files, or "
              "found in them");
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
    check_journal(repair && !change.dry_run, flag == LastReadFlag::set, change.wait, out);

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
    const NameFolder folder;
    std::string message; // a warning's text, made in the same room each time
    reader.each([&](std::uint64_t n, const UserRecord& rec) {
        // A length byte over its capacity is rare: all seven are looked at
        // at once first.
        bool over = false;
        for (const TextFieldLayout& layout : rec_text_layout)
            over |= rec.bytes[layout.offset] > layout.capacity;
        for (int f = 0; over && f < REC_TEXT_FIELDS; ++f) {
            const auto& layout = rec_text_layout[static_cast<std::size_t>(f)];
            if (rec.text(f)[0] > layout.capacity)
                out.wrong_record(n,
                    std::string(FieldLabels[static_cast<std::size_t>(f)]) + ": a length byte of "
                        + std::to_string(rec.text(f)[0]) + " over its "
                        + adm_count(layout.capacity, "character", "characters"));
        }
        std::size_t length = 0;
        const char* stored = rec_stored_text(rec, FLD_DATE_LAST_ON, &length);
        // The whole field is copied (a size known here), and the date ends
        // at its length.
        char date[9];
        std::memcpy(date, stored, 8);
        date[length] = '\0';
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
        FirstNames::Key key{};
        folder.fold(stored + start, end - start, key);
        const std::uint64_t first = names.first(key, end - start, n);
        if (first != n)
            out.warn_same_name(n, first, std::string_view(stored, length));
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
