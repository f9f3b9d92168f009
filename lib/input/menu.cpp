#include "lib/input/menu.h"

#include "lib/input/helpcat.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Engine state, in one place: menu_discard_all frees the trees and then
// sets it back with one assignment.
struct MenuState {
    // The top-level menus form a list, newest first; each is the root of one
    // tree.
    Menu* top_menus = nullptr;
    Menu* current_menu = nullptr; // the menu being defined or the one running
    int def_depth = 0; // menus open in the definition
    int item_depth = 0; // the definition depth at which the last item was added
    bool descriptions_on = true; // item drawing writes descriptions
    std::int16_t last_selected = -1;
    bool pulldown_open = false;

    // A definition that runs out of memory must still stay balanced, or
    // every later call would land in the wrong menu and the program could
    // never define its tree again. A menu that could not be made is kept as
    // a phantom level that swallows its items and its menu_end; an item that
    // could not be made takes its description and sub-menu with it. The
    // whole tree is given back by menu_run, which reports status 2.
    int phantom_depth = 0;
    bool item_failed = false;
    bool tree_failed = false;
    Menu* def_root = nullptr; // the top-level menu of the newest definition
};

MenuState menus;

// menu_run's directions.
enum Direction { DIR_LEFT = 0, DIR_RIGHT = 1, DIR_UP = 2, DIR_DOWN = 3, DIR_FIRST = 4, DIR_LAST = 5 };

// Returned by the selection step when the menu goes on with its key loop.
constexpr int kStay = INT_MIN;

// ---------------------------------------------------------------------------
// Items

bool selectable(const MenuItem* it) { return !(it->flags & ITEM_UNAVAILABLE); }

int text_length(const MenuItem* it) { return it->text ? static_cast<int>(std::strlen(it->text)) : 0; }

int bar_length(const Menu* m, const MenuItem* it) { return m->bar_width ? m->bar_width : text_length(it); }

int centre(const MenuItem* it) { return it->col + text_length(it) / 2; }

MenuItem* first_defined(const Menu* m)
{
    MenuItem* it = m->items;
    if (!it)
        return nullptr;
    while (it->prev)
        it = it->prev;
    return it;
}

int item_count(const Menu* m)
{
    int n = 0;
    for (const MenuItem* it = m->items; it; it = it->prev)
        ++n;
    return n;
}

// An item of this menu with the tag, newest first.
MenuItem* own_item(const Menu* m, int tag)
{
    for (MenuItem* it = m->items; it; it = it->prev)
        if (it->tag == tag)
            return it;
    return nullptr;
}

// Depth first, newest item first, each item before its sub-menu.
MenuItem* find_in_tree(const Menu* m, int tag)
{
    for (MenuItem* it = m->items; it; it = it->prev) {
        if (it->tag == tag)
            return it;
        if (it->sub)
            if (MenuItem* found = find_in_tree(it->sub, tag))
                return found;
    }
    return nullptr;
}

MenuItem* find_accelerator(const Menu* m, KeyCode key)
{
    for (MenuItem* it = m->items; it; it = it->prev) {
        if (it->accelerator == key && selectable(it) && it->select)
            return it;
        if (it->sub)
            if (MenuItem* found = find_accelerator(it->sub, key))
                return found;
    }
    return nullptr;
}

void free_tree(Menu* m)
{
    MenuItem* it = m->items;
    while (it) {
        MenuItem* older = it->prev;
        if (it->sub)
            free_tree(it->sub);
        lib_free(it);
        it = older;
    }
    lib_free(m);
}

bool in_top_list(const Menu* m)
{
    for (const Menu* t = menus.top_menus; t; t = t->next)
        if (t == m)
            return true;
    return false;
}

void unlink_top(Menu* m)
{
    if (m->prev)
        m->prev->next = m->next;
    else
        menus.top_menus = m->next;
    if (m->next)
        m->next->prev = m->prev;
    m->prev = m->next = nullptr;
}

std::uint8_t upper(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 32) : c; }

// ---------------------------------------------------------------------------
// Drawing

void show_pointer()
{
    if (kb_mouse_mode & MOUSE_POINTER) {
        kb_mouse_show();
        kb_mouse_text_cursor(0, 0xFFFF, 0x7700);
    }
}

void hide_pointer()
{
    if (kb_mouse_mode & MOUSE_POINTER)
        kb_mouse_hide();
}

