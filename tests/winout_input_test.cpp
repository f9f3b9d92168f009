// The two input routines of window output: a one-key choice and a short line
// editor, both echoing into the active window, fed by scripted keys.
#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/headless/headless.h"
#include "tests/testscreen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class WinInput : public ScreenTest {
protected:
    // The base set-up has to come first, as it prepares the screen the window opens on. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A window whose inside starts at screen (3, 11).
        ASSERT_NE(win_open(2, 10, 9, 40, BOX_SINGLE, 0x07, 0x17), 0);
    }

    // Reads from the start of the window's first row, so it shows an echo only if the input began
    // with the cursor at the top left.
    static std::string echoed(int len) { return headless_text(3, 11, len); }
    // Turns the screen cursor into window coordinates by taking off the inside's origin (3, 11).
    static std::pair<int, int> cursor()
    {
        int r = 0, c = 0;
        headless_cursor(r, c);
        return {r - 3, c - 11};
    }
};

} // namespace

// The keys x, q, 1 and F1 are not in "YN" and are swallowed without an echo; y matches without
// regard to case. The blank after Y and the cursor at column 1 show that a single character was
// echoed.
TEST_F(WinInput, AskCharTakesAllowedKeysInUpperCase)
{
    headless_type("xq1");
    headless_push_key(KEY_F1);
    headless_type("y");
    EXPECT_EQ(win_ask_char("YN", 'N'), 'Y');
    EXPECT_EQ(lib_status, 0);
    EXPECT_EQ(echoed(2), "Y ");
    EXPECT_EQ(cursor(), std::make_pair(0, 1));
    EXPECT_EQ(headless_keys_left(), 0u);
}

// Enter returns the default in upper case, whatever the case of the default or of the allowed
// list.
TEST_F(WinInput, AskCharEnterGivesTheDefault)
{
    struct Case {
        const char* allowed;
        char default_char;
        char result;
    };
    const Case cases[] = {
        {"YN", 'N', 'N'},
        {"YN", 'y', 'Y'},
        {"YN", 'Q', 'Q'}, // the default need not be allowed
        {"abc", 'b', 'B'},
    };
    for (const Case& c : cases) {
        // Also brings the cursor back to the top left, so that each echo lands where echoed reads
        // it.
        win_clear(0x17);
        headless_push_key(KEY_ENTER);
        EXPECT_EQ(win_ask_char(c.allowed, c.default_char), c.result) << c.allowed;
        EXPECT_EQ(echoed(1), std::string(1, c.result));
    }
}

// A default of 0 means there is none, so both Enters are read and dropped. With a carriage return
// in the allowed list, Enter is a choice like any other.
TEST_F(WinInput, AskCharWithoutDefaultIgnoresEnterUnlessAllowed)
{
    headless_push_keys({KEY_ENTER, KEY_ENTER});
    headless_type("b");
    EXPECT_EQ(win_ask_char("AB", 0), 'B');
    EXPECT_EQ(headless_keys_left(), 0u);
    headless_push_key(KEY_ENTER);
    EXPECT_EQ(win_ask_char("AB\r", 0), '\r');
}

// Esc gives result 0 with lib_status 1 and echoes nothing. The next successful answer sets
// lib_status back to 0.
TEST_F(WinInput, AskCharEsc)
{
    headless_push_key(KEY_ESC);
    EXPECT_EQ(win_ask_char("YN", 'N'), 0);
    EXPECT_EQ(lib_status, 1);
    EXPECT_EQ(echoed(1), " ");
    // While Esc may not abort, it is ignored like any other key.
    lib_esc_enabled = 0;
    headless_push_key(KEY_ESC);
    headless_type("n");
    EXPECT_EQ(win_ask_char("YN", 'N'), 'N');
    EXPECT_EQ(lib_status, 0);
    EXPECT_EQ(headless_keys_left(), 0u);
}

// The limit of 2 leaves the third byte of the buffer for the terminating zero. The c is dropped
// without ending the line, which still waits for Enter.
TEST_F(WinInput, GetsReadsUpToTheLimit)
{
    char buffer[3] = "zz";
    headless_type("abc");
    headless_push_key(KEY_ENTER);
    EXPECT_EQ(win_gets(buffer, 2), 0);
    EXPECT_EQ(lib_status, 0);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(echoed(3), "ab ");
    EXPECT_EQ(cursor(), std::make_pair(0, 2));
}

// The 2 is taken back from both buffer and screen, and the 3 goes into its place. A backspace on
// an empty line moves nothing.
TEST_F(WinInput, GetsBackspaceErasesTheEcho)
{
    char buffer[4] = {};
    headless_push_key(KEY_BACKSPACE); // nothing to erase yet
    headless_type("12");
    headless_push_key(KEY_BACKSPACE);
    headless_type("3");
    headless_push_key(KEY_ENTER);
    EXPECT_EQ(win_gets(buffer, 3), 0);
    EXPECT_STREQ(buffer, "13");
    EXPECT_EQ(echoed(3), "13 ");
    EXPECT_EQ(cursor(), std::make_pair(0, 2));
}

// The five ignored keys are as many as the limit allows, so if they were stored they would fill
// the line and "ok" would be lost.
TEST_F(WinInput, GetsIgnoresExtendedAndUnprintableKeys)
{
    char buffer[6] = {};
    headless_push_keys({KEY_F1, KEY_LEFT, 0x1E01 /* Ctrl-A */, KEY_TAB, 0x00E9 /* a byte above 7Eh */});
    headless_type("ok");
    headless_push_key(KEY_ENTER);
    EXPECT_EQ(win_gets(buffer, 5), 0);
    EXPECT_STREQ(buffer, "ok");
    EXPECT_EQ(echoed(3), "ok ");
}

// Esc discards the "ab" already typed and returns 1, the value also left in lib_status. Unlike
// win_ask_char, win_gets heeds Esc with lib_esc_enabled at 0.
TEST_F(WinInput, GetsEscEmptiesTheBuffer)
{
    char buffer[4] = {};
    headless_type("ab");
    headless_push_key(KEY_ESC);
    EXPECT_EQ(win_gets(buffer, 3), 1);
    EXPECT_EQ(lib_status, 1);
    EXPECT_STREQ(buffer, "");
    // Esc ends the line even while it may not abort menus and forms.
    lib_esc_enabled = 0;
    headless_push_key(KEY_ESC);
    EXPECT_EQ(win_gets(buffer, 3), 1);
}

// Without a window both routines leave the waiting key in the queue, and win_gets leaves the
// buffer as it was. The 0 from win_ask_char is the same as for Esc; lib_status tells them apart, 4
// here and 1 there.
TEST_F(WinInput, NoWindowReadsNoKey)
{
    win_close_all();
    headless_type("y");
    char buffer[2] = "x";
    EXPECT_EQ(win_ask_char("Y", 'Y'), 0);
    EXPECT_EQ(lib_status, 4);
    EXPECT_EQ(win_gets(buffer, 1), 4);
    EXPECT_STREQ(buffer, "x");
    EXPECT_EQ(headless_keys_left(), 1u);
}
