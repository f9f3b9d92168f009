// pack: the crash-safe pack of the core's engine (core/packengine.h),
// as the pack's dialog drives it.
#include "adm/adm.h"
#include "adm/board.h"
#include "adm/cp437.h"
#include "adm/format.h"
#include "adm/reader.h"
#include "adm/shown.h"
#include "core/bbsfiles.h"
#include "core/journal.h"
#include "core/opencheck.h"

#include <cstdio>

namespace {

// The copy's view: each record left out is named; a script does not stop
// a pack half way.
class Report final : public PackWatch {
public:
    void deleting(std::uint64_t n, const UserRecord& rec) override
    {
        std::printf("Deleting: %llu %s\n", static_cast<unsigned long long>(n),
            cp437_to_utf8(adm_field_string(rec, FLD_NAME)).c_str());
    }
    bool stop() override { return false; }
    void again(const char* name, int) override { std::printf("%s%s\n", name, PACK_AGAIN_TEXT); }
};

std::string failure_text(const PackFailure& f)
{
    if (f.name == nullptr)
        return std::string(USERS_BBS) + ": the pack stopped";
    return std::string(f.name) + ": could not be " + (f.what != nullptr ? f.what : "written")
        + "; nothing was packed";
}

int cmd_pack(AdmArgs& args)
{
    const AdmChange change = adm_change(args);
    if (!args.operands().empty())
        adm_usage("pack: unexpected '" + adm_shown(args.operands()[0]) + "'");
    // Whether another program holds the files open, asked before this one
    // opens or locks them: the system counts its descriptors too. A board
    // that keeps them open would write the old files after the pack.
    const PackOpenCheck check = plat_file_exists(USERS_BBS)
        ? pack_open_check(adm_lastread_flag(true) == LastReadFlag::set)
        : PackOpenCheck{};
    const bool forced = check.kind == PackOpenCheck::open_elsewhere;
    if (forced && !args.has("--force"))
        adm_fail(pack_open_text(check) + " Nothing was packed (--force packs anyway).");
    if (check.kind == PackOpenCheck::unknown)
        std::fprintf(stderr, "zoltadm: %s Packing without that check.\n", pack_open_text(check).c_str());
    if (forced)
        std::fprintf(stderr, "zoltadm: %s Packing anyway: --force.\n", pack_open_text(check).c_str());
    // A dry run takes the same files, the same flag and the same locks'
    // refusal. The engine opens the files itself; the user file's own
    // descriptor is not wanted while the work files take its place.
    AdmBoard board(change, true);
    user_close();
    if (change.dry_run) {
        // Only a look at what the copy would leave out.
        std::uint64_t left_out = 0;
        AdmReader reader;
        reader.each([&](std::uint64_t n, const UserRecord& rec) {
            if (rec.attr() & ATTR_DELETED) {
                std::printf("Would delete: %llu %s\n", static_cast<unsigned long long>(n),
                    cp437_to_utf8(adm_field_string(rec, FLD_NAME)).c_str());
                ++left_out;
            }
        });
        std::printf("Would remove %s.\n", adm_count(left_out, "record", "records").c_str());
        return ADM_DONE;
    }
    PackOpenGuard guard(board.lock, check, forced);
    PackFiles p;
    p.lastread = board.lastread();
    JrnEntry journal(JrnKind::pack, "pack");
    p.journal = &journal;
    p.guard = &guard;
    PackFailure f;
    Report report;
    // The copy, its check that the old files are still what it read (packing
    // again when a board that takes no lock wrote them) and the commit.
    const PackRun run = pack_run(p, board.backups_wanted(), f, report);
    if (run != PackRun::committed)
        journal.not_done("stopped before its commit: nothing changed");
    if (run == PackRun::unopenable)
        adm_fail(
            std::string(f.name != nullptr ? f.name : USERS_BBS) + ": cannot be opened; nothing was packed");
    // Short of the commit the engine has closed the files and removed the
    // work files: the old files stand as they were.
    if (run == PackRun::opened)
        adm_fail(pack_opened_text(f.name));
    if (run == PackRun::changed)
        adm_fail(std::string(f.name != nullptr ? f.name : USERS_BBS) + PACK_CHANGED_TEXT);
    if (run != PackRun::committed)
        adm_fail(failure_text(f));
    // From here on the pack is done, now or at the next start, unless a
    // program that opened a file meanwhile takes it back.
    const char* name = nullptr;
    const PackPlace placed = pack_place_guarded(p.lastread, guard, name);
    if (placed == PackPlace::opened) {
        journal.not_done("another program held a file open: nothing changed");
        adm_fail(pack_opened_text(name));
    }
    adm_change_landed();
    if (placed == PackPlace::opened_late)
        std::fprintf(stderr, "zoltadm: %s\n", pack_opened_late_text(name).c_str());
    if (placed == PackPlace::not_replaced) {
        const PackRecovery r = pack_recover_held(board.backups_wanted());
        if (r.kind != PackRecovery::done) {
            const std::string& why = pack_last_error();
            // The renames done and the commit record left: the pack is
            // complete, but every later command stops at the record.
            if (why.rfind(std::string(PACK_COMMIT) + ": cannot be removed", 0) == 0)
                adm_fail(why + "; the pack is complete, but remove ZOLTPACK.$$$ before the next command");
            adm_fail((why.empty() ? std::string(name) + ": could not be replaced" : why)
                + "; ZOLTPACK.$$$ stands for the next start");
        }
    } else {
        journal.done();
    }
    if (!p.deleted)
        std::printf("No deleted records found.\n");
    if (p.zeroed > 0)
        std::printf("LASTREAD.BBS was short: %s.\n",
            p.zeroed == 1 ? "1 user got an empty last-read record"
                          : (adm_count(p.zeroed, "user", "users") + " got empty last-read records").c_str());
    if (p.users_partial > 0)
        std::printf("Dropped from USERS.BBS: a partial record of %s.\n",
            adm_count(p.users_partial, "byte", "bytes").c_str());
    if (p.lastread_surplus > 0)
        std::printf("Dropped from LASTREAD.BBS: %s past the last user.\n",
            adm_count(p.lastread_surplus, "record", "records").c_str());
    if (p.lastread_partial > 0)
        std::printf("Dropped from LASTREAD.BBS: a partial record of %s.\n",
            adm_count(p.lastread_partial, "byte", "bytes").c_str());
    if (p.dropped())
        std::printf("The old %s kept in USERS.BAK%s.\n", p.lastread ? "files are" : "file is",
            p.lastread ? " and LASTREAD.BAK" : "");
    std::printf("Pack complete: %s kept.%s\n",
        adm_count(p.users_bytes / USER_RECORD_SIZE, "record", "records").c_str(),
        forced ? " Forced: another program had the files open." : "");
    return ADM_DONE;
}

} // namespace

const AdmCommand adm_cmd_pack{"pack", "[--force]", "remove the records marked for deletion",
    {ADM_OPT_DRY_RUN, ADM_OPT_BACKUP, ADM_OPT_WAIT,
        {"--force", nullptr, "pack even while another program holds the files open"}},
    true, cmd_pack};
