// set: a group update by the rules of the update dialog, each value checked
// as the editor checks it.
#include "adm/adm.h"
#include "adm/board.h"
#include "adm/expr.h"
#include "adm/rewrite.h"
#include "core/assign.h"
#include "core/fieldcheck.h"
#include "core/journal.h"
#include "core/nodelist.h"

#include <cstdio>

int cmd_set(AdmArgs& args)
{
    AdmSelection sel;
    AdmChange change;
    GrpOwnedList<UpdateItem, grp_free_updates> updates;
    while (!args.done()) {
        const std::string word = args.next();
        if (adm_change_option(args, word, change) || adm_selection_option(args, word, sel))
            continue;
        if (!word.empty() && word[0] == '-')
            adm_usage("set: unknown option '" + word + "'");
        const AdmAssignment a = adm_assignment(word);
        UpdateItem item{};
        item.field = static_cast<std::int16_t>(a.field);
        std::string why;
        // Stored as the update dialog stores what is typed into its value
        // form, then held to what the editor would take in the field.
        if (!expr_dialog_value(a.field, a.value, item.value, why))
            adm_usage("'" + word + "': " + why);
        if (const char* problem = rec_value_problem(a.field, item.value))
            adm_usage("'" + word + "': " + FieldLabels[static_cast<std::size_t>(a.field)] + ": " + problem);
        item.number = FieldTable[static_cast<std::size_t>(a.field)].type == FT_NUMBER
            ? rec_parse_number(item.value)
            : CRIT_NO_NUMBER;
        if (grp_append_update(&updates.first, &item) == nullptr)
            adm_fail("no memory for the update");
    }
    if (sel.kind == AdmSelection::none)
        adm_usage("set: give a record number, --where EXPR or --all");
    if (updates.first == nullptr)
        adm_usage("set: give at least one FIELD=VALUE");

    AdmBoard board(change, false);
    board.backup_users();
    const UpdateList list = updates.first;
    JrnEntry journal(JrnKind::set, adm_change_words(args));
    const AdmRewriteResult r = adm_rewrite(
        sel, [list] { grp_apply_updates(list); }, change.dry_run, stdout, &journal);
    journal.done();
    std::printf("%s %llu of %llu matching records.\n", change.dry_run ? "Would update" : "Updated",
        static_cast<unsigned long long>(r.changed), static_cast<unsigned long long>(r.matched));
    adm_say_change(journal);
    return ADM_DONE;
}
