// check: what is wrong with the BBS's files, and with --repair what can be
// put right (a pack or an Add cut short, finished or taken back as the
// editor's start does).
#include "adm/adm.h"
#include "adm/board.h"
#include "adm/cp437.h"
#include "adm/format.h"
#include "adm/lockwait.h"
#include "adm/reader.h"
#include "adm/shown.h"
#include "core/addjournal.h"
#include "core/cfgfile.h"
#include "core/fieldcheck.h"
#include "lib/input/txt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

class Findings {
public:
    void wrong(const std::string& text)
    {
        std::printf("%s\n", text.c_str());
        ++wrong_;
    }
    void repaired(const std::string& text)
    {
        adm_change_landed();
        std::printf("repaired: %s\n", text.c_str());
    }
    int count() const { return wrong_; }

private:
    int wrong_ = 0;
};

std::string bytes_text(off_t n) { return adm_count(static_cast<std::uint64_t>(n), "byte", "bytes"); }

void check_unsettled(bool repair, bool lastread, double wait, Findings& out)
{
    const bool commit = plat_file_exists(PACK_COMMIT);
    const bool pack = commit || plat_file_exists(PACK_USERS_WORK) || plat_file_exists(PACK_LASTREAD_WORK);
    const bool add = plat_file_exists(ADD_JOURNAL);
    if (!pack && !add)
        return;
    if (!repair) {
        if (pack)
            out.wrong(commit ? "ZOLTPACK.$$$: a pack was cut short after its commit"
                             : "USERS.$$$: the work files of a pack cut short");
        if (add)
            out.wrong("ZOLTADD.$$$: an Add was cut short");
        return;
    }
    // The start's recoveries: the pack's under the whole-file locks, taken
    // here and let go before the Add's, which takes them itself.
    if (pack) {
        FileLock lock;
        adm_lock_whole_files(lock, lastread, wait);
        // A pack done again over changed old files makes the backups the
        // editor's start would.
        const PackRecovery r = pack_recover_held(cfg_file_backups());
        if (r.kind == PackRecovery::done)
            out.repaired("the pack cut short was finished or its work files removed");
        else if (r.kind == PackRecovery::repacked)
            out.repaired("the old files had changed since the pack cut short: packed again");
        else
            out.wrong(
                std::string("ZOLTPACK.$$$: left as it is: ") + (r.what != nullptr ? r.what : "not trusted"));
    }
    if (add) {
        AddRecovery r = AddRecovery::none;
        const LockTry t = adm_wait_for_lock(
            [&r] {
                LockTry held;
                held.name = USERS_BBS;
                r = add_journal_recover();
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
            out.wrong(std::string("ZOLTADD.$$$: ") + ADD_LEFT_ALONE_TEXT + " " + ADD_LEFT_ALONE_TEXT2);
    }
}

int cmd_check(AdmArgs& args)
{
    const bool repair = args.has("--repair");
    const AdmChange change = adm_change(args);
    if (!args.operands().empty())
        adm_usage("check: unexpected '" + adm_shown(args.operands()[0]) + "'");
    if (repair && !change.dry_run)
        adm_hold_on_closed_pipe();
    if (!plat_file_exists("USERS.BBS"))
        adm_fail("USERS.BBS: no such file in this directory");
    Findings out;
    // CONFIG.BBS is read once: the repair's locks and the look at
    // LASTREAD.BBS below both go by the flag.
    const LastReadFlag flag = user_read_lastread_flag();
    check_unsettled(repair && !change.dry_run, flag == LastReadFlag::set, change.wait, out);

    AdmReader reader;
    const off_t size = user_file.size();
    const std::uint64_t users = static_cast<std::uint64_t>(size) / USER_RECORD_SIZE;
    if (size % static_cast<off_t>(USER_RECORD_SIZE) != 0)
        out.wrong("USERS.BBS: ends in a partial record of "
            + bytes_text(size % static_cast<off_t>(USER_RECORD_SIZE)));
    switch (flag) {
    case LastReadFlag::set: {
        PlatFile lastread;
        if (!lastread.open("LASTREAD.BBS", PlatOpen::read)) {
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
    std::map<std::string, std::uint64_t> names;
    reader.each([&](std::uint64_t n, const UserRecord& rec) {
        const std::string where = "record " + std::to_string(n);
        for (int f = 0; f < REC_TEXT_FIELDS; ++f) {
            const auto& layout = rec_text_layout[static_cast<std::size_t>(f)];
            if (rec.text(f)[0] > layout.capacity)
                out.wrong(where + ": " + FieldLabels[static_cast<std::size_t>(f)] + ": a length byte of "
                    + std::to_string(rec.text(f)[0]) + " over its "
                    + adm_count(layout.capacity, "character", "characters"));
        }
        const std::string date = adm_field_string(rec, FLD_DATE_LAST_ON);
        if (!date.empty() && !rec_date_valid(date.c_str()))
            out.wrong(where + ": DateLastOn '" + cp437_to_utf8(date) + "' is not a date");
        if (rec.attr() & ATTR_DELETED)
            return;
        char name[36] = {};
        const std::string stored = adm_field_string(rec, FLD_NAME);
        std::memcpy(name, stored.data(), std::min(stored.size(), sizeof name - 1));
        txt_trim_left(name);
        txt_trim_right(name);
        if (name[0] == '\0')
            return;
        for (char* p = name; *p != '\0'; ++p)
            *p = txt_letter_upper(*p);
        const auto [at, fresh] = names.emplace(name, n);
        if (!fresh)
            out.wrong(where + ": the same name as record " + std::to_string(at->second) + ": '"
                + cp437_to_utf8(adm_field_string(rec, FLD_NAME)) + "'");
    });
    if (out.count() == 0)
        std::printf("No problems found.\n");
    return out.count() == 0 ? ADM_DONE : ADM_FAILED;
}

} // namespace

const AdmCommand adm_cmd_check{"check", "[--repair]", "look for damage; 1 when anything is wrong",
    {{"--repair", nullptr, "finish or take back a pack or an Add cut short"}, ADM_OPT_DRY_RUN, ADM_OPT_WAIT},
    false, cmd_check};
