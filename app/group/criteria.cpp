#include "app/group/criteria.h"

#include "app/critdialog.h"
#include "app/dialog.h"
#include "app/exits.h"
#include "app/mainscreen.h"
#include "app/settings/config.h"
#include "core/record.h"
#include "lib/input/form.h"
#include "lib/input/helpcat.h"
#include "lib/input/picklist.h"
#include "lib/input/txt.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"

#include <array>
#include <cstring>

namespace {

// Help categories of the dialog's questions.
constexpr std::uint16_t HELP_MATCH_GROUP = 26;
constexpr std::uint16_t HELP_FIELD = 27;
constexpr std::uint16_t HELP_OPERATOR = 28;
constexpr std::uint16_t HELP_VALUE = 40;
constexpr std::uint16_t HELP_JOIN = 47;

// Where a pick list stands (screen corners).
struct PickPlace {
    int top, left, bottom, right;
};
constexpr PickPlace PICK_MATCH_GROUP{9, 25, 12, 54};
constexpr PickPlace PICK_FIELD{8, 17, 16, 62};
// The operator lists share their top-left corner and are exactly as tall as
// their entries need: 8, 6 or 2 of them.
constexpr int PICK_OP_TOP = 7;
constexpr int PICK_OP_LEFT = 37;
constexpr int PICK_OP_RIGHT = 42;

// The field labels as a pick list wants them, ended by nullptr.
constexpr auto field_items = [] {
    std::array<const char*, REC_FIELDS + 1> items{};
    for (int i = 0; i < REC_FIELDS; ++i)
        items[static_cast<std::size_t>(i)] = FieldLabels[static_cast<std::size_t>(i)];
    items[REC_FIELDS] = nullptr;
    return items;
}();

// The one scratch condition that crit_ask_condition fills; crit_append
// copies it into the list.
Criterion scratch;

// The value's mask: as many '*' as the field is wide.
char value_mask[CRIT_VALUE_SIZE];

bool valid_field(int field) { return field >= 0 && field < REC_FIELDS; }

const char* field_label(int field) { return valid_field(field) ? FieldLabels[field] : "?"; }

const char* op_symbol(int op) { return op >= 0 && op < CRIT_OPERATORS ? crit_op_symbols[op] : "?"; }

const char* join_name(int join)
{
    return join >= 0 && join < static_cast<int>(crit_join_names.size()) ? crit_join_names[join] : "";
}

int pick(const PickPlace& at, const char* const* items, std::uint16_t help)
{
    help_push_category(help);
    const int chosen = pick_list(at.top, at.left, at.bottom, at.right, BOX_SINGLE, cfg_attr(CLR_PICK_LIST),
        cfg_attr(CLR_PICK_LIST), cfg_attr(CLR_MENU_BAR), items, 0, app_add_shadow);
    help_pop();
    return chosen;
}

// The check of a number field's value: a number past 16 bits is refused in
// the value field, with the range on the description line, so that no
// condition or update compares with or stores it cut to 16 bits.
int valid_number_value(char* text) { return app_check_number(text, REC_NUMBER_MAX, REC_NUMBER_NOTICE); }

} // namespace

// ---------------------------------------------------------------------------
// The prompts

int crit_pick_match_group()
{
    return pick(PICK_MATCH_GROUP, crit_match_group_names.data(), HELP_MATCH_GROUP);
}

int crit_pick_field() { return pick(PICK_FIELD, field_items.data(), HELP_FIELD); }

int crit_pick_operator(int field)
{
    // The operators offered are always a tail of the full list, so the list
    // shown is the full one from the first operator on, and its place plus
    // that operator's number is the operator chosen.
    const int first = crit_first_operator(field);
    const int count = CRIT_OPERATORS - first;
    const PickPlace at{PICK_OP_TOP, PICK_OP_LEFT, PICK_OP_TOP + count + 1, PICK_OP_RIGHT};
    const int chosen = pick(at, crit_op_symbols.data() + first, HELP_OPERATOR);
    return chosen < 0 ? -1 : first + chosen;
}

int crit_ask_match_group()
{
    win_printf("\n\eA%cSelect match group:  ", cfg_attr(CLR_TEXT2));
    const int group = crit_pick_match_group();
    if (group < 0)
        return -1;
    win_printf("\eA%c%s\n", cfg_attr(CLR_TEXT1), crit_match_group_names[group]);
    return group;
}

