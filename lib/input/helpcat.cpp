#include "lib/input/helpcat.h"

#include "lib/screen/libcore.h"
#include "lib/screen/window.h"

#include <array>

namespace {

// The current category and the stack of saved ones, in one place, so that
// the reset is one assignment.
struct CategoryState {
    bool initialised = false;
    std::uint16_t current = 0;
    std::array<std::uint16_t, HELP_STACK_SIZE> stack{};
    int top = -1; // index of the top entry, -1 when the stack is empty
};

CategoryState cat;

bool push_entry(std::uint16_t category)
{
    if (cat.top + 1 >= HELP_STACK_SIZE)
        return false;
    cat.stack[static_cast<std::size_t>(++cat.top)] = category;
    return true;
}

// Windows report the category of a window that becomes active through this
// hook; it is set before main runs, so the first window opened already finds
// it.
struct HookInstaller {
    HookInstaller() { win_help_hook = help_make_current; }
};
const HookInstaller hook_installer;

} // namespace

void help_set_initialised(bool on) { cat.initialised = on; }
bool help_initialised() { return cat.initialised; }

std::uint16_t help_current_category() { return cat.current; }

void help_make_current(std::uint16_t category) { cat.current = category; }

int help_set_category(std::uint16_t category)
{
    if (!cat.initialised)
        return lib_set_status(HELP_NOT_INITIALISED);
    cat.current = category;
    if (win_active)
        win_active->help = category;
    return lib_set_status(0);
}

int help_push_category(std::uint16_t category)
{
    if (!cat.initialised)
        return lib_set_status(HELP_NOT_INITIALISED);
    if (!push_entry(cat.current))
        return lib_set_status(HELP_STACK_FULL);
    return help_set_category(category);
}

int help_push(std::uint16_t category)
{
    if (!cat.initialised)
        return lib_set_status(HELP_NOT_INITIALISED);
    return lib_set_status(push_entry(category) ? 0 : HELP_STACK_FULL);
}

int help_push_current()
{
    if (!cat.initialised)
        return lib_set_status(HELP_NOT_INITIALISED);
    return lib_set_status(push_entry(cat.current) ? 0 : HELP_STACK_FULL);
}

int help_pop()
{
    if (!cat.initialised)
        return lib_set_status(HELP_NOT_INITIALISED);
    if (cat.top < 0)
        return lib_set_status(HELP_STACK_EMPTY);
    cat.current = cat.stack[static_cast<std::size_t>(cat.top--)];
    return lib_set_status(0);
}

int help_drop()
{
    if (!cat.initialised)
        return lib_set_status(HELP_NOT_INITIALISED);
    if (cat.top < 0)
        return lib_set_status(HELP_STACK_EMPTY);
    --cat.top;
    return lib_set_status(0);
}

int help_clear()
{
    if (!cat.initialised)
        return lib_set_status(HELP_NOT_INITIALISED);
    cat.current = 0;
    cat.top = -1;
    return lib_set_status(0);
}

int help_stack_depth() { return cat.top + 1; }

std::uint16_t help_stack_entry(int index)
{
    if (index < 0 || index > cat.top)
        return 0;
    return cat.stack[static_cast<std::size_t>(index)];
}

void help_category_reset() { cat = CategoryState{}; }
