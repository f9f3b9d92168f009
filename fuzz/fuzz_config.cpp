// Fuzz target: any bytes as ZOLT.CFG and as CONFIG.BBS.
//
// ZOLT.CFG: its bytes replace the settings block's from the start (a short
// file only as far as it goes, a long one only its first 56 bytes), the
// settings take effect in the screen and mouse libraries as their words say.
//
// CONFIG.BBS: the last-read flag is its byte 805 (a file too short to hold it
// says no), and a new user gets exactly one more LASTREAD.BBS record when the
// flag is set and none when it is clear.
#include "app/settings/config.h"
#include "core/record.h"
#include "core/userfile.h"
#include "fuzz/entries.h"
#include "fuzz/support.h"
#include "lib/input/keyboard.h"
#include "lib/screen/video.h"
#include "platform/headless/headless.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

void require(bool ok, const char* what) { fuzz_require(ok, "fuzz_config", what); }

void check_settings_file(const std::uint8_t* data, std::size_t size)
{
    // The input's length says whether a mouse answered, so both cases of
    // the mouse rule are met.
    headless_reset();
    headless_set_mouse_present(size % 2 == 1);
    scr_init();
    cfg_reset();
    kb_mouse_mode = 0;
    cfg_mouse_present = kb_mouse_init() != 0;

    std::uint8_t want[CFG_FILE_SIZE];
    cfg_to_bytes(cfg, want);
    std::memcpy(want, data, std::min(size, CFG_FILE_SIZE));

    cfg_read();
    std::uint8_t got[CFG_FILE_SIZE];
    cfg_to_bytes(cfg, got);
    require(std::memcmp(got, want, CFG_FILE_SIZE) == 0, "the settings block differs from the file");

    const bool bios = cfg.video == CFG_VIDEO_BIOS;
    require(video.use_bios == (bios ? 1 : 0), "the BIOS output method");
    require(video.snow_check == (!bios && cfg.snow != 0 && video.adapter == ADAPTER_CGA ? 1 : 0),
        "snow checking");
    const int mouse = cfg.mouse != 0 && cfg_mouse_present ? MOUSE_KEYS | MOUSE_POINTER : 0;
    require(kb_mouse_mode == mouse, "the mouse mode");

    kb_set_mouse_mode(0);
}

void check_config_bbs(FuzzDir& dir, const std::uint8_t* data, std::size_t size)
{
    const bool whole = size > CONFIG_LASTREAD_FLAG;
    const bool want = whole && data[CONFIG_LASTREAD_FLAG] != 0;
    const LastReadFlag flag = user_read_lastread_flag();
    require((flag == LastReadFlag::set) == want, "the last-read flag");
    require((flag == LastReadFlag::too_short) == !whole, "a file too short for the flag");

    // A BBS of a few users, and one user more.
    const std::size_t users = size > 0 ? data[0] % 4 : 0;
    // Their records may be all zeros, so setting the files' lengths makes
    // them.
    dir.set_size("USERS.BBS", users * USER_RECORD_SIZE);
    dir.set_size("LASTREAD.BBS", users * LASTREAD_RECORD_SIZE);
    user_open();
    work_rec = WorkRecord{};
    // A file too short to say whether the BBS keeps last-read records lets
    // no user be added.
    const AddResult added = user_append();
    require(added == (whole ? AddResult::added : AddResult::config_too_short), "the new user's save");
    user_close();
    const std::size_t more = whole ? 1 : 0;
    require(dir.size_of("USERS.BBS") == static_cast<long>((users + more) * USER_RECORD_SIZE), "USERS.BBS");
    const long expected = static_cast<long>((users + (want ? 1 : 0)) * LASTREAD_RECORD_SIZE);
    require(dir.size_of("LASTREAD.BBS") == expected, "LASTREAD.BBS is not one record per user");
}

} // namespace

int fuzz_config(const std::uint8_t* data, std::size_t size)
{
    static FuzzDir dir("fuzz-config");
    dir.write(CFG_FILE_NAME, data, size);
    dir.enter();
    // CONFIG.BBS is another name of the same file: one write a run.
    static const bool linked = link(CFG_FILE_NAME, "CONFIG.BBS") == 0;
    fuzz_require(linked, "fuzz_config", "CONFIG.BBS cannot be made");
    check_settings_file(data, size);
    check_config_bbs(dir, data, size);
    dir.leave();
    return 0;
}
