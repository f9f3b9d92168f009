#include "app/editor.h"

#include "app/dialog.h"
#include "app/exits.h"
#include "app/mainscreen.h"
#include "app/recsave.h"
#include "app/recshow.h"
#include "app/settings/config.h"
#include "core/fieldcheck.h"
#include "core/journal.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/input/form.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/input/txt.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"

#include <array>
#include <cstring>
#include <functional>
#include <string_view>

namespace {

// The checks of the text, date, time, yes/no and flag fields: not blank,
// and the field's words when it is.
int valid_name(char* text) { return rec_valid_blank_with(text, REC_NAME_NOTICE); }
int valid_city(char* text) { return rec_valid_blank_with(text, REC_CITY_NOTICE); }
int valid_password(char* text) { return rec_valid_blank_with(text, REC_PASSWORD_NOTICE); }
int valid_date(char* text) { return rec_valid_blank_with(text, REC_DATE_NOTICE); }
int valid_time(char* text) { return rec_valid_blank_with(text, REC_TIME_NOTICE); }
int valid_yesno(char* text) { return rec_valid_blank_with(text, REC_YESNO_NOTICE); }
int valid_flags(char* text) { return rec_valid_blank_with(text, REC_FLAGS_NOTICE); }

// One field of the editor's form, in the order Tab moves through them: the
// main screen's left column top to bottom, then the right column. A flag
// entry names the first bit of its byte and edits the whole byte.
struct EditField {
    std::int16_t field;
    bool flag_byte;
    FormCheck check;
};

constexpr std::array<EditField, REC_EDIT_FIELDS> edit_fields{{
    {FLD_NAME, false, valid_name},
    {FLD_CITY_STATE, false, valid_city},
    {FLD_PASSWORD, false, valid_password},
    {FLD_SEC_LEVEL, false, rec_valid_number},
    {FLD_DATA_PHONE, false, rec_valid_phone},
    {FLD_HOME_PHONE, false, rec_valid_phone},
    {FLD_DATE_LAST_ON, false, valid_date},
    {FLD_TIME_LAST_ON, false, valid_time},
    {FLD_NUM_TIMES_ON, false, rec_valid_number},
    {FLD_ELAPSED_TIME, false, rec_valid_number},
    {FLD_HIGH_MSG_READ, false, rec_valid_number},
    {FLD_TIMES_POSTED, false, rec_valid_number},
    {FLD_NUM_UPLOADS, false, rec_valid_number},
    {FLD_NUM_DOWNLOADS, false, rec_valid_number},
    {FLD_UPLOAD_K, false, rec_valid_number},
    {FLD_DOWNLOAD_K, false, rec_valid_number},
    {FLD_TODAY_K, false, rec_valid_number},
    {FLD_CREDIT, false, rec_valid_number},
    {FLD_PENDING, false, rec_valid_number},
    {FLD_SCRN_LEN, false, rec_valid_number},
    {FLD_DELETED, false, valid_yesno},
    {FLD_SCRN_CLR_CODES, false, valid_yesno},
    {FLD_MORE_PROMPT, false, valid_yesno},
    {FLD_ANSI_GRAPHICS, false, valid_yesno},
    {FLD_NO_KILL, false, valid_yesno},
    {FLD_IGNORE_DNL_HRS, false, valid_yesno},
    {FLD_FULL_SCRN_EDIT, false, valid_yesno},
    {FLD_FLAG_A1, true, valid_flags},
    {FLD_FLAG_B1, true, valid_flags},
    {FLD_FLAG_C1, true, valid_flags},
    {FLD_FLAG_D1, true, valid_flags},
}};

// The main bar's hot keys that PgUp and PgDn hand on: Previous or Next, then
// Edit, so that the editor goes on with the neighbouring record.
constexpr KeyCode KEY_LETTER_P = 0x1950;
constexpr KeyCode KEY_LETTER_N = 0x314E;
constexpr KeyCode KEY_LETTER_E = 0x1245;

// The box line that the key hint covers while the form runs: as many double
// lines as the hint has characters.
constexpr char BOX_LINE = '\xCD';
constexpr std::size_t HINT_LEN = std::char_traits<char>::length(REC_EDIT_HINT);
static_assert(HINT_LEN == 26);
constexpr int EDIT_HINT_ROW = 1;

// The editor's state, one struct so that its reset is one assignment.
struct EditorState {
    // What the operator typed into an edit that was not saved: the screen
    // shows the disk's record, and the next Edit of that record, as long as
    // it is as the screen showed it then, offers the typing again.
    bool draft_kept = false;
    std::uint16_t draft_place = 0;
    UserRecord draft_base{};
    WorkRecord draft{};
    // The keys that PgUp or PgDn want to queue once the form is really
    // accepted. The key source cannot stuff them at once: when the current
    // field fails its check the form goes on, and the letters would then
    // reach the field as typed characters. The form calling its key source
    // again is the sign that the acceptance failed, so every call forgets
    // what an earlier one left here.
    std::array<KeyCode, 2> pending_keys{};
    bool keys_pending = false;
    bool keys_queued = false; // the last save queued PgUp's or PgDn's letters
};
EditorState editor;

struct EditActive {
    EditActive() { rec_set_edit_active(true); }
    ~EditActive() { rec_set_edit_active(false); }
};

void set_pending(KeyCode first, KeyCode second)
{
    editor.pending_keys = {first, second};
    editor.keys_pending = true;
}

void queue_pending()
{
    editor.keys_queued = editor.keys_pending;
    if (!editor.keys_pending)
        return;
    editor.keys_pending = false;
    for (const KeyCode k : editor.pending_keys)
        if (kb_stuff_key(k) != 0)
            break; // without the first letter the second has no meaning
}

// Whether the current record is one that lies in the file. An empty file has
// none: writing record 0 there would add a user without the last-read record
// that Add appends.
bool current_record_exists() { return cur_rec < user_record_count(); }

void refuse()
{
    kb_error_beep();
    kb_flush();
}

enum class EditOutcome { saved, abandoned, write_failed };

// How an accepted form is stored: Edit writes the record over its old self
// (merged with what another program changed meanwhile), Add appends a new
// user to both files.
using SaveRoutine = std::function<SaveResult()>;

// A word of Add's on the description line (the new user was not saved, the
// file is full), for as long as the notice lives. The menu bar does not
// draw its description again when Add returns, so the line is put back as
// it was when the notice ends; without memory to keep it the word is not
// given, as it would stand there after a later save that succeeded.
class DescNotice {
public:
    explicit DescNotice(const char* text)
        : text_(text)
    {
    }
    DescNotice(const DescNotice&) = delete;
    DescNotice& operator=(const DescNotice&) = delete;
    ~DescNotice()
    {
        if (saved_)
            scr_restore_area(saved_);
    }

