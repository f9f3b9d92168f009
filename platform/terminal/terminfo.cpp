/*
 * Looks up terminal capabilities through the curses library's global current entry, cur_term,
 * which a load must set before the lookups find anything. Until then, and for absent capabilities,
 * strings come back empty, numbers negative and flags false.
 */
#include "platform/terminal/terminfo.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Last: terminfo's header defines a macro for every capability name.
#include <curses.h>
#include <term.h>

namespace {

// Padding ($<5>, $<2*/>) asks a curses output routine to delay; the host
// writes to terminals that need none, so it is left out.
std::string without_padding(const char* s)
{
    std::string r;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            // An unclosed $< stays in the result as ordinary text.
            if (const char* end = std::strchr(p, '>')) {
                p = end;
                continue;
            }
        }
        r += *p;
    }
    return r;
}

} // namespace

bool ti_load_current(int fd, int& err)
{
    err = 0;
    // Given a place for the error, setupterm returns on failure instead of printing a message and
    // exiting.
    return setupterm(nullptr, fd, &err) == OK;
}

// While fn runs, the lookups here read the named entry.
bool ti_with_entry(const char* term_name, void (*fn)(void* arg), void* arg)
{
    if (!term_name || !*term_name)
        return false;
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    TERMINAL* const saved = cur_term;
    int err = 0;
    const bool found = setupterm(term_name, fd, &err) == OK;
    TERMINAL* const mine = cur_term;
    if (found)
        fn(arg);
    if (mine != saved) {
        // The earlier entry must be current again before the temporary one is freed, or cur_term
        // would dangle.
        set_curterm(saved);
        if (mine)
            del_curterm(mine);
    }
    close(fd);
    return found;
}

std::string ti_str(const char* name)
{
    if (!cur_term)
        return {};
    const char* s = tigetstr(name);
    // tigetstr gives -1 for a name that is no string capability.
    if (s == nullptr || s == reinterpret_cast<const char*>(-1))
        return {};
    return without_padding(s);
}

std::string ti_str(const char* name, int arg)
{
    const std::string s = ti_str(name);
    if (s.empty())
        return {};
    const char* r = tiparm(s.c_str(), arg);
    return r ? std::string(r) : std::string();
}

std::string ti_str_numbered(const char* stem, int n)
{
    // Room for 15 characters: kf and 12 give kf12, a longer name is cut.
    char name[16];
    std::snprintf(name, sizeof name, "%s%d", stem, n);
    return ti_str(name);
}

int ti_num(const char* name) { return cur_term ? tigetnum(name) : -1; }

bool ti_flag(const char* name) { return cur_term && tigetflag(name) > 0; }