void draw_item(const Menu* m, const MenuItem* it, bool selected)
{
    hide_pointer();
    const int length = text_length(it);
    const int cells = bar_length(m, it);
    bool hot_drawn = false;
    for (int i = 0; i < cells; ++i) {
        const int t = i - m->text_pos;
        const bool in_text = t >= 0 && t < length;
        const auto ch = in_text ? static_cast<std::uint8_t>(it->text[t]) : std::uint8_t{' '};
        Attr a = m->text_attr;
        if (selected) {
            a = m->bar_attr;
        } else if (!selectable(it)) {
            a = m->unavailable_attr;
        } else if (in_text && !hot_drawn && ch == it->hot_key) {
            a = m->hot_attr;
            hot_drawn = true;
        }
        win_put_cell(it->row, it->col + i, a, ch);
    }
    if (it->desc && menus.descriptions_on) {
        win_goto(it->desc_row, it->desc_col);
        win_set_attr(it->desc_attr);
        win_puts(it->desc);
        win_clear_eol();
    }
    show_pointer();
}

// ---------------------------------------------------------------------------
// Moving the selection

MenuItem* rule_first(const Menu* m)
{
    MenuItem* best = nullptr;
    for (MenuItem* it = m->items; it; it = it->prev)
        if (!best || it->row < best->row || (it->row == best->row && it->col < best->col))
            best = it;
    return best;
}

MenuItem* rule_last(const Menu* m)
{
    MenuItem* best = nullptr;
    for (MenuItem* it = m->items; it; it = it->prev)
        if (!best || it->row > best->row || (it->row == best->row && it->col > best->col))
            best = it;
    return best;
}

// Reading order: rows first, as if the window's rows were laid end to end.
long reading_place(const Menu* m, const MenuItem* it)
{
    const long width = m->col2 - m->col1 + 1;
    return width * it->row + it->col;
}

MenuItem* rule_right(const Menu* m, const MenuItem* from)
{
    const long here = reading_place(m, from);
    MenuItem* best = nullptr;
    for (MenuItem* it = m->items; it; it = it->prev) {
        const long p = reading_place(m, it);
        if (p > here && (!best || p < reading_place(m, best)))
            best = it;
    }
    return best ? best : rule_first(m);
}

MenuItem* rule_left(const Menu* m, const MenuItem* from)
{
    const long here = reading_place(m, from);
    MenuItem* best = nullptr;
    for (MenuItem* it = m->items; it; it = it->prev) {
        const long p = reading_place(m, it);
        if (p < here && (!best || p > reading_place(m, best)))
            best = it;
    }
    return best ? best : rule_last(m);
}

// The nearest row in the direction (down: rows below, up: rows above) and
// on it the item whose centre is closest to the given centre; the first
// candidate met wins a tie.
MenuItem* nearest_row(const Menu* m, long row, int from_centre, bool down)
{
    MenuItem* best = nullptr;
    int best_distance = 0;
    for (MenuItem* it = m->items; it; it = it->prev) {
        if (down ? it->row <= row : it->row >= row)
            continue;
        const int distance = std::abs(centre(it) - from_centre);
        const bool nearer_row = best && (down ? it->row < best->row : it->row > best->row);
        if (!best || nearer_row || (it->row == best->row && distance < best_distance)) {
            best = it;
            best_distance = distance;
        }
    }
    return best;
}

MenuItem* rule_vertical(const Menu* m, const MenuItem* from, bool down)
{
    if (MenuItem* it = nearest_row(m, from->row, centre(from), down))
        return it;
    // Nothing in that direction: search again from beyond the other edge, so
    // that the selection wraps. A virtual place needs no scratch item.
    return nearest_row(m, down ? LONG_MIN : LONG_MAX, centre(from), down);
}

MenuItem* apply_rule(const Menu* m, const MenuItem* from, int dir)
{
    switch (dir) {
    case DIR_FIRST:
        return rule_first(m);
    case DIR_LAST:
        return rule_last(m);
    case DIR_RIGHT:
        return rule_right(m, from);
    case DIR_LEFT:
        return rule_left(m, from);
    case DIR_DOWN:
        return rule_vertical(m, from, true);
    default:
        return rule_vertical(m, from, false);
    }
}