    void show()
    {
        if (!saved_)
            saved_ = scr_save_area(MS_DESC_ROW, 0, MS_DESC_ROW, 79);
        if (!saved_)
            return;
        const Attr a = cfg_attr(CLR_MENU_INFO);
        win_fill(MS_DESC_ROW, 0, MS_DESC_ROW, 79, ' ', a);
        win_puts_at(MS_DESC_ROW, 1, a, text_);
    }

private:
    const char* text_;
    SavedArea* saved_ = nullptr;
};

// Add's save: the new user into both files, at the end of USERS.BBS as it
// is under the lock (another program may have appended users since the form
// opened). A CONFIG.BBS or LASTREAD.BBS that cannot be read ends the program
// with both files as they were, as no Add can go on without them; a write
// that failed, or a lock not taken, offers the form again.
SaveResult append_user()
{
    std::uint16_t placed = 0;
    switch (rec_save_new_user(&placed)) {
    case AddResult::added:
        user_set_current(placed);
        return SaveResult::saved;
    case AddResult::added_journal_stands:
        // Saved, but the journal left standing would have the next start
        // take it for an Add cut short: the operator must know.
        user_set_current(placed);
        app_show_note({USER_JOURNAL_STANDS_TEXT, USER_JOURNAL_STANDS_TEXT2});
        return SaveResult::saved;
    case AddResult::config_unreadable:
        app_cannot_open(CONFIG_BBS);
    case AddResult::lastread_unopenable:
        app_cannot_open(LASTREAD_BBS);
    case AddResult::no_memory:
        app_memory_error();
    case AddResult::not_added:
    case AddResult::config_too_short:
    case AddResult::locked:
    case AddResult::replaced:
        break;
    }
    return SaveResult::refused;
}

// The way back from a change just saved, on the description line: it
// stands there until the menu bar draws its description again.
void show_way_back(std::uint32_t change)
{
    // A save that goes on to another record (PgUp, PgDn) leaves the line
    // to the menu bar, which the letters it queued go through.
    if (change == 0 || editor.keys_queued)
        return;
    const Attr a = cfg_attr(CLR_MENU_INFO);
    win_fill(MS_DESC_ROW, 0, MS_DESC_ROW, 79, ' ', a);
    win_puts_at(MS_DESC_ROW, 1, a, jrn_way_back(change).c_str());
}

// After a save that was refused or failed: the current record as the disk
// holds it now, read afresh (a failed write may have changed it, another
// program may have), or the image last read when it cannot be read.
void show_stored(const UserRecord& last_read)
{
    const std::uint16_t bof = at_bof;
    const std::uint16_t eof = at_eof;
    user_forget_cache();
    if (user_load(cur_rec) != 0) {
        user_rec = last_read;
        rec_unpack();
        user_set_bof(bof);
        user_set_eof(eof);
    }
    rec_show();
}

// A refusal that says why on the description line until the next key,
// which then does what it always does.
void refuse_with(const char* text)
{
    refuse();
    DescNotice notice(text);
    notice.show();
    const KeyCode key = kb_read_key();
    if (kb_stuff_key(key) != 0)
        app_memory_error();
}

// Defines the form over the WorkRecord in the active (main) window.
void define_form()
{
    if (form_begin(cfg_attr(CLR_TEXT2), cfg_attr(CLR_INPUT_FIELD)) != 0)
        app_memory_error();
    for (const EditField& e : edit_fields) {
        const FieldDef& def = FieldTable[static_cast<std::size_t>(e.field)];
        char* buffer
            = e.flag_byte ? rec_flag_group_text((e.field - FLD_FLAG_A1) / 8) : rec_field_text(e.field);
        const char* mask = e.flag_byte ? REC_FLAG_BYTE_MASK : def.mask;
        const auto flags = static_cast<std::uint16_t>(e.flag_byte ? 0 : def.options);
        const std::uint8_t mode = def.type == FT_NUMBER ? FORM_MODE_REPLACE : FORM_MODE_KEEP;
        // The table is fixed and lies on the screen, so a refused field can
        // only mean that memory ran out.
        if (form_field(def.row, def.value_col, buffer, mask, flags, mode, e.check, 0) != 0)
            app_memory_error();
    }
    if (form_set_key_source(rec_edit_keys, nullptr) != 0
        || form_set_notice(MS_DESC_ROW, cfg_attr(CLR_MENU_INFO)) != 0)
        app_memory_error();
}

// The editor over the WorkRecord as it stands, storing it with save when
// the form is accepted. A record saved is shown as it now stands in the
// file: fields the operator left blank show what was stored for them (N, 0),
// and every text as the record holds it. A save that asks to edit again
// (another program changed the same fields) has put the merged record into
// the WorkRecord, and the form opens over it once more.
EditOutcome edit_work_record(const SaveRoutine& save)
{
    editor.keys_pending = false;
    const EditActive active;
    win_center(EDIT_HINT_ROW, cfg_attr(CLR_STATUS_LINE), REC_EDIT_HINT);
    help_push(REC_HELP_EDITOR);

    EditOutcome outcome = EditOutcome::abandoned;
    editor.keys_queued = false;
    for (;;) {
        define_form();
        if (form_read() != 0)
            break;
        const SaveResult saved = save();
        if (saved == SaveResult::saved) {
            outcome = EditOutcome::saved;
            rec_unpack();
            rec_show();
            queue_pending();
            break;
        }
        if (saved == SaveResult::refused) {
            // The critical-error dialog or a note has already spoken; the
            // beep also covers the failures that raise none. The WorkRecord
            // keeps what the operator typed (Add offers it again); what the
            // screen shows once the form is gone is the caller's.
            outcome = EditOutcome::write_failed;
            kb_error_beep();
            break;
        }
        // Edit again: PgUp's or PgDn's letters go with the save not made.
        editor.keys_pending = false;
        rec_show();
        win_center(EDIT_HINT_ROW, cfg_attr(CLR_STATUS_LINE), REC_EDIT_HINT);
    }
    editor.keys_pending = false;

    help_drop();
    rec_show_password();
    scr_hide_cursor();
    char line[HINT_LEN + 1];
    std::memset(line, BOX_LINE, HINT_LEN);
    line[HINT_LEN] = '\0';
    win_center(EDIT_HINT_ROW, cfg_attr(CLR_MAIN_WINDOW), line);
    return outcome;
}

} // namespace

