// delete and undelete: records marked and unmarked as the editor marks them.
#include "adm/adm.h"
#include "adm/board.h"
#include "adm/rewrite.h"
#include "adm/shown.h"
#include "core/journal.h"

#include <cstdio>

namespace {

int run(AdmArgs& args, JrnKind kind, const std::function<void()>& change_record, const char* done,
    const char* would)
{
    AdmSelection sel;
    const AdmChange change = adm_change(args);
    const std::vector<std::string> rest = adm_selection(args, sel);
    if (!rest.empty())
        adm_usage(args.command() + ": unexpected '" + adm_shown(rest[0]) + "'");
    if (sel.kind == AdmSelection::none)
        adm_usage(args.command() + ": give a record number, --where EXPR or --all");
    AdmBoard board(change, false);
    JrnEntry journal(kind, adm_change_words(args));
    const AdmRewriteResult r
        = adm_rewrite_followed(board, sel, change_record, change.dry_run, stdout, &journal);
    journal.done();
    if (!change.dry_run && r.changed > 0)
        adm_change_landed();
    std::printf("%s %llu of %s.\n", change.dry_run ? would : done, static_cast<unsigned long long>(r.changed),
        adm_count(r.matched, "matching record", "matching records").c_str());
    return ADM_DONE;
}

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

} // namespace

const AdmCommand adm_cmd_delete{"delete", "(REC | --where EXPR | --all)", "mark records for deletion",
    {ADM_OPT_WHERE, ADM_OPT_ALL, ADM_OPT_DRY_RUN, ADM_OPT_BACKUP, ADM_OPT_WAIT}, true, cmd_delete};
const AdmCommand adm_cmd_undelete{"undelete", "(REC | --where EXPR | --all)", "unmark records for deletion",
    {ADM_OPT_WHERE, ADM_OPT_ALL, ADM_OPT_DRY_RUN, ADM_OPT_BACKUP, ADM_OPT_WAIT}, true, cmd_undelete};
