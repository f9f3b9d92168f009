#include "lib/input/helpcat.h"

#include "lib/screen/libcore.h"
#include "lib/screen/window.h"

#include <array>

namespace {

bool initialised = false;
std::uint16_t current = 0;
std::array<std::uint16_t, HELP_STACK_SIZE> stack{};
int top = -1; // index of the top entry, -1 when the stack is empty

bool push_entry(std::uint16_t category)
{
    if (top + 1 >= HELP_STACK_SIZE)
        return false;
    stack[static_cast<std::size_t>(++top)] = category;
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

void help_set_initialised(bool on) { initialised = on; }
bool help_initialised() { return initialised; }

std::uint16_t help_current_category() { return current; }

void help_make_current(std::uint16_t category) { current = category; }

int help_set_category(std::uint16_t category)
{
    if (!initialised)
        return lib_set_status(HELP_NOT_INITIALISED);
    current = category;
    if (win_active)
        win_active->help = category;
    return lib_set_status(0);
}

int help_push_category(std::uint16_t category)
{
    if (!initialised)
        return lib_set_status(HELP_NOT_INITIALISED);
    if (!push_entry(current))
        return lib_set_status(HELP_STACK_FULL);
    return help_set_category(category);
}

int help_push(std::uint16_t category)
{
    if (!initialised)
        return lib_set_status(HELP_NOT_INITIALISED);
    return lib_set_status(push_entry(category) ? 0 : HELP_STACK_FULL);
}

int help_push_current()
{
    if (!initialised)
        return lib_set_status(HELP_NOT_INITIALISED);
    return lib_set_status(push_entry(current) ? 0 : HELP_STACK_FULL);
}

int help_pop()
{
    if (!initialised)
        return lib_set_status(HELP_NOT_INITIALISED);
    if (top < 0)
        return lib_set_status(HELP_STACK_EMPTY);
    current = stack[static_cast<std::size_t>(top--)];
    return lib_set_status(0);
}

int help_drop()
{
    if (!initialised)
        return lib_set_status(HELP_NOT_INITIALISED);
    if (top < 0)
        return lib_set_status(HELP_STACK_EMPTY);
    --top;
    return lib_set_status(0);
}

int help_clear()
{
    if (!initialised)
        return lib_set_status(HELP_NOT_INITIALISED);
    current = 0;
    top = -1;
    return lib_set_status(0);
}

int help_stack_depth() { return top + 1; }

std::uint16_t help_stack_entry(int index)
{
    if (index < 0 || index > top)
        return 0;
    return stack[static_cast<std::size_t>(index)];
}

void help_category_reset()
{
    initialised = false;
    current = 0;
    top = -1;
}