// ---------------------------------------------------------------------------
// The editor

void rec_edit()
{
    if (!current_record_exists()) {
        refuse();
        return;
    }
    // The image the form starts from: the save merges against it. The
    // UserRecord buffer goes on holding what the disk held (a save that is
    // refused leaves it so), never the operator's unsaved image.
    EditSave edit;
    edit.place = cur_rec;
    edit.base = user_rec;
    if (editor.draft_kept && editor.draft_place == cur_rec
        && std::memcmp(editor.draft_base.bytes, user_rec.bytes, USER_RECORD_SIZE) == 0)
        work_rec = editor.draft;
    editor.draft_kept = false;
    bool again = false;
    const EditOutcome outcome = edit_work_record([&edit, &again] {
        rec_pack();
        edit.ours = user_rec;
        user_rec = edit.base;
        const SaveResult saved = rec_save_edit(edit);
        if (saved != SaveResult::refused)
            user_set_current(edit.place);
        if (saved == SaveResult::edit_again) {
            user_rec = edit.ours;
            rec_unpack();
            user_rec = edit.base;
            again = true;
        }
        return saved;
    });
    // Abandoned after editing again: the record as the other program left
    // it, not the merged texts the form showed.
    if (outcome == EditOutcome::abandoned && again) {
        rec_unpack();
        rec_show();
    }
    // Not saved: the screen shows what the disk holds, never a value that
    // only the form had.
    if (outcome == EditOutcome::write_failed) {
        const WorkRecord typed = work_rec;
        show_stored(edit.base);
        editor.draft_kept = true;
        editor.draft_place = cur_rec;
        editor.draft_base = user_rec;
        editor.draft = typed;
    }
    if (outcome == EditOutcome::saved)
        show_way_back(edit.change);
}

