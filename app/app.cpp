#include "app/app.h"

#include "app/dialog.h"
#include "app/group/pack.h"
#include "app/helppath.h"
#include "app/mainmenu.h"
#include "app/mainscreen.h"
#include "app/navigate.h"
#include "app/reload.h"
#include "app/settings/config.h"
#include "app/settings/dos.h"
#include "app/settings/menu.h"
#include "app/version.h"
#include "core/addjournal.h"
#include "core/board.h"
#include "core/boardstart.h"
#include "core/jrnundo.h"
#include "core/userfile.h"
#include "lib/input/help.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/input/txt.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The help system keeps the caller's name buffer for as long as it is set
// up, and upper-cases the name's last component in place, so the name lives
// here rather than in the look-up's buffer, which the next look-up reuses.
struct AppState {
    char help_file_name[4096] = {};
};
AppState app_state;

// The help window: rows 3 to 20, columns 8 to 71, single box, with title.
constexpr int HELP_TOP = 3, HELP_LEFT = 8, HELP_BOTTOM = 20, HELP_RIGHT = 71;

} // namespace

void app_parse_switches(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' && arg[0] != '/')
            app_usage();
        for (const char* p = arg + 1; *p; ++p) {
            switch (txt_lower(*p)) {
            case 'b':
                cfg.video = CFG_VIDEO_BIOS;
                scr_set_method(VIDEO_BIOS);
                break;
            case 'c':
                cfg_load_default_colours(cfg);
                break;
            case 'm':
                cfg_load_default_mono(cfg);
                break;
            case 's':
                if (video.adapter == ADAPTER_CGA) {
                    video.snow_check = 1;
                    cfg.snow = 1;
                }
                break;
            default:
                app_usage();
            }
        }
    }
}

void app_startup()
{
    scr_init();
    app_exit_remember_cursor();
    // Every way out closes the user file, which also takes back an Add the
    // end came in the middle of.
    app_set_exit_closer(user_close, user_add_undone);
    scr_hide_cursor();

    // A monochrome display gets the monochrome set, which is made for it and
    // needs no mapping on top.
    if (video.mono_mode || video.map_mono) {
        cfg_load_default_mono(cfg);
        video.map_mono = 0;
    } else {
        cfg_load_default_colours(cfg);
    }

    cfg_mouse_present = kb_mouse_init() != 0;
    if (cfg_mouse_present) {
        kb_set_mouse_mode(MOUSE_KEYS | MOUSE_POINTER);
        cfg.mouse = 1;
    } else {
        cfg.mouse = 0;
    }

    kb_flush();
    kb_idle_hook = app_status_refresh;
    app_status_file_check = app_follow_replaced_file;
    kb_set_idle_period(MS_STATUS_PERIOD);
    kb_on_key(KEY_ALT_X, app_quit_dialog, 0);
    plat_set_break_handler(app_exit);

    cfg.video = video.use_bios ? CFG_VIDEO_BIOS : CFG_VIDEO_DIRECT;
    cfg.snow = 0;
    cfg.beeps = 1;
    cfg.backups = 1;
    // The library reads no application state: the beep follows the live
    // Error beeps word through this pointer.
    kb_error_beep_setting = &cfg.beeps;

    plat_set_critical_handler(sys_critical_error);
}

void app_help_setup()
{
    std::snprintf(app_state.help_file_name, sizeof app_state.help_file_name, "%s", app_help_file_name());
    help_init(app_state.help_file_name, KEY_F1, cfg_attr(CLR_MENU_TEXT), cfg_attr(CLR_MENU_INFO),
        cfg_attr(CLR_MENU_HILITE), cfg_attr(CLR_MENU_BAR), sys_help_opened);
    help_set_window(HELP_TOP, HELP_LEFT, HELP_BOTTOM, HELP_RIGHT, BOX_SINGLE, true);
}

void app_cycle_end()
{
    user_close();
    win_close_all();
    app_status_reset();
}

void app_menu_loop()
{
    int failed_definitions = 0;
    for (;;) {
        app_main_menu();
        if (lib_status == 0)
            return;
        if (lib_status == 1) {
            failed_definitions = 0;
            app_quit_dialog();
            continue;
        }
        // A tree that could not be defined is tried again; memory that stays
        // short would otherwise keep the program spinning here with no menu
        // on the screen.
        if (app_menu_definition_failed()) {
            if (++failed_definitions >= APP_MENU_DEFINE_TRIES)
                app_memory_error();
        } else {
            failed_definitions = 0;
        }
    }
}

int app_info_switch(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg != "--help" && arg != "--version")
            continue;
        if (arg == "--help")
            std::fputs(APP_SYNTAX_TEXT, stdout);
        else
            std::fputs("zolt " ZOLT_VERSION "\n", stdout);
        // What could not be written is a failure, as a full disk is.
        const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
        if (!written)
            std::fprintf(stderr, "zolt: standard output: cannot be written: %s\n", std::strerror(errno));
        return written ? 0 : 1;
    }
    return -1;
}

int app_main(int argc, char** argv)
{
    app_startup();
    cfg_remove_leftover();
    cfg_read();
    app_parse_switches(argc, argv);

    bool config_checked = false;
    for (;;) {
        app_help_setup();
        const BoardStart start
            = board_open_for_changes(board_default(), cfg.backups != 0, grp_pack_recovered);
        const AddRecovery add = start.add;
        const std::string& add_why = start.add_why;
        // A file that could not be looked at, read or written: nothing can
        // be shown of files whose state is not known.
        if (add == AddRecovery::failed)
            app_fatal_message(add_why.c_str());
        if (!start.opened)
            app_cannot_open(USERS_BBS);
        // A change of the journal a crash left without its end: taken back
        // out of the files, or found in them.
        jrn_settle_if_free();
        app_draw_main_screen();
        kb_idle_hook = app_status_refresh;
        nav_first();
        grp_pack_recovery_note();
        if (add == AddRecovery::taken_back)
            app_show_note({ADD_TAKEN_BACK_TEXT, ADD_TAKEN_BACK_TEXT2});
        else if (add == AddRecovery::left_alone)
            app_show_note({ADD_LEFT_ALONE_TEXT, add_why.c_str(), ADD_LEFT_ALONE_TEXT2});
        // Said once a run: browsing and editing go on, Add and the pack refuse.
        if (!config_checked && user_config_too_short())
            app_show_note({USER_CONFIG_SHORT_TEXT, "Add and pAck are refused until it is mended."});
        config_checked = true;

        app_menu_loop();

        if (!restart_requested)
            app_exit();
        app_cycle_end();
    }
}

void app_reset() { app_state = AppState{}; }