Criterion* crit_ask_condition()
{
    crit_clear_dialog();

    win_printf("\n\eA%cSelect field to compare:  ", cfg_attr(CLR_TEXT2));
    const int field = crit_pick_field();
    if (field < 0)
        return nullptr;

    win_printf("\eA%c%s\n\eA%cSelect comparison operator:  ", cfg_attr(CLR_TEXT1), FieldLabels[field],
        cfg_attr(CLR_TEXT2));
    const int op = crit_pick_operator(field);
    if (op < 0)
        return nullptr;

    win_printf("\eA%c%s\n\eA%cEnter value to compare field with:  ", cfg_attr(CLR_TEXT1), crit_op_symbols[op],
        cfg_attr(CLR_TEXT2));

    scratch = Criterion{};
    if (!crit_read_value(field, scratch.value, HELP_VALUE))
        return nullptr;

    scratch.next = nullptr;
    scratch.field = static_cast<std::int16_t>(field);
    scratch.op = static_cast<std::int16_t>(op);
    scratch.join = JOIN_END;
    scratch.number = FieldTable[field].type == FT_NUMBER ? rec_parse_number(scratch.value) : CRIT_NO_NUMBER;
    return &scratch;
}

bool crit_read_value(int field, char* value, std::uint16_t help)
{
    // The value is edited in a field as wide as the record field, right where
    // the prompt ends.
    int width = FieldTable[field].width;
    if (width > static_cast<int>(CRIT_VALUE_SIZE) - 1)
        width = static_cast<int>(CRIT_VALUE_SIZE) - 1;
    std::memset(value_mask, '*', static_cast<std::size_t>(width));
    value_mask[width] = '\0';

    int row = 0;
    int col = 0;
    win_where(row, col);
    if (form_begin(cfg_attr(CLR_INPUT_FIELD), cfg_attr(CLR_INPUT_FIELD)) == WIN_NO_MEMORY)
        app_memory_error();
    const FormCheck check = FieldTable[field].type == FT_NUMBER ? valid_number_value : nullptr;
    if (form_field(row, col, value, value_mask, FORM_MIXED, FORM_MODE_CLEAR, check, 0) == WIN_NO_MEMORY)
        app_memory_error();
    // The dialog window ends above the description line, which says why a
    // value is refused.
    form_set_notice(MS_DESC_ROW, cfg_attr(CLR_MENU_INFO));
    // The value field carries no category of its own; F1 falls back to this.
    help_push(help);
    scr_show_cursor();
    const int result = form_read();
    scr_hide_cursor();
    help_drop();
    if (result != 0)
        return false;
    txt_trim_left(value);
    txt_trim_right(value);
    return true;
}

char crit_ask_join()
{
    help_push_category(HELP_JOIN);
    const char key = crit_ask_key(CRIT_JOIN_PROMPT, "DAOQ", 'D');
    help_pop();
    return key;
}

void crit_show_criteria(CriteriaList list)
{
    crit_clear_dialog();
    win_printf("\eA%c\nSelection criteria so far:\n\n\eA%cSelect records where ", cfg_attr(CLR_TEXT2),
        cfg_attr(CLR_TEXT1));
    for (const Criterion* c = list; c != nullptr; c = c->next) {
        crit_show_condition(c);
        win_printf(" %s ", join_name(c->join));
    }
}

void crit_show_condition(const Criterion* c)
{
    win_printf("%s %s ", field_label(c->field), op_symbol(c->op));
    if (valid_field(c->field) && FieldTable[c->field].type == FT_NUMBER)
        win_printf("%u", static_cast<unsigned>(c->number));
    else
        crit_show_quoted(c->value);
}

void crit_show_quoted(const char* value)
{
    win_puts("\"");
    win_puts_literal(value);
    win_puts("\"");
}

// ---------------------------------------------------------------------------
// Lists

// ---------------------------------------------------------------------------
// The criteria dialog and the Filter command

namespace {

// A condition the operator finished goes into the list; without the memory
// for it the program ends.
void keep(CriteriaList* list, const Criterion* c)
{
    if (crit_append(list, c) == nullptr)
        app_memory_error();
}

} // namespace

int crit_run_dialog(CriteriaList* list)
{
    for (;;) {
        Criterion* c = crit_ask_condition();
        if (c == nullptr)
            return CRIT_DIALOG_ABORTED;
        crit_show_criteria(*list);
        crit_show_condition(c);
        switch (crit_ask_join()) {
        case 'A':
            c->join = JOIN_AND;
            keep(list, c);
            break;
        case 'O':
            c->join = JOIN_OR;
            keep(list, c);
            break;
        case 'D':
            c->join = JOIN_END;
            keep(list, c);
            return CRIT_DIALOG_DONE;
        default: // 'Q' or Esc: the condition on screen is not kept
            return CRIT_DIALOG_ABORTED;
        }
    }
}

void crit_define_filter()
{
    crit_open_dialog();
    const int group = crit_ask_match_group();
    if (group == CRIT_ALL_RECORDS) {
        crit_free_list(&crit_filter);
    } else if (group == CRIT_MATCHING) {
        // The old filter goes at once, and an aborted dialog drops the
        // conditions it had accepted too, so no half-built filter is left.
        crit_free_list(&crit_filter);
        if (crit_run_dialog(&crit_filter) != CRIT_DIALOG_DONE)
            crit_free_list(&crit_filter);
    }
    win_close();
}

void crit_reset() { crit_free_list(&crit_filter); }