// The item a rule lands on, passing over items that cannot be selected by
// applying the rule again from them. First and last would land on the same
// item again, so from there the search goes on to the right and to the left.
// Bounded by the number of items, so a menu whose rule cycles among
// unavailable items keeps its selection.
MenuItem* target(const Menu* m, const MenuItem* from, int dir)
{
    MenuItem* it = apply_rule(m, from, dir);
    const int again = dir == DIR_FIRST ? DIR_RIGHT : dir == DIR_LAST ? DIR_LEFT : dir;
    for (int tries = item_count(m); it && !selectable(it) && tries > 0; --tries)
        it = apply_rule(m, it, again);
    return it && selectable(it) ? it : nullptr;
}

// Moves the selection to an item: the old one is drawn plain, the new one
// selected, and its help category becomes current.
void move_selection(Menu* m, MenuItem* to)
{
    MenuItem* from = m->current;
    if (to == from)
        return;
    if (from)
        draw_item(m, from, false);
    m->current = to;
    help_make_current(to->help);
    draw_item(m, to, true);
}

void move(Menu* m, int dir)
{
    if (MenuItem* to = target(m, m->current, dir))
        move_selection(m, to);
}

// The next selectable item with the hot-key letter, in either case: from the
// item after the current one to the last defined, then from the first
// defined, ending with the current item itself.
MenuItem* find_hot_key(const Menu* m, std::uint8_t ch)
{
    const std::uint8_t wanted = upper(ch);
    auto matches = [wanted](const MenuItem* it) { return selectable(it) && upper(it->hot_key) == wanted; };
    for (MenuItem* it = m->current->next; it; it = it->next)
        if (matches(it))
            return it;
    for (MenuItem* it = first_defined(m); it && it != m->current; it = it->next)
        if (matches(it))
            return it;
    return matches(m->current) ? m->current : nullptr;
}

// ---------------------------------------------------------------------------
// Windows, routines and the end of a menu

void close_window(Menu* m)
{
    hide_pointer();
    // A menu drawn into the window that was active leaves that window and
    // the hidden pointer to its caller.
    if (m->in_active_window || !m->window)
        return;
    // Close the menu's own window only: a routine may have closed it already
    // (then nothing is closed) or left it below windows of its own.
    if (win_find(m->window)) {
        if (win_active->handle != m->window)
            win_activate(m->window);
        win_close();
    }
    m->window = 0;
    if (m->outer_window)
        win_activate(m->outer_window);
    show_pointer();
}

// A top-level menu gives back its whole tree when it ends; the previous
// top-level menu becomes current.
void release_if_top(Menu* m)
{
    if (m->parent)
        return;
    if (in_top_list(m))
        unlink_top(m);
    if (menus.def_root == m)
        menus.def_root = nullptr;
    free_tree(m);
    menus.current_menu = menus.top_menus;
}

void close_menu(Menu* m)
{
    close_window(m);
    release_if_top(m);
}

int finish(Menu* m, std::int16_t status, int result)
{
    close_menu(m);
    lib_set_status(status);
    return result;
}

// Runs a select or open routine with the pointer hidden and the current menu,
// the active window and the help category put back afterwards, whatever the
// routine opened.
void run_routine(Menu* m, MenuRoutine routine)
{
    hide_pointer();
    const int window = win_handle();
    const bool pushed = help_push_current() == 0;
    routine();
    if (window)
        win_activate(window);
    if (pushed)
        help_pop();
    menus.current_menu = m;
    show_pointer();
}

