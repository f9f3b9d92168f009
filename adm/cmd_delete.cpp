// delete and undelete: records marked and unmarked as the editor marks them.
#include "adm/adm.h"
#include "adm/board.h"
#include "adm/rewrite.h"
#include "core/journal.h"

#include <cstdio>

namespace {

int run(AdmArgs& args, JrnKind kind, const std::function<void()>& change_record, const char* done,
    const char* would)
{
    AdmSelection sel;
    AdmChange change;
    while (!args.done()) {
        const std::string word = args.next();
        if (!adm_change_option(args, word, change) && !adm_selection_option(args, word, sel))
            adm_usage(args.command() + ": unexpected '" + word + "'");
    }
    if (sel.kind == AdmSelection::none)
        adm_usage(args.command() + ": give a record number, --where EXPR or --all");
    AdmBoard board(change, false);
    board.backup_users();
    JrnEntry journal(kind, adm_change_words(args));
    const AdmRewriteResult r = adm_rewrite(sel, change_record, change.dry_run, stdout, &journal);
    journal.done();
    std::printf("%s %llu of %llu matching records.\n", change.dry_run ? would : done,
        static_cast<unsigned long long>(r.changed), static_cast<unsigned long long>(r.matched));
    adm_say_change(journal);
    return ADM_DONE;
}

} // namespace

int cmd_delete(AdmArgs& args)
{
    // Delete and the group delete: Deleted set, NoKill cleared, SecLevel and
    // Credit 0 (rec_mark_deleted), the record packed back as user_write
    // packs it.
    return run(
        args, JrnKind::adm_delete,
        [] {
            rec_unpack();
            rec_mark_deleted();
            rec_pack();
        },
        "Marked for deletion", "Would mark for deletion");
}

int cmd_undelete(AdmArgs& args)
{
    // The editor unmarks a record by its Deleted field alone: what the mark
    // cleared stays cleared.
    return run(
        args, JrnKind::undelete,
        [] {
            rec_unpack();
            rec_set_field(FLD_DELETED, "N");
            rec_pack();
        },
        "Unmarked", "Would unmark");
}
