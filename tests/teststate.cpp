/*
 * Puts the application, the library and the host back to a program start, one module reset after
 * another in that order, so a module that gains state of its own needs its reset called here,
 * within its layer's group.
 */
#include "tests/teststate.h"

#include "app/app.h"
#include "app/dialog.h"
#include "app/editor.h"
#include "app/exits.h"
#include "app/group/criteria.h"
#include "app/group/pack.h"
#include "app/group/report.h"
#include "app/group/update.h"
#include "app/group/walk.h"
#include "app/helppath.h"
#include "app/mainscreen.h"
#include "app/menutags.h"
#include "app/navigate.h"
#include "app/reload.h"
#include "app/settings/config.h"
#include "app/settings/dos.h"
#include "app/settings/menu.h"
#include "core/journal.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/input/libreset.h"
#include "lib/screen/libcore.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "platform/headless/headless.h"
#include "platform/process.h"

// Only the host's reset takes video_mode; the video layer stays as before scr_init, so a test that
// draws directly has to set it up first.
void reset_module_state(int video_mode)
{
    // Nothing the reset does may fail for a request a test made to fail.
    lib_reset();

    user_reset();
    rec_editor_reset();
    app_reload_reset();
    crit_reset();
    rpt_reset();
    grp_pack_reset();
    grp_walk_reset();
    grp_update_reset();
    nav_reset();
    app_dialog_reset();
    app_exits_reset();
    app_main_screen_reset();
    app_help_path_reset();
    app_reset();
    app_switch_texts_reset();
    cfg_reset();
    cfg_menu_reset();
    sys_reset();
    rec_reset();
    jrn_reset();

    // The library after the application, whose state points into it.
    lib_reset_all();

    headless_reset(video_mode);
    plat_file_clear_faults();
    // A null pointer takes away the read hook a test installed, which would otherwise still be
    // called in the next test.
    plat_file_on_read(nullptr);
    plat_power_loss_end();
    plat_process_reset();
}
