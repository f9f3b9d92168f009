// Key decoding of the terminal host, fed with the bytes real terminals send
// (their terminfo entries loaded by name).
#include "platform/terminal/keydecode.h"
#include "platform/terminal/keyload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr long kStart = 1000;

struct Decoded {
    std::vector<KeyCode> keys;
    std::vector<KdMouseReport> mouse;
    int breaks = 0;
    int suspends = 0;
};

void collect(KeyDecoder& d, Decoded& out)
{
    KdEvent e{};
    while (kd_take(d, e)) {
        switch (e.kind) {
        case KdEventKind::key:
            out.keys.push_back(e.key);
            break;
        case KdEventKind::mouse:
            out.mouse.push_back(e.mouse);
            break;
        case KdEventKind::brk:
            ++out.breaks;
            break;
        case KdEventKind::suspend:
            ++out.suspends;
            break;
        }
    }
}

// Feeds bytes as one burst at a given moment (taking the events after each
// byte, as the host does), then lets the escape delay pass.
Decoded decode_at(KeyDecoder& d, const std::string& bytes, long now_ms)
{
    Decoded out;
    for (char c : bytes) {
        kd_feed(d, static_cast<unsigned char>(c), now_ms);
        collect(d, out);
    }
    kd_expire(d, now_ms + KD_ESC_DELAY_MS);
    collect(d, out);
    return out;
}

// The same at the decoder's first moment.
Decoded decode(KeyDecoder& d, const std::string& bytes) { return decode_at(d, bytes, kStart); }

std::string hex(const std::vector<KeyCode>& keys)
{
    std::string s;
    char buf[8];
    for (KeyCode k : keys) {
        std::snprintf(buf, sizeof buf, "%04X ", k);
        s += buf;
    }
    return s;
}

