#include "platform/terminal/keyload.h"
#include "platform/terminal/terminfo.h"

#include <cstring>
#include <string>

namespace {

// The keys that terminfo names, with their modifiers.
struct KeyCap {
    const char* name;
    KdKey key;
    std::uint8_t mods;
};
constexpr KeyCap kKeyCaps[] = {
    {"kcuu1", KD_UP, 0},
    {"kcud1", KD_DOWN, 0},
    {"kcub1", KD_LEFT, 0},
    {"kcuf1", KD_RIGHT, 0},
    {"khome", KD_HOME, 0},
    {"kend", KD_END, 0},
    {"kpp", KD_PGUP, 0},
    {"knp", KD_PGDN, 0},
    {"kich1", KD_INS, 0},
    {"kdch1", KD_DEL, 0},
    {"kcbt", KD_TAB, KD_MOD_SHIFT},
    {"kent", KD_KP_ENTER, 0},
    {"kri", KD_UP, KD_MOD_SHIFT},
    {"kind", KD_DOWN, KD_MOD_SHIFT},
    {"kpDOT", KD_KP_PERIOD, 0},
    {"kpADD", KD_KP_PLUS, 0},
    {"kpSUB", KD_KP_MINUS, 0},
    {"kpMUL", KD_KP_STAR, 0},
    {"kpDIV", KD_KP_SLASH, 0},
    {"kpZRO", KD_KP_0, 0},
    {"kpCMA", KD_KP_COMMA, 0},
};

// The extended names of the modified cursor and editing keys: the name
// alone is Shift, a digit 3 to 7 is xterm's modifier parameter.
struct ModCap {
    const char* name;
    KdKey key;
};
constexpr ModCap kModCaps[] = {
    {"kUP", KD_UP},
    {"kDN", KD_DOWN},
    {"kLFT", KD_LEFT},
    {"kRIT", KD_RIGHT},
    {"kHOM", KD_HOME},
    {"kEND", KD_END},
    {"kPRV", KD_PGUP},
    {"kNXT", KD_PGDN},
    {"kIC", KD_INS},
    {"kDC", KD_DEL},
};

void add(KeyDecoder& d, const std::string& bytes, KdKey key, int mods)
{
    if (!bytes.empty())
        kd_add_seq(d, bytes.c_str(), key, mods);
}

KdKey function_key(int n) { return static_cast<KdKey>(KD_F1 + n - 1); }

// The key strings of the entry now current, and whether it reports the
// mouse.
void load_current(KeyDecoder& d)
{
    for (const KeyCap& k : kKeyCaps)
        add(d, ti_str(k.name), k.key, k.mods);
    for (const ModCap& k : kModCaps) {
        add(d, ti_str(k.name), k.key, KD_MOD_SHIFT);
        for (int m = 3; m <= 7; ++m)
            add(d, ti_str_numbered(k.name, m), k.key, m - 1);
    }

    // Function keys. xterm and its kind number the modified ones on from
    // kf13 in groups of twelve (Shift, Ctrl, Ctrl-Shift, Alt, Alt-Shift);
    // the Linux console and its kind send F13 to F20 for Shift-F3 to
    // Shift-F10 (Shift-F1 and Shift-F2 send F11 and F12).
    for (int n = 1; n <= 12; ++n)
        add(d, ti_str_numbered("kf", n), function_key(n), 0);
    const std::string f13 = ti_str("kf13");
    const bool xterm_style = f13.find(';') != std::string::npos;
    static constexpr int kGroupMods[]
        = {0, KD_MOD_SHIFT, KD_MOD_CTRL, KD_MOD_CTRL | KD_MOD_SHIFT, KD_MOD_ALT, KD_MOD_ALT | KD_MOD_SHIFT};
    for (int n = 13; n <= 63; ++n) {
        if (xterm_style)
            add(d, ti_str_numbered("kf", n), function_key((n - 1) % 12 + 1), kGroupMods[(n - 1) / 12]);
        else if (!f13.empty() && n <= 20)
            add(d, ti_str_numbered("kf", n), function_key(n - 10), KD_MOD_SHIFT);
    }

    const std::string kbs = ti_str("kbs");
    if (kbs.size() == 1)
        d.backspace = static_cast<unsigned char>(kbs[0]);
    else
        add(d, kbs, KD_BACKSPACE, 0);

    if (!ti_str("kmous").empty())
        d.mouse_capable = true;
}

// Both ways of setting up start from the xterm forms, with the mouse judged
// by the terminal's type until its entry says more.
void start_setup(KeyDecoder& d, const char* term_name)
{
    kd_init(d);
    d.mouse_capable = kd_xterm_like(term_name);
}

} // namespace

bool kd_setup(KeyDecoder& d, const char* term_name)
{
    start_setup(d, term_name);
    return ti_with_entry(
        term_name, [](void* arg) { load_current(*static_cast<KeyDecoder*>(arg)); }, &d);
}

void kd_setup_current(KeyDecoder& d, const char* term_name)
{
    start_setup(d, term_name);
    load_current(d);
}
