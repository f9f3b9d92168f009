#include "app/menutags.h"

#include <cstddef>
#include <cstring>

char app_switch_texts[APP_SWITCH_ITEMS][APP_SWITCH_TEXT_LEN + 1] = {
    "Video writes:           ",
    "sNow checking:          ",
    "Mouse usage:            ",
    "Error beeps:            ",
    "Backup files:           ",
};

void app_switch_texts_reset()
{
    // Each text is its label up to the colon, then the place of the value.
    for (char* text : app_switch_texts) {
        char* value = std::strchr(text, ':');
        if (value != nullptr)
            std::memset(value + 1, ' ', static_cast<std::size_t>(text + APP_SWITCH_TEXT_LEN - (value + 1)));
    }
}
