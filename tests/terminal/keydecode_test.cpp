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

// Feeds bytes as one burst (taking the events after each byte, as the host
// does), then lets the escape delay pass.
Decoded decode(KeyDecoder& d, const std::string& bytes)
{
    Decoded out;
    for (char c : bytes) {
        kd_feed(d, static_cast<unsigned char>(c), kStart);
        collect(d, out);
    }
    kd_expire(d, kStart + KD_ESC_DELAY_MS);
    collect(d, out);
    return out;
}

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
    {"a", {0x1E61}}, {"A", {0x1E41}}, {"z", {0x2C7A}}, {"1", {0x0231}}, {"!", {0x0221}}, {".", {0x342E}},
    {" ", {0x3920}}, {"~", {0x297E}}, {"\r", {0x1C0D}}, // Enter
    {"\n", {0x1C0A}}, // Ctrl-J: Ctrl-Enter
    {"\t", {0x0F09}}, // Tab
    {std::string(1, '\0'), {0x0300}}, // Ctrl-Space, Ctrl-@
    {"\x12", {0x1312}}, // Ctrl-R
    {"\x14", {0x1414}}, // Ctrl-T
    {"\x15", {0x1615}}, // Ctrl-U
    {"\x19", {0x1519}}, // Ctrl-Y
    {"\x1b", {0x011B}}, // a lone Esc, after the delay
    {"\x1bx", {0x2D00}}, // Alt-X
    {"\x1bX", {0x2D00}}, // Alt-Shift-X is Alt-X
    {"\x1b"
     "a",
        {0x1E00}}, // Alt-A
    {"\x1bq", {0x1000}}, // Alt-Q
    {"\x1b"
     "1",
        {0x7800}}, // Alt-1
    {"\x1b"
     "9",
        {0x8000}}, // Alt-9
    {"\x1b"
     "0",
        {0x8100}}, // Alt-0
    {"\x1b-", {0x8200}}, // Alt--
    {"\x1b=", {0x8300}}, // Alt-=
    {"\x1b!", {0x7800}}, // Alt-Shift-1 is Alt-1
    {"\x1b\x7f", {0x0E00}}, // Alt-Backspace
    {"\x1b\r", {0x1C00}}, // Alt-Enter
    {"\x1bO", {0x1800}}, // Alt-O alone, after the delay
    {"\x1b[", {0x1A00}}, // Alt-[ alone, after the delay
    {"\x1b\x1b", {0x011B, 0x011B}}, {"ab\r", {0x1E61, 0x3062, 0x1C0D}},
    {"\x1b[Aab", {0x4800, 0x1E61, 0x3062}}, {"\x1bxy", {0x2D00, 0x1579}}, // Alt-X, then Y typed quickly
    // xterm's forms, which every terminal here understands or passes on
    {"\x1b[A", {0x4800}}, {"\x1b[B", {0x5000}}, {"\x1b[C", {0x4D00}}, {"\x1b[D", {0x4B00}},
    {"\x1bOA", {0x4800}}, {"\x1bOD", {0x4B00}}, {"\x1b[1;5A", {0x8D00}}, // Ctrl-Up
    {"\x1b[1;5B", {0x9100}}, // Ctrl-Down
    {"\x1b[1;5D", {0x7300}}, // Ctrl-Left
    {"\x1b[1;5C", {0x7400}}, // Ctrl-Right
    {"\x1b[1;5H", {0x7700}}, // Ctrl-Home
    {"\x1b[1;5F", {0x7500}}, // Ctrl-End
    {"\x1b[5;5~", {0x8400}}, // Ctrl-PgUp
    {"\x1b[6;5~", {0x7600}}, // Ctrl-PgDn
    {"\x1b[1;6D", {0x7300}}, // Ctrl-Shift-Left
    {"\x1b[1;3A", {0x9800}}, // Alt-Up
    {"\x1b[1;2A", {0x4800}}, // Shift-Up: the BIOS gives Up
    {"\x1b[3;5~", {0x9300}}, // Ctrl-Del
    {"\x1b[2;3~", {0xA200}}, // Alt-Ins
    {"\x1b\x1b[A", {0x9800}}, // Alt-Up as ESC and the key
    {"\x1bO5A", {0x8D00}}, // Ctrl-Up with the modifier after SS3
    {"\x1b[Z", {0x0F00}}, // Shift-Tab
    {"\x1b[2~", {0x5200}}, {"\x1b[3~", {0x5300}}, {"\x1b[5~", {0x4900}}, {"\x1b[6~", {0x5100}},
    {"\x1b[15~", {0x3F00}}, {"\x1b[17~", {0x4000}}, {"\x1b[21~", {0x4400}}, {"\x1b[23~", {0x8500}},
    {"\x1b[24~", {0x8600}}, {"\x1b[1;2P", {0x5400}}, // Shift-F1
    {"\x1b[15;2~", {0x5800}}, // Shift-F5
    {"\x1b[24;2~", {0x8800}}, // Shift-F12
    {"\x1b[1;5P", {0x5E00}}, // Ctrl-F1
    {"\x1b[21;5~", {0x6700}}, // Ctrl-F10
    {"\x1b[24;5~", {0x8A00}}, // Ctrl-F12
    {"\x1b[1;3P", {0x6800}}, // Alt-F1
    {"\x1b[21;3~", {0x7100}}, // Alt-F10
    {"\x1b[23;3~", {0x8B00}}, // Alt-F11
    {"\x1bOn", {0x532E}}, // keypad "." in application mode
    {"\x1bOM", {0x1C0D}}, // keypad Enter
    {"\x1bOp", {0x5230}}, // keypad 0
    {"\x1bOy", {0x4939}}, // keypad 9
    {"\x1bOk", {0x4E2B}}, // keypad +
    // Ctrl-Enter and others as the terminal's own reports
    {"\x1b[13;5u", {0x1C0A}}, {"\x1b[27;5;13~", {0x1C0A}}, {"\x1b[13u", {0x1C0D}}, {"\x1b[13;3u", {0x1C00}},
    {"\x1b[106;5u", {0x1C0A}}, // Ctrl-J reported: Ctrl-Enter as well
    {"\x1b[27;5;106~", {0x1C0A}}, {"\x1b[114;5u", {0x1312}}, // Ctrl-R
    {"\x1b[120;3u", {0x2D00}}, // Alt-X
    {"\x1b[27;3;120~", {0x2D00}}, {"\x1b[97u", {0x1E61}}, {"\x1b[97;2u", {0x1E41}},
    {"\x1b[49;2u", {0x0221}}, // Shift-1: "!"
    {"\x1b[9;2u", {0x0F00}}, // Shift-Tab
    {"\x1b[9;5u", {0x9400}}, // Ctrl-Tab
    {"\x1b[27u", {0x011B}}, // Esc
    {"\x1b[127;5u", {0x0E7F}}, // Ctrl-Backspace
    {"\x1b[127u", {0x0E08}}, {"\x1b[233u", {0x0082}}, // e acute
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
        {0x0E08, 0x2064}}, // broken off: the rest is read afresh
    {"\x1b[200~ab\r\t\x03\x1b[A\x1b[201~\r", {0x1E61, 0x3062, 0x1C0D}}, // bracketed paste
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
            {"\x7f", {0x0E08}}, // kbs is DEL: Backspace
            {"\x08", {0x0E7F}}, // and ^H Ctrl-Backspace
            {"\x1bOP", {0x3B00}}, // F1
            {"\x1bOS", {0x3E00}}, // F4
            {"\x1bOH", {0x4700}}, // Home
            {"\x1bOF", {0x4F00}}, // End
            {"\x1b[H", {0x4700}}, {"\x1b[F", {0x4F00}}, {"\x1b[1;2Q", {0x5500}}, // Shift-F2 (kf14)
            {"\x1b[1;6P", {0x5E00}}, // Ctrl-Shift-F1 (kf37): Ctrl-F1
            {"\x1b\t", {0xA500}}, // Alt-Tab
            {"\x1b[25~", {}}, // no such key on xterm
        });
}

