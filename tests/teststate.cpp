#include "tests/teststate.h"

#include "app/app.h"
#include "app/dialog.h"
#include "app/editor.h"
#include "app/exits.h"
#include "app/group/criteria.h"
#include "app/group/pack.h"
#include "app/group/report.h"
#include "app/mainscreen.h"
#include "app/menutags.h"
#include "app/navigate.h"
#include "app/record.h"
#include "app/reload.h"
#include "app/settings/config.h"
#include "app/settings/dos.h"
#include "app/settings/menu.h"
#include "app/userfile.h"
#include "lib/input/help.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/input/menu.h"
#include "lib/input/menutable.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winlog.h"
#include "lib/screen/winout.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "platform/process.h"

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
    nav_reset();
    app_dialog_reset();
    app_exits_reset();
    app_main_screen_reset();
    app_switch_texts_reset();
    cfg_reset();
    cfg_menu_reset();
    sys_reset();
    rec_reset();

    menu_discard_all();
    menu_table_start();
    win_reset();
    // The help key's hook goes before the key reader frees every hook.
    help_reset();
    help_category_reset();
    kb_reset();
    win_output_reset();
    win_log_reset();
    scr_reset();

    headless_reset(video_mode);
    plat_file_clear_faults();
    plat_file_on_read(nullptr);
    plat_power_loss_end();
    plat_process_reset();
}