// The mouse's part of the key loop: a left click on an item selects it (the
// key is Enter); from a pull-down, or a sub-menu's window beside its
// parent's items, a left click on an item of the parent queues that item's
// letter and closes the sub-menu (Esc); a right click is Esc. 0 when the keyboard or the stuffed-key queue
// has a key first.
KeyCode mouse_key(Menu* m)
{
    if (!(kb_mouse_mode & MOUSE_POINTER))
        return 0;
    auto item_at = [](const Menu* menu, int row, int col) -> MenuItem* {
        const int border = menu->style != BOX_NONE ? 1 : 0;
        for (MenuItem* it = menu->items; it; it = it->prev) {
            const int first = menu->col1 + border + it->col;
            if (row == menu->row1 + border + it->row && col >= first && col < first + bar_length(menu, it))
                return it;
        }
        return nullptr;
    };
    // A sub-menu that opens a window of its own over the screen (the
    // settings menu above the bar it came from) leaves its parent's items in
    // view: a click on one of those goes to the parent, as from a pull-down.
    // A bar that takes its parent's place covers them.
    auto outside_window = [](const Menu* menu, int row, int col) {
        return row < menu->row1 || row > menu->row2 || col < menu->col1 || col > menu->col2;
    };
    kb_mouse_clear();
    while (!kb_key_waiting() && !kb_stuffed_waiting()) {
        if (kb_idle_hook)
            kb_idle_hook();
        int state = 0, count = 0, row = 0, col = 0;
        kb_mouse_released(0, state, count, row, col);
        if (count > 0) {
            MenuItem* hit = item_at(m, row, col);
            if (hit && selectable(hit)) {
                move_selection(m, hit);
                return KEY_ENTER;
            }
            if (!hit && m->parent && ((m->type & MENU_PULLDOWN) || outside_window(m, row, col))) {
                MenuItem* bar_item = item_at(m->parent, row, col);
                // Without room for the letter the click is let go: Esc alone
                // would close the pull-down without opening the other one.
                if (bar_item && selectable(bar_item) && kb_stuff_key(bar_item->hot_key) == 0)
                    return KEY_ESC;
            }
        }
        kb_mouse_released(1, state, count, row, col);
        if (count > 0)
            return KEY_ESC;
        kb_wait_input();
    }
    return 0;
}

int run_menu(Menu* m);

// Selecting an item: its sub-menu runs, then its routine; then the flags
// (read after the routine, which may set them) and the sub-menu's result
// decide whether the menu goes on (kStay) or ends with a result.
int select_item(Menu* m, MenuItem* it)
{
    for (;;) {
        const bool pulldown_item = (it->flags & ITEM_PULLDOWN) != 0;
        if (pulldown_item)
            menus.pulldown_open = true;
        draw_item(m, it, true);
        menus.last_selected = it->tag;

        int sub_result = 0;
        if (it->sub) {
            hide_pointer();
            const bool pushed = help_push_current() == 0;
            sub_result = run_menu(it->sub);
            const std::int16_t sub_status = lib_status;
            if (pushed)
                help_pop();
            show_pointer();
            menus.current_menu = m;
            if (sub_result == -1 && sub_status != MENU_ESC)
                return finish(m, sub_status, -1);
        }

        // The window closed before the routine is not closed again after it,
        // whatever the routine did to the flag.
        const bool closes_first = (it->flags & ITEM_CLOSES_FIRST) != 0;
        if (closes_first)
            close_window(m);
        m->requested_tag = -1;
        if (it->select)
            run_routine(m, it->select);
        if (closes_first) {
            const int tag = it->tag;
            release_if_top(m);
            lib_set_status(MENU_OK);
            return tag;
        }

        // Items whose text the routine changed. Only the selected item writes
        // its description, so that the line keeps showing the right one.
        for (MenuItem* x = first_defined(m); x; x = x->next) {
            if (!x->redraw)
                continue;
            x->redraw = 0;
            const bool was_on = menus.descriptions_on;
            menus.descriptions_on = was_on && x == it;
            draw_item(m, x, x == it);
            menus.descriptions_on = was_on;
        }

        if (m->requested_tag != -1) {
            MenuItem* wanted = own_item(m, m->requested_tag);
            if (wanted && selectable(wanted)) {
                move_selection(m, wanted);
                return kStay;
            }
        }

        if (pulldown_item && (sub_result == MENU_LEFT_OUT || sub_result == MENU_RIGHT_OUT)) {
            move(m, sub_result == MENU_LEFT_OUT ? DIR_LEFT : DIR_RIGHT);
            if (m->current->flags & ITEM_PULLDOWN) {
                it = m->current;
                continue;
            }
            return kStay;
        }
        menus.pulldown_open = false;

        if (sub_result == MENU_END_ALL || (it->flags & ITEM_ENDS_TREE)) {
            draw_item(m, it, true);
            const bool top = m->parent == nullptr;
            return finish(m, MENU_OK, top ? menus.last_selected : MENU_END_ALL);
        }
        if ((!it->sub && !it->select) || (it->flags & ITEM_ENDS_MENU)) {
            const int tag = it->tag;
            return finish(m, MENU_OK, tag);
        }
        return kStay;
    }
}

// Left or Right: out of a pull-down toward its neighbour, or along a bar.
int sideways(Menu* m, int dir, int leave_result)
{
    if (m->type & MENU_PULLDOWN) {
        draw_item(m, m->current, false);
        return finish(m, MENU_OK, leave_result);
    }
    if (m->type & MENU_HORIZONTAL) {
        move(m, dir);
        if (menus.pulldown_open && m->current->sub)
            return select_item(m, m->current);
    }
    return kStay;
}