std::string printable(const std::string& bytes)
{
    std::string s;
    char buf[8];
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            s += "\\e";
        } else if (c < 0x20 || c >= 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            s += buf;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

struct KeyCase {
    std::string bytes;
    std::vector<KeyCode> keys;
};

void expect_keys(const char* term, const std::vector<KeyCase>& cases)
{
    KeyDecoder d;
    ASSERT_TRUE(kd_setup(d, term)) << term;
    for (const KeyCase& c : cases) {
        const Decoded got = decode(d, c.bytes);
        EXPECT_EQ(hex(got.keys), hex(c.keys)) << term << ": " << printable(c.bytes);
        EXPECT_EQ(got.breaks, 0) << term << ": " << printable(c.bytes);
        EXPECT_EQ(got.suspends, 0) << term << ": " << printable(c.bytes);
        EXPECT_TRUE(got.mouse.empty()) << term << ": " << printable(c.bytes);
    }
}

// Keys every terminal type sends the same way (single bytes, Alt as ESC).
const std::vector<KeyCase> kCommonKeys = {
    {"a", {0x1E61}}, {"A", {0x1E41}}, {"z", {0x2C7A}}, {"1", {0x0231}}, {"!", {0x0221}}, {".", {KEY_PERIOD}},
    {" ", {KEY_SPACE}}, {"~", {0x297E}}, {"\r", {KEY_ENTER}}, // Enter
    {"\n", {KEY_CTRL_ENTER}}, // Ctrl-J: Ctrl-Enter
    {"\t", {KEY_TAB}}, // Tab
    {std::string(1, '\0'), {KEY_CTRL_2}}, // Ctrl-Space, Ctrl-@
    {"\x12", {KEY_CTRL_R}}, // Ctrl-R
    {"\x14", {KEY_CTRL_T}}, // Ctrl-T
    {"\x15", {KEY_CTRL_U}}, // Ctrl-U
    {"\x19", {KEY_CTRL_Y}}, // Ctrl-Y
    {"\x1b", {KEY_ESC}}, // a lone Esc, after the delay
    {"\x1bx", {KEY_ALT_X}}, // Alt-X
    {"\x1bX", {KEY_ALT_X}}, // Alt-Shift-X is Alt-X
    {"\x1b"
     "a",
        {0x1E00}}, // Alt-A
    {"\x1bq", {0x1000}}, // Alt-Q
    {"\x1b"
     "1",
        {KEY_ALT_1}}, // Alt-1
    {"\x1b"
     "9",
        {0x8000}}, // Alt-9
    {"\x1b"
     "0",
        {0x8100}}, // Alt-0
    {"\x1b-", {0x8200}}, // Alt--
    {"\x1b=", {0x8300}}, // Alt-=
    {"\x1b!", {KEY_ALT_1}}, // Alt-Shift-1 is Alt-1
    {"\x1b\x7f", {KEY_ALT_BACKSPACE}}, // Alt-Backspace
    {"\x1b\r", {KEY_ALT_ENTER}}, // Alt-Enter
    {"\x1bO", {0x1800}}, // Alt-O alone, after the delay
    {"\x1b[", {0x1A00}}, // Alt-[ alone, after the delay
    {"\x1b\x1b", {KEY_ESC, KEY_ESC}}, {"ab\r", {0x1E61, 0x3062, KEY_ENTER}},
    {"\x1b[Aab", {KEY_UP, 0x1E61, 0x3062}}, {"\x1bxy", {KEY_ALT_X, 0x1579}}, // Alt-X, then Y typed quickly
    // xterm's forms, which every terminal here understands or passes on
    {"\x1b[A", {KEY_UP}}, {"\x1b[B", {KEY_DOWN}}, {"\x1b[C", {KEY_RIGHT}}, {"\x1b[D", {KEY_LEFT}},
    {"\x1bOA", {KEY_UP}}, {"\x1bOD", {KEY_LEFT}}, {"\x1b[1;5A", {KEY_CTRL_UP}}, // Ctrl-Up
    {"\x1b[1;5B", {KEY_CTRL_DOWN}}, // Ctrl-Down
    {"\x1b[1;5D", {KEY_CTRL_LEFT}}, // Ctrl-Left
    {"\x1b[1;5C", {KEY_CTRL_RIGHT}}, // Ctrl-Right
    {"\x1b[1;5H", {KEY_CTRL_HOME}}, // Ctrl-Home
    {"\x1b[1;5F", {KEY_CTRL_END}}, // Ctrl-End
    {"\x1b[5;5~", {KEY_CTRL_PGUP}}, // Ctrl-PgUp
    {"\x1b[6;5~", {KEY_CTRL_PGDN}}, // Ctrl-PgDn
    {"\x1b[1;6D", {KEY_CTRL_LEFT}}, // Ctrl-Shift-Left
    {"\x1b[1;3A", {KEY_ALT_UP}}, // Alt-Up
    {"\x1b[1;2A", {KEY_UP}}, // Shift-Up: the BIOS gives Up
    {"\x1b[3;5~", {KEY_CTRL_DEL}}, // Ctrl-Del
    {"\x1b[2;3~", {KEY_ALT_INS}}, // Alt-Ins
    {"\x1b\x1b[A", {KEY_ALT_UP}}, // Alt-Up as ESC and the key
    {"\x1bO5A", {KEY_CTRL_UP}}, // Ctrl-Up with the modifier after SS3
    {"\x1b[Z", {KEY_SHIFT_TAB}}, // Shift-Tab
    {"\x1b[2~", {KEY_INS}}, {"\x1b[3~", {KEY_DEL}}, {"\x1b[5~", {KEY_PGUP}}, {"\x1b[6~", {KEY_PGDN}},
    {"\x1b[15~", {KEY_F5}}, {"\x1b[17~", {KEY_F6}}, {"\x1b[21~", {KEY_F10}}, {"\x1b[23~", {KEY_F11}},
    {"\x1b[24~", {KEY_F12}}, {"\x1b[1;2P", {KEY_SHIFT_F1}}, // Shift-F1
    {"\x1b[15;2~", {KEY_SHIFT_F5}}, // Shift-F5
    {"\x1b[24;2~", {KEY_SHIFT_F12}}, // Shift-F12
    {"\x1b[1;5P", {KEY_CTRL_F1}}, // Ctrl-F1
    {"\x1b[21;5~", {KEY_CTRL_F10}}, // Ctrl-F10
    {"\x1b[24;5~", {KEY_CTRL_F12}}, // Ctrl-F12
    {"\x1b[1;3P", {KEY_ALT_F1}}, // Alt-F1
    {"\x1b[21;3~", {KEY_ALT_F10}}, // Alt-F10
    {"\x1b[23;3~", {KEY_ALT_F11}}, // Alt-F11
    {"\x1bOn", {KEY_PAD_PERIOD}}, // keypad "." in application mode
    {"\x1bOM", {KEY_ENTER}}, // keypad Enter
    {"\x1bOp", {KEY_PAD_0}}, // keypad 0
    {"\x1bOy", {KEY_PAD_9}}, // keypad 9
    {"\x1bOk", {KEY_PAD_PLUS}}, // keypad +
    // Ctrl-Enter and others as the terminal's own reports
    {"\x1b[13;5u", {KEY_CTRL_ENTER}}, {"\x1b[27;5;13~", {KEY_CTRL_ENTER}}, {"\x1b[13u", {KEY_ENTER}},
    {"\x1b[13;3u", {KEY_ALT_ENTER}}, {"\x1b[106;5u", {KEY_CTRL_ENTER}}, // Ctrl-J reported: Ctrl-Enter as well
    {"\x1b[27;5;106~", {KEY_CTRL_ENTER}}, {"\x1b[114;5u", {KEY_CTRL_R}}, // Ctrl-R
    {"\x1b[120;3u", {KEY_ALT_X}}, // Alt-X
    {"\x1b[27;3;120~", {KEY_ALT_X}}, {"\x1b[97u", {0x1E61}}, {"\x1b[97;2u", {0x1E41}},
    {"\x1b[49;2u", {0x0221}}, // Shift-1: "!"
    {"\x1b[9;2u", {KEY_SHIFT_TAB}}, // Shift-Tab
    {"\x1b[9;5u", {KEY_CTRL_TAB}}, // Ctrl-Tab
    {"\x1b[27u", {KEY_ESC}}, // Esc
    {"\x1b[127;5u", {KEY_CTRL_BACKSPACE}}, // Ctrl-Backspace
    {"\x1b[127u", {KEY_BACKSPACE}}, {"\x1b[233u", {0x0082}}, // e acute
};

// Sequences no key sends, and reports of the terminal: nothing comes out,
// and what follows is read as it should be.
const std::vector<KeyCase> kDropped = {
    {"\x1b[99~", {}}, {"\x1b[99~x", {0x2D78}}, {"\x1b[1;5X", {}}, {"\x1b[?1;2c", {}}, // device attributes
    {"\x1b[>0;95;0c", {}},
    {"\x1b[12;40R"
     "a",
        {0x1E61}}, // cursor position report
    {"\x1b[I\x1b[O", {}}, // focus in and out
    {"\x1b]11;rgb:0000/0000/0000\x07"
     "a",
        {0x1E61}},
    {"\x1b]0;title\x1b\\"
     "b",
        {0x3062}},
    {"\x1b[57399u", {}}, // a keypad key of the kitty protocol
    {"\x1b[1$x", {}}, // with an intermediate byte: a report, not a key
    {"\x1b[" + std::string(100, '1') + "~c", {0x2E63}},
    {"\x1b[1;5\x7f"
     "d",
        {KEY_BACKSPACE, 0x2064}}, // broken off: the rest is read afresh
    {"\x1b[200~ab\r\t\x03\x1b[A\x1b[201~\r", {0x1E61, 0x3062, KEY_ENTER}}, // bracketed paste
    {"\x80", {}}, // stray UTF-8 continuation
    {"\xc3", {}}, // a character cut short
    {"\xc3"
     "a",
        {0x1E61}},
    {"\xe2\x82\xac", {}}, // the euro sign: not in code page 437
    {"\xed\xa0\x80", {}}, // a surrogate
    {"\xc0\xaf", {}}, // an overlong "/"
    {"\xf4\x90\x80\x80", {}}, // beyond Unicode
};

const std::vector<KeyCase> kUtf8 = {
    {"\xc3\xa9", {0x0082}}, // é
    {"\xc3\x87", {0x0080}}, // Ç
    {"\xc2\xbd", {0x00AB}}, // ½
    {"\xc2\xa0", {0x00FF}}, // no-break space
    {"\xe2\x96\x91", {0x00B0}}, // light shade
    {"\xe2\x95\x90", {0x00CD}}, // double horizontal line
    {"\xce\xb1", {0x00E0}}, // alpha
    {"\xe2\x98\xba", {0x0001}}, // the smiling face of code 1
    {"\xe2\x8c\x82", {0x007F}}, // the house of code 127
    {"a\xc3\xbc"
     "b",
        {0x1E61, 0x0081, 0x3062}},
};

TEST(KeyDecode, XtermKeys)
{
    expect_keys("xterm", kCommonKeys);
    expect_keys("xterm", kDropped);
    expect_keys("xterm", kUtf8);
    expect_keys("xterm",
        {
            {"\x7f", {KEY_BACKSPACE}}, // kbs is DEL: Backspace
            {"\x08", {KEY_CTRL_BACKSPACE}}, // and ^H Ctrl-Backspace
            {"\x1bOP", {KEY_F1}}, // F1
            {"\x1bOS", {KEY_F4}}, // F4
            {"\x1bOH", {KEY_HOME}}, // Home
            {"\x1bOF", {KEY_END}}, // End
            {"\x1b[H", {KEY_HOME}}, {"\x1b[F", {KEY_END}}, {"\x1b[1;2Q", {KEY_SHIFT_F2}}, // Shift-F2 (kf14)
            {"\x1b[1;6P", {KEY_CTRL_F1}}, // Ctrl-Shift-F1 (kf37): Ctrl-F1
            {"\x1b\t", {KEY_ALT_TAB}}, // Alt-Tab
            {"\x1b[25~", {}}, // no such key on xterm
        });
}

TEST(KeyDecode, TmuxKeys)
{
    expect_keys("tmux-256color", kCommonKeys);
    expect_keys("tmux-256color",
        {
            {"\x1b[1~", {KEY_HOME}}, // Home, as tmux sends it
            {"\x1b[4~", {KEY_END}}, // End
            {"\x7f", {KEY_BACKSPACE}},
            {"\x08", {KEY_CTRL_BACKSPACE}},
        });
}

TEST(KeyDecode, ScreenKeys)
{
    // screen's entry names no modified keys: the raw xterm forms that come
    // through are read by the xterm rules (in kCommonKeys).
    expect_keys("screen", kCommonKeys);
    expect_keys("screen",
        {
            {"\x1b[1~", {KEY_HOME}},
            {"\x1b[4~", {KEY_END}},
            {"\x1bOP", {KEY_F1}},
            {"\x1b[1;5H", {KEY_CTRL_HOME}},
        });
}

TEST(KeyDecode, LinuxConsoleKeys)
{
    expect_keys("linux", kCommonKeys);
    expect_keys("linux", kDropped);
    expect_keys("linux",
        {
            {"\x1b[[A", {KEY_F1}}, // F1 to F5 as the console sends them
            {"\x1b[[B", {KEY_F2}},
            {"\x1b[[E", {KEY_F5}},
            {"\x1b[17~", {KEY_F6}},
            {"\x1b[1~", {KEY_HOME}},
            {"\x1b[4~", {KEY_END}},
            {"\x1b[25~", {KEY_SHIFT_F3}}, // Shift-F3 (the console's F13)
            {"\x1b[34~", {KEY_SHIFT_F10}}, // Shift-F10
            {"\x1b\t", {KEY_SHIFT_TAB}}, // the console's Shift-Tab
            {"\x1b[Z", {KEY_SHIFT_TAB}},
            {"\x7f", {KEY_BACKSPACE}},
            {"\x08", {KEY_CTRL_BACKSPACE}},
        });
}

TEST(KeyDecode, BackspaceFollowsKbs)
{
    // A terminal whose Backspace sends ^H: then DEL is Ctrl-Backspace.
    expect_keys("vt220",
        {
            {"\x08", {KEY_BACKSPACE}}, {"\x7f", {KEY_CTRL_BACKSPACE}}, {"\x1b\x08", {KEY_ALT_BACKSPACE}},
            {"\x1b[127;5u", {KEY_CTRL_BACKSPACE}},
            {"\x1b[104;5u", {KEY_BACKSPACE}}, // Ctrl-H reported: the byte this terminal's Backspace sends
        });
}

TEST(KeyDecode, UnknownTerminalFallsBackToXtermForms)
{
    KeyDecoder d;
    EXPECT_FALSE(kd_setup(d, "no-such-terminal-type"));
    EXPECT_EQ(d.table_len, 0);
    EXPECT_EQ(hex(decode(d, "\x1b[1;5H\x1bOP\x7f").keys), hex({KEY_CTRL_HOME, KEY_F1, KEY_BACKSPACE}));
    EXPECT_FALSE(d.mouse_capable);
}

TEST(KeyDecode, TerminfoEntryIsLoaded)
{
    KeyDecoder xterm, linux_console;
    ASSERT_TRUE(kd_setup(xterm, "xterm"));
    ASSERT_TRUE(kd_setup(linux_console, "linux"));
    EXPECT_GT(xterm.table_len, 100); // the kf and modified-key strings
    EXPECT_GT(linux_console.table_len, 20);
    EXPECT_EQ(xterm.backspace, 0x7F);
    KeyDecoder vt;
    ASSERT_TRUE(kd_setup(vt, "vt220"));
    EXPECT_EQ(vt.backspace, 0x08);
}

TEST(KeyDecode, LoneEscWaitsForTheDelay)
{
    KeyDecoder d;
    kd_init(d);
    Decoded out;
    kd_feed(d, 0x1B, kStart);
    collect(d, out);
    EXPECT_TRUE(out.keys.empty());
    EXPECT_EQ(kd_deadline(d), kStart + KD_ESC_DELAY_MS);
    kd_expire(d, kStart + KD_ESC_DELAY_MS - 1);
    collect(d, out);
    EXPECT_TRUE(out.keys.empty());
    kd_expire(d, kStart + KD_ESC_DELAY_MS);
    collect(d, out);
    EXPECT_EQ(hex(out.keys), hex({KEY_ESC}));
    EXPECT_EQ(kd_deadline(d), -1);
}

TEST(KeyDecode, EscFollowedLateIsEscAndAKey)
{
    // ESC and x close together are Alt-X; with the delay between them they
    // are Esc, then x.
    KeyDecoder d;
    kd_init(d);
    Decoded out;
    kd_feed(d, 0x1B, kStart);
    kd_feed(d, 'x', kStart + 10);
    collect(d, out);
    EXPECT_EQ(hex(out.keys), hex({KEY_ALT_X}));

    out = {};
    kd_feed(d, 0x1B, kStart + 1000);
    kd_feed(d, 'x', kStart + 1000 + KD_ESC_DELAY_MS);
    collect(d, out);
    EXPECT_EQ(hex(out.keys), hex({KEY_ESC, 0x2D78}));

    // An unfinished sequence left alone gives nothing; the next key is read
    // by itself.
    out = {};
    kd_feed(d, "\x1b[1;5", 5, kStart + 2000);
    kd_feed(d, 'H', kStart + 2000 + KD_ESC_DELAY_MS);
    collect(d, out);
    EXPECT_EQ(hex(out.keys), hex({0x2348}));
}

// Ctrl with a letter in each form a terminal sends it (the control
// character, CSI u, modifyOtherKeys) asks for the breaks and stops given and
// gives no key.
void expect_only_requests(KeyDecoder& d, char letter, int breaks, int suspends)
{
    const std::string code = std::to_string(static_cast<int>(letter));
    for (const std::string& bytes : {std::string(1, static_cast<char>(letter & 0x1F)), "\x1b[" + code + ";5u",
             "\x1b[27;5;" + code + "~"}) {
        const Decoded got = decode(d, bytes);
        EXPECT_TRUE(got.keys.empty()) << printable(bytes);
        EXPECT_EQ(got.breaks, breaks) << printable(bytes);
        EXPECT_EQ(got.suspends, suspends) << printable(bytes);
    }
}

TEST(KeyDecode, CtrlCIsABreakNotAKey)
{
    KeyDecoder d;
    ASSERT_TRUE(kd_setup(d, "xterm"));
    expect_only_requests(d, 'c', 1, 0);
    const Decoded got = decode(d,
        "a\x03"
        "b");
    EXPECT_EQ(hex(got.keys), hex({0x1E61, 0x3062}));
    EXPECT_EQ(got.breaks, 1);
}

TEST(KeyDecode, CtrlZAsksForAStopNotAKey)
{
    KeyDecoder d;
    ASSERT_TRUE(kd_setup(d, "xterm"));
    expect_only_requests(d, 'z', 0, 1);
    // Pasted text asks for nothing.
    const Decoded pasted = decode(d, "\x1b[200~a\x1a\x1b[201~");
    EXPECT_EQ(pasted.suspends, 0);
    EXPECT_EQ(hex(pasted.keys), hex({0x1E61}));
}

TEST(KeyDecode, EightBitLocaleReadsLatin1)
{
    KeyDecoder d;
    kd_init(d);
    d.utf8 = false;
    EXPECT_EQ(hex(decode(d, "\xe9\xbd\xa4").keys), hex({0x0082, 0x00AB})); // é ½, and no ¤ in code page 437
}

TEST(KeyDecode, FlushDiscardsTheSequenceInProgress)
{
    KeyDecoder d;
    kd_init(d);
    Decoded out;
    kd_feed(d, "\x1b[1;", 4, kStart);
    kd_discard_partial(d);
    kd_feed(d, "5H", 2, kStart + 1);
    collect(d, out);
    EXPECT_TRUE(out.keys.empty()); // neither Ctrl-Home nor "5H"
    kd_feed(d, "\x1b", 1, kStart + 2);
    kd_discard_partial(d);
    kd_expire(d, kStart + 2 + KD_ESC_DELAY_MS);
    collect(d, out);
    EXPECT_TRUE(out.keys.empty());
    EXPECT_EQ(hex(decode(d, "a").keys), hex({0x1E61}));
}

TEST(KeyDecode, FullEventQueueDropsTheRest)
{
    KeyDecoder d;
    kd_init(d);
    const std::string many(KD_OUT_MAX + 10, 'a');
    kd_feed(d, many.data(), many.size(), kStart);
    Decoded out;
    collect(d, out);
    EXPECT_EQ(out.keys.size(), static_cast<std::size_t>(KD_OUT_MAX));
}

// ---------------------------------------------------------------------------
// Mouse reports

struct MouseCase {
    std::string bytes;
    KdMouseAction action;
    int button, row, col;
};

TEST(KeyDecode, MouseReports)
{
    const std::vector<MouseCase> cases = {
        {"\x1b[<0;10;5M", KdMouseAction::press, 0, 4, 9}, {"\x1b[<0;10;5m", KdMouseAction::release, 0, 4, 9},
        {"\x1b[<2;1;1M", KdMouseAction::press, 1, 0, 0}, // right
        {"\x1b[<2;80;25m", KdMouseAction::release, 1, 24, 79},
        {"\x1b[<1;3;4M", KdMouseAction::press, 2, 3, 2}, // middle
        {"\x1b[<35;41;13M", KdMouseAction::move, -1, 12, 40}, // motion, no button
        {"\x1b[<32;41;13M", KdMouseAction::move, 0, 12, 40}, // drag with the left button
        {"\x1b[<64;5;5M", KdMouseAction::wheel, -1, 4, 4},
        {"\x1b[<16;2;2M", KdMouseAction::press, 0, 1, 1}, // with Ctrl
        {"\x1b[<0;300;200M", KdMouseAction::press, 0, 199, 299}, // beyond the old form's reach
        {"\x1b[M !!", KdMouseAction::press, 0, 0, 0}, // the old form
        {"\x1b[M\x22\x2a\x25", KdMouseAction::press, 1, 4, 9},
        {"\x1b[M#**", KdMouseAction::release, -1, 9, 9}, {"\x1b[MC**", KdMouseAction::move, -1, 9, 9},
        {"\x1b[32;10;5M", KdMouseAction::press, 0, 4, 9}, // urxvt's form
    };
    KeyDecoder d;
    ASSERT_TRUE(kd_setup(d, "xterm"));
    for (const MouseCase& c : cases) {
        const Decoded got = decode(d, c.bytes);
        ASSERT_EQ(got.mouse.size(), 1U) << printable(c.bytes);
        EXPECT_TRUE(got.keys.empty()) << printable(c.bytes);
        const KdMouseReport& r = got.mouse[0];
        EXPECT_EQ(r.action, c.action) << printable(c.bytes);
        EXPECT_EQ(r.button, c.button) << printable(c.bytes);
        EXPECT_EQ(r.row, c.row) << printable(c.bytes);
        EXPECT_EQ(r.col, c.col) << printable(c.bytes);
    }
    // Broken reports give neither a mouse event nor keys.
    for (const std::string& bytes :
        {std::string("\x1b[<0;0;5M"), std::string("\x1b[<0;5M"), std::string("\x1b[<0;1;1x")}) {
        const Decoded got = decode(d, bytes);
        EXPECT_TRUE(got.mouse.empty()) << printable(bytes);
        EXPECT_TRUE(got.keys.empty()) << printable(bytes);
    }
    // A report between keys leaves them alone.
    const Decoded got = decode(d, "a\x1b[<0;1;1Mb");
    EXPECT_EQ(hex(got.keys), hex({0x1E61, 0x3062}));
    EXPECT_EQ(got.mouse.size(), 1U);
}

TEST(KeyDecode, MouseCapableTerminals)
{
    struct Case {
        const char* term;
        bool mouse;
    };
    for (const Case& c : {Case{"xterm", true}, Case{"xterm-256color", true}, Case{"tmux-256color", true},
             Case{"screen", true}, Case{"linux", true}, Case{"vt220", false}, Case{"dumb", false}}) {
        KeyDecoder d;
        kd_setup(d, c.term);
        EXPECT_EQ(d.mouse_capable, c.mouse) << c.term;
    }
    EXPECT_TRUE(kd_xterm_like("xterm-kitty"));
    EXPECT_TRUE(kd_xterm_like("st-256color"));
    EXPECT_FALSE(kd_xterm_like("stx"));
    EXPECT_FALSE(kd_xterm_like(nullptr));
}

} // namespace

