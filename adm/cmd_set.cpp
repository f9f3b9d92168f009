// set: a group update by the rules of the update dialog, each value checked
// as the editor checks it.
#include "adm/adm.h"
#include "adm/board.h"
#include "adm/expr.h"
#include "adm/rewrite.h"
#include "adm/shown.h"
#include "core/assign.h"
#include "core/fieldcheck.h"
#include "core/journal.h"
#include "core/nodelist.h"

#include <cstdio>

namespace {

// Every assignment is parsed and checked into a list before the board is taken, so a bad value in
// the last word stops the command with no record touched.
int cmd_set(AdmArgs& args)
{
    AdmSelection sel;
    const AdmChange change = adm_change(args);
    // Owns the items for the whole command, early exits included; the rewrite below only borrows
    // them.
    GrpOwnedList<UpdateItem, grp_free_updates> updates;
    for (const std::string& word : adm_selection(args, sel)) {
        const AdmAssignment a = adm_assignment(word);
        UpdateItem item{};
        item.field = static_cast<std::int16_t>(a.field);
        std::string why;
        // Stored as the update dialog stores what is typed into its value
        // form, then held to what the editor would take in the field.
        if (!expr_dialog_value(a.field, a.value, item.value, why))
            adm_usage("'" + adm_shown(word) + "': " + why);
        if (const char* problem = rec_value_problem(a.field, item.value))
            adm_usage("'" + adm_shown(word) + "': " + FieldLabels[static_cast<std::size_t>(a.field)] + ": "
                + problem);
        // Parsed once here instead of for each record; a field of another type carries the marker
        // for no number.
        item.number = FieldTable[static_cast<std::size_t>(a.field)].type == FT_NUMBER
            ? rec_parse_number(item.value)
            : CRIT_NO_NUMBER;
        if (grp_append_update(&updates.first, &item) == nullptr)
            adm_fail("no memory for the update");
    }
    // Can be asked only now: adm_selection fills sel as well as returning the assignment words.
    if (sel.kind == AdmSelection::none)
        adm_usage("set: give a record number, --where EXPR or --all");
    if (updates.first == nullptr)
        adm_usage("set: give at least one FIELD=VALUE");

    AdmBoard board(change, false);
    // A plain pointer to the first item, copied into the callback. It stays good only while
    // updates lives, so the callback must not be kept past this function.
    const UpdateList list = updates.first;
    JrnEntry journal(JrnKind::set, adm_change_words(args));
    // The callback is handed no record: grp_apply_updates works on the shared current one, so it
    // has to run inside the rewrite, at its turn for each record.
    const AdmRewriteResult r = adm_rewrite_followed(
        board, sel, [list] { grp_apply_updates(list); }, change.dry_run, stdout, &journal);
    journal.done();
    // A dry run, or a run that changed no record, has nothing to announce.
    if (!change.dry_run && r.changed > 0)
        adm_change_landed();
    std::printf("%s %llu of %s.\n", change.dry_run ? "Would update" : "Updated",
        static_cast<unsigned long long>(r.changed),
        adm_count(r.matched, "matching record", "matching records").c_str());
    return ADM_DONE;
}

} // namespace

const AdmCommand adm_cmd_set{"set", "(REC | --where EXPR | --all) FIELD=VALUE...",
    "a group update, each value checked as the editor does",
    {ADM_OPT_WHERE, ADM_OPT_ALL, ADM_OPT_DRY_RUN, ADM_OPT_BACKUP, ADM_OPT_WAIT}, true, cmd_set};