int run_menu(Menu* m)
{
    menus.current_menu = m;
    if (!m->in_active_window) {
        m->outer_window = static_cast<std::uint16_t>(win_active ? win_active->handle : 0);
        hide_pointer();
        const int handle
            = win_open(m->row1, m->col1, m->row2, m->col2, m->style, m->border_attr, m->window_attr);
        if (!handle) {
            const std::int16_t status = lib_status;
            release_if_top(m);
            lib_set_status(status);
            return -1;
        }
        m->window = static_cast<std::uint16_t>(handle);
        show_pointer();
        if (m->open)
            run_routine(m, m->open);
    }

    show_pointer();
    menus.descriptions_on = false;
    bool any_selectable = false;
    for (MenuItem* it = first_defined(m); it; it = it->next) {
        draw_item(m, it, false);
        any_selectable = any_selectable || selectable(it);
    }
    menus.descriptions_on = true;
    if (!any_selectable)
        return finish(m, MENU_NONE_SELECTABLE, -1);

    MenuItem* first = nullptr;
    if ((m->type & MENU_RESUME) && m->current && selectable(m->current))
        first = m->current;
    if (!first) {
        // Only an item of this menu can be selected in it, though the tag is
        // looked for in the whole tree.
        MenuItem* requested = own_item(m, m->requested_tag);
        if (requested && selectable(requested))
            first = requested;
    }
    if (!first)
        first = target(m, nullptr, DIR_FIRST);
    for (MenuItem* it = first_defined(m); !first && it; it = it->next)
        if (selectable(it))
            first = it; // items stacked on one place can hide from the rule
    m->current = first;
    help_make_current(first->help);
    draw_item(m, first, true);

    for (;;) {
        help_make_current(m->current->help);
        KeyCode key = 0;
        {
            const KbMenuRead reading;
            key = mouse_key(m);
            if (!key)
                key = kb_read_key();
        }

        int result = kStay;
        switch (key) {
        case KEY_ESC:
            if (!m->parent && !lib_esc_enabled)
                break;
            draw_item(m, m->current, false);
            return finish(m, MENU_ESC, -1);
        case KEY_ENTER:
            result = select_item(m, m->current);
            break;
        case KEY_HOME:
            move(m, DIR_FIRST);
            break;
        case KEY_END:
            move(m, DIR_LAST);
            break;
        case KEY_UP:
            if (m->type & (MENU_VERTICAL | MENU_PULLDOWN))
                move(m, DIR_UP);
            break;
        case KEY_DOWN:
            if (m->current->flags & ITEM_PULLDOWN)
                result = select_item(m, m->current);
            else if (m->type & (MENU_VERTICAL | MENU_PULLDOWN))
                move(m, DIR_DOWN);
            break;
        case KEY_LEFT:
            result = sideways(m, DIR_LEFT, MENU_LEFT_OUT);
            break;
        case KEY_RIGHT:
            result = sideways(m, DIR_RIGHT, MENU_RIGHT_OUT);
            break;
        default:
            if (const auto ch = static_cast<std::uint8_t>(key & 0xFF)) {
                if (MenuItem* hit = find_hot_key(m, ch)) {
                    move_selection(m, hit);
                    if (!(m->type & MENU_HOTKEY_MOVES))
                        result = select_item(m, hit);
                }
            }
            break;
        }
        if (result != kStay)
            return result;
    }
}

// Gives back the tree of a definition that ran out of memory and starts the
// definition state afresh.
void discard_failed_definition()
{
    if (menus.def_root && in_top_list(menus.def_root)) {
        unlink_top(menus.def_root);
        free_tree(menus.def_root);
    }
    menus.def_root = nullptr;
    menus.def_depth = menus.item_depth = menus.phantom_depth = 0;
    menus.item_failed = menus.tree_failed = false;
    menus.current_menu = menus.top_menus;
}

// Closes the menu being defined; the parent, or at the top the newest
// top-level menu, becomes current.
void close_definition_level()
{
    menus.current_menu = menus.current_menu->parent ? menus.current_menu->parent : menus.top_menus;
    --menus.def_depth;
    menus.item_depth = menus.def_depth;
    menus.item_failed = false;
}

