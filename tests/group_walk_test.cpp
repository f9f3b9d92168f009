// The per-record line of the group commands, against the formatted output
// it stands for: the program's text formatted, the name written literally.
#include "app/group/walk.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "tests/testscreen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

class GroupLine : public ScreenTest {
protected:
    // A dialog-sized window whose cursor starts on its last line, so that
    // every line written scrolls it as a walk's lines do.
    static void open_dialog()
    {
        ASSERT_NE(win_open(3, 2, 21, 77, BOX_DOUBLE, 0x1F, 0x1F), 0);
        win_goto(17, 0);
    }
};

} // namespace

TEST_F(GroupLine, SaysWhatTheFormattedLineSays)
{
    const struct {
        Attr label_attr;
        const char* label;
        Attr rest_attr;
        std::uint16_t n;
        const char* name;
    } cases[] = {
        {0x1E, "Updating:", 0x1F, 0, "John Smith"},
        {0x1F, "Deleting:", 0x1E, 65534, ""},
        {0x1E, "Marked for deletion:", 0x1F, 12345, "A Name Of Thirty-Five Characters..."},
        {0x1E, "Printing:", 0x1F, 7,
            "Esc \033A\x4F"
            "coloured\033X inside"},
        {0x1E, "Deleting:", 0x1F, 8, "\033EW\033R\x02\033C\x01spoof\n\r\t\b\033"},
        {0x1E, "Printing:", 0x00, 99, "cut at the attribute"},
        {0x00, "Printing:", 0x1F, 99, "nothing shown"},
    };
    for (const auto& c : cases) {
        open_dialog();
        win_printf("\eA%c%s  \eA%c%u ", c.label_attr, c.label, c.rest_attr, static_cast<unsigned>(c.n));
        // The name is the record's: every byte of it a cell. An attribute of
        // 0 ends the formatted text, and the line with it.
        if (c.label_attr != 0 && c.rest_attr != 0) {
            win_puts_literal(c.name);
            win_puts("\n");
        }
        const Screen formatted = snapshot();
        const auto formatted_cursor = screen_cursor();
        win_close();

        open_dialog();
        grp_say_record(c.label_attr, c.label, c.rest_attr, c.n, c.name);
        EXPECT_EQ(snapshot(), formatted) << c.label << ' ' << c.n;
        EXPECT_EQ(screen_cursor(), formatted_cursor) << c.label << ' ' << c.n;
        win_close();
    }
}
