#include "app/settings/menu.h"

#include "app/dialog.h"
#include "app/exits.h"
#include "app/mainscreen.h"
#include "app/menutags.h"
#include "lib/input/keyboard.h"
#include "lib/input/menu.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/files.h"

#include <cstring>
#include <string>

Settings cfg_edit{};
bool cfg_colours_changed = false;
std::uint16_t restart_requested = 0;

namespace {

char* switch_text(int tag) { return app_switch_texts[tag - TAG_VIDEO]; }

// Tells the menu engine that an item's text changed.
void mark_for_redraw(int tag)
{
    if (MenuItem* it = menu_find(tag))
        it->redraw = 1;
}

// What the menu does once "Save changes and quit" returns.
void end_save_item_with(std::uint8_t flag)
{
    if (MenuItem* it = menu_find(TAG_SAVE_AND_QUIT))
        it->flags = static_cast<std::uint8_t>((it->flags & ~(ITEM_ENDS_MENU | ITEM_ENDS_TREE)) | flag);
}

// Where the new ZOLT.CFG is written before it takes the old one's place.
std::string work_file_name() { return plat_file_resolve(CFG_FILE_NAME) + ".new"; }

// The new file is written beside the old one and only then put in its
// place: a failure at any moment leaves ZOLT.CFG as it was.
bool replace_config_file(const Settings& s)
{
    std::uint8_t bytes[CFG_FILE_SIZE];
    cfg_to_bytes(s, bytes);
    const std::string target = plat_file_resolve(CFG_FILE_NAME);
    const std::string temp = work_file_name();
    PlatFile out;
    if (!out.open(temp.c_str(), PlatOpen::create_new))
        return false;
    // A full disk is said as any failed write is ("ZOLT.CFG could not be
    // written."), and the settings go on: the disk-error dialog's Abort
    // would end the program and leave the work file behind.
    out.set_full_disk_fails(true);
    bool ok = out.write(bytes, CFG_FILE_SIZE);
    ok = out.sync() && ok;
    ok = out.close() && ok;
    ok = ok && plat_file_replace(temp.c_str(), target.c_str());
    if (!ok)
        plat_file_remove(temp.c_str());
    return ok;
}

} // namespace

void cfg_show_onoff(int tag, std::uint16_t value)
{
    std::memcpy(switch_text(tag) + APP_SWITCH_TEXT_LEN - 3, value ? "On " : "Off", 3);
    mark_for_redraw(tag);
}

void cfg_show_video()
{
    std::memcpy(switch_text(TAG_VIDEO) + APP_SWITCH_TEXT_LEN - 6,
        cfg_edit.video == CFG_VIDEO_BIOS ? "  BIOS" : "Direct", 6);
    mark_for_redraw(TAG_VIDEO);
}

void cfg_menu_open()
{
    app_add_shadow();
    cfg_colours_changed = false;
    cfg_edit = cfg;
    cfg_show_video();
    cfg_show_onoff(TAG_SNOW, cfg_edit.snow);
    cfg_show_onoff(TAG_MOUSE, cfg_edit.mouse);
    cfg_show_onoff(TAG_BEEPS, cfg_edit.beeps);
    cfg_show_onoff(TAG_BACKUPS, cfg_edit.backups);
}

void cfg_toggle_video()
{
    if (cfg_edit.video == CFG_VIDEO_BIOS) {
        cfg_edit.video = CFG_VIDEO_DIRECT;
    } else {
        // Snow checking belongs to direct writes.
        cfg_edit.video = CFG_VIDEO_BIOS;
        cfg_edit.snow = 0;
        cfg_show_onoff(TAG_SNOW, cfg_edit.snow);
    }
    cfg_show_video();
}

void cfg_toggle_snow()
{
    if (video.adapter != ADAPTER_CGA) {
        kb_error_beep();
        return;
    }
    cfg_edit.snow = cfg_edit.snow ? 0 : 1;
    if (cfg_edit.snow) {
        cfg_edit.video = CFG_VIDEO_DIRECT;
        cfg_show_video();
    }
    cfg_show_onoff(TAG_SNOW, cfg_edit.snow);
}

void cfg_toggle_mouse()
{
    if (!cfg_mouse_present) {
        kb_error_beep();
        return;
    }
    cfg_edit.mouse = cfg_edit.mouse ? 0 : 1;
    cfg_show_onoff(TAG_MOUSE, cfg_edit.mouse);
}

void cfg_toggle_beeps()
{
    cfg_edit.beeps = cfg_edit.beeps ? 0 : 1;
    cfg_show_onoff(TAG_BEEPS, cfg_edit.beeps);
}

void cfg_toggle_backups()
{
    cfg_edit.backups = cfg_edit.backups ? 0 : 1;
    cfg_show_onoff(TAG_BACKUPS, cfg_edit.backups);
}

void cfg_write()
{
    if (!replace_config_file(cfg_edit)) {
        app_show_note({CFG_WRITE_FAILED});
        return;
    }
    menu_goto_tag(TAG_SAVE_AND_QUIT);
}

void cfg_remove_leftover() { plat_file_remove(work_file_name().c_str()); }

void cfg_save_and_quit()
{
    cfg = cfg_edit;
    cfg_apply();
    if (cfg_colours_changed) {
        // The status line would draw in the old colours over the screen that
        // is about to go; the new main screen installs it again.
        end_save_item_with(ITEM_ENDS_TREE);
        kb_idle_hook = nullptr;
        restart_requested = 1;
    } else {
        end_save_item_with(ITEM_ENDS_MENU);
    }
}

void cfg_menu_reset()
{
    cfg_edit = Settings{};
    cfg_colours_changed = false;
    restart_requested = 0;
}