// The key reader's hooks into the engine: the accelerators of the newest
// tree, and the current menu saved around hot-key handlers.
bool run_accelerator(KeyCode key)
{
    if (!menus.top_menus)
        return false;
    MenuItem* it = find_accelerator(menus.top_menus, key);
    if (!it)
        return false;
    kb_run_handler(it->select);
    return true;
}

void* get_current_menu() { return menus.current_menu; }
void set_current_menu(void* menu) { menus.current_menu = static_cast<Menu*>(menu); }

struct HookInstaller {
    HookInstaller()
    {
        kb_accelerator_hook = run_accelerator;
        kb_get_current_menu = get_current_menu;
        kb_set_current_menu = set_current_menu;
    }
};
const HookInstaller hook_installer;

} // namespace

// ---------------------------------------------------------------------------
// Definition

int menu_begin(
    int row1, int col1, int row2, int col2, int style, Attr border_attr, Attr window_attr, MenuRoutine open)
{
    if (menus.phantom_depth > 0 || menus.item_failed) {
        ++menus.phantom_depth;
        return lib_set_status(MENU_NO_MEMORY);
    }
    if (menus.def_depth > menus.item_depth)
        return lib_set_status(MENU_OUT_OF_ORDER);
    MenuItem* owner = menus.def_depth > 0 ? menus.current_menu->items : nullptr;
    // An item has one sub-menu; a second would lose the first.
    if (owner && owner->sub)
        return lib_set_status(MENU_OUT_OF_ORDER);
    // A new tree: one whose definition ran out of memory and was never run
    // is given back first.
    if (menus.def_depth == 0 && menus.tree_failed)
        discard_failed_definition();

    void* block = lib_alloc(sizeof(Menu));
    if (!block) {
        ++menus.phantom_depth;
        menus.tree_failed = true;
        if (menus.def_depth == 0)
            menus.def_root = nullptr;
        return lib_set_status(MENU_NO_MEMORY);
    }
    Menu* m = new (block) Menu{};
    m->open = open;
    m->requested_tag = -1;
    m->row1 = static_cast<std::uint8_t>(row1);
    m->col1 = static_cast<std::uint8_t>(col1);
    m->row2 = static_cast<std::uint8_t>(row2);
    m->col2 = static_cast<std::uint8_t>(col2);
    m->style = static_cast<std::uint8_t>(style);
    m->border_attr = scr_map_attr(border_attr);
    m->window_attr = scr_map_attr(window_attr);
    if (owner) {
        owner->sub = m;
        m->parent = menus.current_menu;
    } else {
        m->next = menus.top_menus;
        if (menus.top_menus)
            menus.top_menus->prev = m;
        menus.top_menus = m;
        menus.def_root = m;
    }
    menus.current_menu = m;
    ++menus.def_depth;
    return lib_set_status(MENU_OK);
}

int menu_begin_here()
{
    if (menus.phantom_depth == 0 && !menus.item_failed && !win_active)
        return lib_set_status(WIN_NO_WINDOW);
    const Window* w = win_active;
    const int status = w
        ? menu_begin(w->top, w->left, w->bottom, w->right, w->style, w->border_attr, w->attr, nullptr)
        : menu_begin(0, 0, 0, 0, BOX_NONE, 0, 0, nullptr);
    if (status == MENU_OK) {
        // The window's colours are mapped already.
        menus.current_menu->border_attr = w->border_attr;
        menus.current_menu->window_attr = w->attr;
        menus.current_menu->in_active_window = 1;
    }
    return status;
}

int menu_item(int row, int col, const char* text, char hot_key, int tag, int flags, MenuRoutine select,
    KeyCode accelerator, std::uint16_t help)
{
    if (menus.phantom_depth > 0)
        return lib_set_status(MENU_NO_MEMORY);
    if (menus.def_depth == 0)
        return lib_set_status(MENU_NOT_DEFINING);
    void* block = lib_alloc(sizeof(MenuItem));
    if (!block) {
        menus.item_failed = true;
        menus.tree_failed = true;
        return lib_set_status(MENU_NO_MEMORY);
    }
    MenuItem* it = new (block) MenuItem{};
    it->text = text;
    it->select = select;
    it->accelerator = accelerator;
    it->tag = static_cast<std::int16_t>(tag);
    it->help = help;
    it->row = static_cast<std::int16_t>(row);
    it->col = static_cast<std::uint8_t>(col);
    it->hot_key = static_cast<std::uint8_t>(hot_key);
    it->flags = static_cast<std::uint8_t>(flags);
    it->prev = menus.current_menu->items;
    if (menus.current_menu->items)
        menus.current_menu->items->next = it;
    menus.current_menu->items = it;
    menus.item_failed = false;
    menus.item_depth = menus.def_depth;
    return lib_set_status(MENU_OK);
}

