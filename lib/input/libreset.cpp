#include "lib/input/libreset.h"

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

void lib_reset_all()
{
    // A planned allocation failure must not hit what the resets do.
    lib_reset();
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
}