TEST(KeyDecode, APasteStartWithoutAnEndLocksNoKey)
{
    struct Case {
        const char* bytes;
        std::vector<KeyCode> keys;
        int breaks;
    };
    const Case cases[] = {
        {"\x1b", {KEY_ESC}, 0},
        {"\x1b[21~", {KEY_F10}, 0},
        {"\r", {KEY_ENTER}, 0},
        {"\x03", {}, 1},
        {"\t", {KEY_TAB}, 0},
        {"\x1b[6~", {KEY_PGDN}, 0},
        {"\x1bOP", {KEY_F1}, 0},
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        ASSERT_TRUE(kd_setup(d, "xterm"));
        EXPECT_TRUE(decode_at(d, "\x1b[200~", kStart).keys.empty());
        // Typed a moment after the paste-start: a key, not pasted text.
        const Decoded got = decode_at(d, c.bytes, kStart + 1000);
        EXPECT_EQ(hex(got.keys), hex(c.keys)) << printable(c.bytes);
        EXPECT_EQ(got.breaks, c.breaks) << printable(c.bytes);
    }
}

TEST(KeyDecode, APasteThatKeepsComingStaysText)
{
    KeyDecoder d;
    ASSERT_TRUE(kd_setup(d, "xterm"));
    // A paste that arrives in pieces closer together than the pause that
    // ends it keeps its line ends as text, until its end marker.
    Decoded got = decode_at(d, "\x1b[200~a\r", kStart);
    const long step = KD_PASTE_GAP_MS - 1;
    const Decoded more = decode_at(d, "b\r", kStart + step);
    const Decoded last = decode_at(d, "c\x1b[201~\r", kStart + 2 * step);
    got.keys.insert(got.keys.end(), more.keys.begin(), more.keys.end());
    got.keys.insert(got.keys.end(), last.keys.begin(), last.keys.end());
    EXPECT_EQ(hex(got.keys), hex({0x1E61, 0x3062, 0x2E63, KEY_ENTER}));
}