KeyCode rec_edit_keys(int* accept)
{
    (void)accept; // every key goes through the form's own key table
    editor.keys_pending = false;
    const KeyCode key = kb_read_key();
    switch (key) {
    case KEY_F10:
        return KEY_CTRL_ENTER;
    case KEY_UP:
        return KEY_SHIFT_TAB;
    case KEY_DOWN:
        return KEY_TAB;
    case KEY_PGUP:
        set_pending(KEY_LETTER_P, KEY_LETTER_E);
        return KEY_CTRL_ENTER;
    case KEY_PGDN:
        set_pending(KEY_LETTER_N, KEY_LETTER_E);
        return KEY_CTRL_ENTER;
    case KEY_CTRL_Y:
        // Home, then blank to the end: the whole current field and no other
        // (the form's own Ctrl-Y would blank every later field too).
        (void)kb_stuff_key(KEY_CTRL_U);
        return KEY_HOME;
    default:
        return key;
    }
}

// ---------------------------------------------------------------------------
// Field checks

int rec_valid_blank_with(char* text, const char* notice)
{
    if (text && !txt_is_blank(text))
        return 0;
    kb_error_beep();
    // Outside a form (a check called on its own) there is no line to say it
    // on, and the call changes nothing.
    if (notice != nullptr)
        (void)form_refuse_with(notice);
    return 1;
}