int menu_item_text(int row, int col, Attr a, const char* text)
{
    if (menus.phantom_depth > 0 || menus.item_failed)
        return lib_set_status(MENU_NO_MEMORY);
    if (menus.def_depth == 0 || !menus.current_menu->items)
        return lib_set_status(MENU_OUT_OF_ORDER);
    MenuItem* it = menus.current_menu->items;
    it->desc_row = static_cast<std::uint8_t>(row);
    it->desc_col = static_cast<std::uint8_t>(col);
    it->desc_attr = scr_map_attr(a);
    it->desc = text;
    return lib_set_status(MENU_OK);
}

int menu_end(int initial_tag, int type, int bar_width, int text_pos, Attr text_attr, Attr hot_attr,
    Attr unavailable_attr, Attr bar_attr)
{
    if (menus.phantom_depth > 0) {
        --menus.phantom_depth;
        menus.item_failed = false;
        return lib_set_status(MENU_NO_MEMORY);
    }
    if (menus.def_depth == 0)
        return lib_set_status(MENU_OUT_OF_ORDER);
    Menu* m = menus.current_menu;
    std::int16_t refusal = MENU_OK;
    if (!m->items)
        refusal = MENU_OUT_OF_ORDER;
    else if (!own_item(m, initial_tag))
        refusal = MENU_BAD_INITIAL;
    if (refusal != MENU_OK) {
        // In a tree that lost items for lack of memory the level is closed all
        // the same, so that the rest of the definition stays in its place.
        if (!menus.tree_failed)
            return lib_set_status(refusal);
        close_definition_level();
        return lib_set_status(MENU_NO_MEMORY);
    }

    const int inner = m->col2 - m->col1 + 1 - (m->style != BOX_NONE ? 2 : 0);
    if (bar_width > inner)
        bar_width = inner;
    if (bar_width < 0)
        bar_width = 0;
    m->current = nullptr;
    m->requested_tag = static_cast<std::int16_t>(initial_tag);
    m->type = static_cast<std::uint8_t>(type);
    m->bar_width = static_cast<std::uint8_t>(bar_width);
    m->text_pos = static_cast<std::uint8_t>(bar_width ? text_pos : 0);
    m->text_attr = scr_map_attr(text_attr);
    m->hot_attr = scr_map_attr(hot_attr);
    m->unavailable_attr = scr_map_attr(unavailable_attr);
    m->bar_attr = video.map_mono ? scr_reverse_attr(m->text_attr) : scr_map_attr(bar_attr);
    close_definition_level();
    return lib_set_status(MENU_OK);
}

// ---------------------------------------------------------------------------
// Running

int menu_run()
{
    if (menus.tree_failed) {
        discard_failed_definition();
        lib_set_status(MENU_NO_MEMORY);
        return -1;
    }
    if (!menus.current_menu) {
        lib_set_status(MENU_NO_MENU);
        return -1;
    }
    if (menus.def_depth != 0 || menus.item_depth != 0 || menus.phantom_depth != 0) {
        lib_set_status(MENU_STILL_OPEN);
        return -1;
    }
    return run_menu(menus.current_menu);
}

MenuItem* menu_find(int tag)
{
    if (!menus.top_menus) {
        lib_set_status(MENU_NO_MENU);
        return nullptr;
    }
    MenuItem* it = find_in_tree(menus.top_menus, tag);
    lib_set_status(it ? MENU_OK : MENU_NO_TAG);
    return it;
}

int menu_goto_tag(int tag)
{
    if (!menu_find(tag))
        return lib_status;
    if (!menus.current_menu)
        return lib_set_status(MENU_NO_MENU);
    menus.current_menu->requested_tag = static_cast<std::int16_t>(tag);
    return lib_set_status(MENU_OK);
}

Menu* menu_current() { return menus.current_menu; }

void menu_discard_all()
{
    while (menus.top_menus) {
        Menu* m = menus.top_menus;
        unlink_top(m);
        free_tree(m);
    }
    menus = MenuState{};
}