TEST(KeyDecode, TmuxKeys)
{
    expect_keys("tmux-256color", kCommonKeys);
    expect_keys("tmux-256color",
        {
            {"\x1b[1~", {0x4700}}, // Home, as tmux sends it
            {"\x1b[4~", {0x4F00}}, // End
            {"\x7f", {0x0E08}},
            {"\x08", {0x0E7F}},
        });
}

TEST(KeyDecode, ScreenKeys)
{
    // screen's entry names no modified keys: the raw xterm forms that come
    // through are read by the xterm rules (in kCommonKeys).
    expect_keys("screen", kCommonKeys);
    expect_keys("screen",
        {
            {"\x1b[1~", {0x4700}},
            {"\x1b[4~", {0x4F00}},
            {"\x1bOP", {0x3B00}},
            {"\x1b[1;5H", {0x7700}},
        });
}

TEST(KeyDecode, LinuxConsoleKeys)
{
    expect_keys("linux", kCommonKeys);
    expect_keys("linux", kDropped);
    expect_keys("linux",
        {
            {"\x1b[[A", {0x3B00}}, // F1 to F5 as the console sends them
            {"\x1b[[B", {0x3C00}},
            {"\x1b[[E", {0x3F00}},
            {"\x1b[17~", {0x4000}},
            {"\x1b[1~", {0x4700}},
            {"\x1b[4~", {0x4F00}},
            {"\x1b[25~", {0x5600}}, // Shift-F3 (the console's F13)
            {"\x1b[34~", {0x5D00}}, // Shift-F10
            {"\x1b\t", {0x0F00}}, // the console's Shift-Tab
            {"\x1b[Z", {0x0F00}},
            {"\x7f", {0x0E08}},
            {"\x08", {0x0E7F}},
        });
}