int rec_valid_nonblank(char* text) { return rec_valid_blank_with(text, nullptr); }

int rec_valid_number(char* text)
{
    if (text)
        txt_left_justify(text);
    if (const int blank = rec_valid_blank_with(text, REC_NUMBER_NOTICE); blank != 0)
        return blank;
    // Five digits reach 99999: one past 16 bits is refused here, with the
    // range on the description line, rather than stored cut to 16 bits.
    return app_check_number(text, REC_NUMBER_MAX, REC_NUMBER_NOTICE);
}

int rec_valid_phone(char* text)
{
    if (text != nullptr) {
        if (const int at = rec_phone_problem(text); at != 0) {
            kb_error_beep();
            (void)form_refuse_with(REC_PHONE_NOTICE);
            return at;
        }
    }
    return rec_valid_blank_with(text, REC_PHONE_NOTICE);
}

// ---------------------------------------------------------------------------
// Delete

void rec_delete()
{
    if (!current_record_exists()) {
        refuse();
        return;
    }
    if (win_open(9, 26, 13, 52, 0, cfg_attr(CLR_TEXT3), cfg_attr(CLR_TEXT3)) == 0)
        app_memory_error();
    app_add_shadow();
    help_set_category(REC_HELP_DELETE);
    // Esc A sets the colour of the default answer that the cursor stands on.
    win_printf("\n%s\eA%cN\b", REC_DELETE_QUESTION, static_cast<char>(cfg_attr(CLR_INPUT_FIELD)));
    kb_flush();
    scr_show_cursor();
    const char answer = win_ask_char("YN", 'N');
    win_close();
    scr_hide_cursor();
    if (answer != 'Y')
        return;

    // Kept so that a record that could not be written is shown again as it
    // stands in the file, not as marked. The mark goes on the record as the
    // disk holds it at the save, read again under its lock: what another
    // program wrote since it was shown stays.
    const UserRecord old_user = user_rec;
    std::uint16_t place = cur_rec;
    std::uint32_t change = 0;
    editor.keys_queued = false;
    if (rec_save_deletion(place, old_user, &change) == SaveResult::saved) {
        user_set_current(place);
        rec_unpack();
        rec_show();
    } else {
        kb_error_beep();
        show_stored(old_user);
    }
    show_way_back(change);
}

// ---------------------------------------------------------------------------
// Add

void user_add()
{
    const std::uint16_t number = user_new_record_number();
    if (number == USER_NO_ROOM) {
        refuse_with(USER_FILE_FULL_TEXT);
        return;
    }
    // Asked before the form opens, so that nobody types a user who cannot be
    // saved; a CONFIG.BBS that cannot be read at all is the save's to report.
    if (user_config_too_short()) {
        refuse_with(USER_CONFIG_SHORT_TEXT);
        return;
    }
    const std::uint16_t old_rec = cur_rec;
    user_set_current(number);
    work_rec = WorkRecord{};
    // The new user's unused bytes and attribute bit 7 start clear rather
    // than as copies of the record that was current before.
    user_rec = UserRecord{};

    // A save that failed took the new user back out of both files; the form
    // comes again with what the operator typed, until the save succeeds or
    // the operator gives up with Esc.
    DescNotice notice(USER_ADD_UNDONE_TEXT);
    while (edit_work_record(append_user) == EditOutcome::write_failed)
        notice.show();

    if (user_load(cur_rec) != 0) {
        user_set_current(old_rec);
        user_load(cur_rec);
        rec_show();
        return;
    }
    user_set_eof(0);
}

void rec_editor_reset()
{
    editor = EditorState{};
    rec_set_edit_active(false);
}
