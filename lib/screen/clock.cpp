#include "lib/screen/clock.h"
#include "platform/platform.h"

#include <cstdio>

namespace {

// The module's one piece of state: the text clk_time_text hands out, which
// every call writes whole, so that no reset needs to touch it.
struct ClockState {
    char text[16] = {};
};

ClockState clk;

} // namespace

const char* clk_time_text(int style)
{
    char(&text)[16] = clk.text;
    const PlatTime t = plat_time_of_day();
    // Each value has at most two digits; the remainders tell the compiler so.
    const unsigned h = static_cast<unsigned>(t.hour) % 100u, m = static_cast<unsigned>(t.minute) % 100u;
    const unsigned s = static_cast<unsigned>(t.second) % 100u, c = static_cast<unsigned>(t.hundredths) % 100u;
    const bool afternoon = h > 11;
    const unsigned h12 = h == 0 ? 12 : (h > 12 ? h - 12 : h);
    switch (style) {
    case 0:
        std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", h, m, s, c);
        break;
    case 1:
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", h, m, s);
        break;
    case 2:
        std::snprintf(text, sizeof text, "%u:%02u %cM", h12, m, afternoon ? 'P' : 'A');
        break;
    case 3:
        std::snprintf(text, sizeof text, "%u:%02u%c", h12, m, afternoon ? 'p' : 'a');
        break;
    case 4:
        std::snprintf(text, sizeof text, "%u:%02u", h12, m);
        break;
    default:
        std::snprintf(text, sizeof text, "%02u:%02u", h, m);
        break;
    }
    return text;
}