TEST(KeyDecode, BackspaceFollowsKbs)
{
    // A terminal whose Backspace sends ^H: then DEL is Ctrl-Backspace.
    expect_keys("vt220",
        {
            {"\x08", {0x0E08}}, {"\x7f", {0x0E7F}}, {"\x1b\x08", {0x0E00}}, {"\x1b[127;5u", {0x0E7F}},
            {"\x1b[104;5u", {0x0E08}}, // Ctrl-H reported: the byte this terminal's Backspace sends
        });
}

TEST(KeyDecode, UnknownTerminalFallsBackToXtermForms)
{
    KeyDecoder d;
    EXPECT_FALSE(kd_setup(d, "no-such-terminal-type"));
    EXPECT_EQ(d.table_len, 0);
    EXPECT_EQ(hex(decode(d, "\x1b[1;5H\x1bOP\x7f").keys), hex({0x7700, 0x3B00, 0x0E08}));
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
    EXPECT_EQ(hex(out.keys), hex({0x011B}));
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
    EXPECT_EQ(hex(out.keys), hex({0x2D00}));

    out = {};
    kd_feed(d, 0x1B, kStart + 1000);
    kd_feed(d, 'x', kStart + 1000 + KD_ESC_DELAY_MS);
    collect(d, out);
    EXPECT_EQ(hex(out.keys), hex({0x011B, 0x2D78}));

    // An unfinished sequence left alone gives nothing; the next key is read
    // by itself.
    out = {};
    kd_feed(d, "\x1b[1;5", 5, kStart + 2000);
    kd_feed(d, 'H', kStart + 2000 + KD_ESC_DELAY_MS);
    collect(d, out);
    EXPECT_EQ(hex(out.keys), hex({0x2348}));
}

TEST(KeyDecode, CtrlCIsABreakNotAKey)
{
    KeyDecoder d;
    ASSERT_TRUE(kd_setup(d, "xterm"));
    for (const std::string& bytes :
        {std::string("\x03"), std::string("\x1b[99;5u"), std::string("\x1b[27;5;99~")}) {
        const Decoded got = decode(d, bytes);
        EXPECT_TRUE(got.keys.empty()) << printable(bytes);
        EXPECT_EQ(got.breaks, 1) << printable(bytes);
        EXPECT_EQ(got.suspends, 0) << printable(bytes);
    }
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
    for (const std::string& bytes :
        {std::string("\x1a"), std::string("\x1b[122;5u"), std::string("\x1b[27;5;122~")}) {
        const Decoded got = decode(d, bytes);
        EXPECT_TRUE(got.keys.empty()) << printable(bytes);
        EXPECT_EQ(got.suspends, 1) << printable(bytes);
        EXPECT_EQ(got.breaks, 0) << printable(bytes);
    }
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
