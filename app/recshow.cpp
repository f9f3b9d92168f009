#include "app/recshow.h"

#include "app/mainscreen.h"
#include "app/settings/config.h"
#include "core/record.h"
#include "lib/input/txt.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"

#include <cstdio>
#include <cstring>

namespace {

// Set while the editor's form is up.
bool edit_active = false;

// Writes text at a window position, filled with blanks or cut to width. The
// value areas have fixed widths; a short value must wipe what the previous
// record left there, a long one must not run into the next label.
void put_value(int row, int col, const char* text, int width)
{
    char buf[40];
    const int w = width < static_cast<int>(sizeof buf) ? width : static_cast<int>(sizeof buf) - 1;
    std::snprintf(buf, sizeof buf, "%s", text);
    txt_pad(buf, w);
    win_puts_at(row, col, cfg_attr(CLR_TEXT2), buf);
}

void put_field(int field, const char* text)
{
    const FieldDef& f = FieldTable[field];
    win_puts_at(f.row, f.value_col, cfg_attr(CLR_TEXT2), text);
}

} // namespace

bool rec_edit_active() { return edit_active; }

void rec_set_edit_active(bool active) { edit_active = active; }

void rec_clear_values()
{
    for (const FieldDef& f : FieldTable)
        win_fill(f.row, f.value_col, f.row, f.value_col + f.width - 1, ' ', cfg_attr(CLR_MAIN_WINDOW));
}

void rec_show_password()
{
    txt_trim_right(txt_trim_left(work_rec.password));
    const std::size_t n = std::strlen(work_rec.password);
    char masked[sizeof work_rec.password];
    std::memset(masked, '*', n);
    masked[n] = '\0';
    const FieldDef& f = FieldTable[FLD_PASSWORD];
    put_value(f.row, f.value_col, masked, f.width);
}

void rec_show()
{
    rec_clear_values();

    const FieldDef& name = FieldTable[FLD_NAME];
    put_value(name.row, name.value_col, work_rec.name, name.width);
    const FieldDef& city = FieldTable[FLD_CITY_STATE];
    put_value(city.row, city.value_col, work_rec.city_state, city.width);
    rec_show_password();

    put_field(FLD_DATA_PHONE, work_rec.data_phone);
    put_field(FLD_HOME_PHONE, work_rec.home_phone);
    put_field(FLD_TIME_LAST_ON, work_rec.time_last_on);
    put_field(FLD_DATE_LAST_ON, work_rec.date_last_on);

    for (int i = 0; i < REC_YESNO_FIELDS; ++i)
        put_field(FLD_DELETED + i, work_rec.yesno[i]);

    // Each flag byte's eight characters stand under the digits 1 to 8.
    for (int g = 0; g < REC_FLAG_BYTES; ++g)
        win_puts_at(MS_FLAG_FIRST_ROW + g, MS_FLAG_VALUE_COL, cfg_attr(CLR_TEXT2), work_rec.flags[g]);

    for (int i = 0; i < REC_NUMBER_FIELDS; ++i)
        put_field(FLD_CREDIT + i, work_rec.numbers[i]);

    app_status_refresh();
}

void rec_show_on_main_window()
{
    Window* const active = win_active;
    Window* const main = win_find(app_main_window());
    if (main == nullptr)
        return;
    win_active = main;
    rec_show();
    win_active = active;
}
