// undo: one change of the change journal taken back, field by field against
// what the files hold now (core/jrnundo.h); itself a change of the journal.
#include "adm/adm.h"
#include "adm/board.h"
#include "adm/cp437.h"
#include "adm/shown.h"
#include "core/journal.h"
#include "core/jrnundo.h"

#include <cstdio>
#include <string>

namespace {

// Parses a change id, plans its reversal from the journal and prints that plan user by user before
// anything is written. The command function runs in a fixed order: the board first, then the
// journal read, the plan, the report, and only then backup, journal entry and writes. An
// impossible plan, an empty one and a dry run each return before the backup. The report and the
// closing counts both come from the same plan, so a dry run shows what a real run would work from.
std::string quoted(const std::string& cp437) { return "\"" + cp437_to_utf8(cp437) + "\""; }

// dry_run changes only the wording for users marked deleted or put back; the field lines read the
// same either way.
void say(const JrnUndoPlan& plan, bool dry_run)
{
    for (const JrnUndoUser& u : plan.users) {
        std::string head = "record " + std::to_string(u.rec_then);
        if (u.rec_now != u.rec_then && u.what != JrnUndoUser::What::gone)
            head += " (now " + std::to_string(u.rec_now) + ")";
        head += " " + cp437_to_utf8(u.name) + ": ";
        switch (u.what) {
        case JrnUndoUser::What::restored:
        case JrnUndoUser::What::unchanged:
            // The empty field list decides here, not which of the two states led in.
            if (u.fields.empty()) {
                std::printf("%snothing to take back%s\n", head.c_str(),
                    u.why.empty() ? "" : (" (" + u.why + ")").c_str());
                break;
            }
            // Drops the trailing blank of head, so that "record 12 Jo: " ends its line at the
            // colon.
            std::printf("%s\n", head.substr(0, head.size() - 1).c_str());
            for (const JrnUndoField& f : u.fields) {
                // Say the change wrote 50 over 10: a field now at 70 is kept and shows all three
                // values, any other prints "50" -> "10".
                if (f.kept)
                    std::printf("  kept %s: %s, changed since (the change wrote %s over %s)\n",
                        f.label.c_str(), quoted(f.now).c_str(), quoted(f.after).c_str(),
                        quoted(f.before).c_str());
                else
                    std::printf("  %s: %s -> %s\n", f.label.c_str(), quoted(f.after).c_str(),
                        quoted(f.before).c_str());
            }
            break;
        case JrnUndoUser::What::marked_deleted:
            std::printf("%s%s for deletion (the change added it)\n", head.c_str(),
                dry_run ? "would be marked" : "marked");
            break;
        case JrnUndoUser::What::put_back:
            std::printf("%s%s at the end as record %u\n", head.c_str(),
                dry_run ? "would be put back" : "put back", static_cast<unsigned>(u.rec_now));
            break;
        case JrnUndoUser::What::already_back:
            std::printf("%salready put back as record %u\n", head.c_str(), static_cast<unsigned>(u.rec_now));
            break;
        case JrnUndoUser::What::gone:
            std::printf("%sleft alone: %s\n", head.c_str(), u.why.c_str());
            break;
        case JrnUndoUser::What::other_user:
            std::printf("%sleft alone: %s\n", head.c_str(), u.why.c_str());
            break;
        }
    }
}

int cmd_undo(AdmArgs& args)
{
    const AdmChange change = adm_change(args);
    const std::vector<std::string>& words = args.operands();
    if (words.size() > 1)
        adm_usage("undo: unexpected '" + adm_shown(words[1]) + "'");
    const std::string id_text = words.empty() ? std::string() : words[0];
    // Nine digits at most, so the largest id, 999999999, fits 32 bits and stoul can neither throw
    // nor be cut by the cast.
    if (id_text.empty() || id_text.size() > 9 || id_text.find_first_not_of("0123456789") != std::string::npos)
        adm_usage("undo: give the id of a change (zoltadm history lists them)");
    const auto id = static_cast<std::uint32_t>(std::stoul(id_text));

    // The whole-file locks, which cover what any change held; the journal
    // is read under them, so that no change ends meanwhile.
    AdmBoard board(change, false);
    JrnLog log;
    if (!jrn_read(log))
        adm_fail(std::string(JRN_FILE) + ": cannot be read; nothing was changed");
    const JrnUndoPlan plan = jrn_plan_undo(log, id);
    if (!plan.possible) {
        // Flushes standard output first, so that the error comes after any text already buffered
        // there.
        std::fflush(stdout);
        std::fprintf(stderr, "zoltadm: %s\n", plan.why.c_str());
        return ADM_FAILED;
    }
    // Reached only with a possible plan; the dereference relies on the log holding id.
    const JrnChange& c = *log.find(id);
    std::printf("%s change %u: %s\n", change.dry_run ? "Would take back" : "Taking back",
        static_cast<unsigned>(id), cp437_to_utf8(c.command).c_str());
    say(plan, change.dry_run);
    const std::size_t kept = plan.kept_fields();
    // Returns before the journal entry is made, so an undo with nothing to write adds no change.
    if (plan.writes.empty() && plan.appends.empty()) {
        std::printf("Nothing to take back%s.\n", kept > 0 ? ": every field it wrote was changed since" : "");
        return ADM_DONE;
    }
    if (change.dry_run) {
        std::printf("Would change %zu records and put back %zu users; %zu fields kept.\n", plan.writes.size(),
            plan.appends.size(), kept);
        return ADM_DONE;
    }
    board.backup_users();
    JrnEntry journal(JrnKind::undo, "undo " + std::to_string(id));
    std::string why;
    // The landing call and the closing counts follow only when this succeeds.
    if (!jrn_apply_undo(plan, journal, board.lastread(), why))
        adm_fail(why);
    adm_change_landed();
    std::printf("Changed %zu records and put back %zu users; %zu fields kept.\n", plan.writes.size(),
        plan.appends.size(), kept);
    // The undo is a change of its own.
    std::printf("%s\n", jrn_way_back(journal.id()).c_str());
    return ADM_DONE;
}

} // namespace

const AdmCommand adm_cmd_undo{"undo", "ID", "take change ID back, field by field",
    {ADM_OPT_DRY_RUN, ADM_OPT_BACKUP, ADM_OPT_WAIT}, true, cmd_undo};
