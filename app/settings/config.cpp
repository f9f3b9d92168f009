#include "app/settings/config.h"

#include "lib/input/keyboard.h"
#include "platform/files.h"

namespace {

constexpr Settings startup_settings()
{
    Settings s{};
    s.video = CFG_VIDEO_DIRECT;
    s.snow = 0;
    s.mouse = 0;
    s.beeps = 1;
    s.backups = CFG_START_BACKUPS;
    for (int i = 0; i < CFG_COLOURS; ++i)
        s.colours[i] = cfg_default_colour_set[i];
    return s;
}

constexpr int kWords = static_cast<int>(CFG_FILE_SIZE / 2);
static_assert(kWords == 5 + CFG_COLOURS + CFG_RESERVED);

// Word i of the block in file order.
std::uint16_t& word_at(Settings& s, int i)
{
    switch (i) {
    case 0:
        return s.video;
    case 1:
        return s.snow;
    case 2:
        return s.mouse;
    case 3:
        return s.beeps;
    case 4:
        return s.backups;
    default:
        return i < 5 + CFG_COLOURS ? s.colours[i - 5] : s.reserved[i - 5 - CFG_COLOURS];
    }
}

} // namespace

Settings cfg = startup_settings();
bool cfg_mouse_present = false;

void cfg_reset()
{
    cfg = startup_settings();
    cfg_mouse_present = false;
}

void cfg_load_colour_set(Settings& s, const ColourSet& set)
{
    for (int i = 0; i < CFG_COLOURS; ++i)
        s.colours[i] = set[i];
    for (int i = CFG_COLOURS; i < CFG_SET_WORDS; ++i)
        s.reserved[i - CFG_COLOURS] = set[i];
}

void cfg_load_default_colours(Settings& s) { cfg_load_colour_set(s, cfg_default_colour_set); }

void cfg_load_default_mono(Settings& s) { cfg_load_colour_set(s, cfg_default_mono_set); }

void cfg_to_bytes(const Settings& s, std::uint8_t out[CFG_FILE_SIZE])
{
    Settings copy = s;
    for (int i = 0; i < kWords; ++i) {
        const std::uint16_t w = word_at(copy, i);
        out[2 * i] = static_cast<std::uint8_t>(w & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(w >> 8);
    }
}

void cfg_from_bytes(Settings& s, const std::uint8_t in[CFG_FILE_SIZE])
{
    for (int i = 0; i < kWords; ++i)
        word_at(s, i) = static_cast<std::uint16_t>(in[2 * i] | (in[2 * i + 1] << 8));
}

void cfg_read()
{
    // The file's bytes replace the block's from the start; a short file
    // leaves the rest of the block as it was.
    std::uint8_t bytes[CFG_FILE_SIZE];
    cfg_to_bytes(cfg, bytes);
    if (!cfg_file_read(bytes))
        return;
    cfg_from_bytes(cfg, bytes);
    cfg_apply();
}

void cfg_apply()
{
    if (cfg.video == CFG_VIDEO_BIOS)
        scr_set_method(VIDEO_BIOS);
    else
        scr_set_method(cfg.snow ? VIDEO_SNOWFREE : VIDEO_DIRECT);

    // Stored as it is: kb_set_mouse_mode would refuse to turn on again a
    // mouse that the settings turned off.
    kb_store_mouse_mode(cfg.mouse && cfg_mouse_present ? MOUSE_KEYS | MOUSE_POINTER : 0);
}
