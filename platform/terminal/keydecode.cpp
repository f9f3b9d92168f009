#include "platform/terminal/keydecode.h"
#include "platform/terminal/glyphs.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// ---------------------------------------------------------------------------
// The named keys and their BIOS codes

// Keys that come as sequences, and the few whose code depends on the
// modifiers held with them. Stored in KdSeq::key.
enum NamedKey : std::uint8_t {
    K_NONE,
    K_UP,
    K_DOWN,
    K_LEFT,
    K_RIGHT,
    K_HOME,
    K_END,
    K_PGUP,
    K_PGDN,
    K_INS,
    K_DEL,
    K_F1,
    K_F2,
    K_F3,
    K_F4,
    K_F5,
    K_F6,
    K_F7,
    K_F8,
    K_F9,
    K_F10,
    K_F11,
    K_F12,
    K_TAB,
    K_ENTER,
    K_KP_ENTER,
    K_BACKSPACE,
    K_ESC,
    K_KP_PERIOD,
    K_KP_0,
    K_KP_1,
    K_KP_2,
    K_KP_3,
    K_KP_4,
    K_KP_5,
    K_KP_6,
    K_KP_7,
    K_KP_8,
    K_KP_9,
    K_KP_STAR,
    K_KP_MINUS,
    K_KP_PLUS,
    K_KP_SLASH,
    K_KP_COMMA,
    K_COUNT
};
static_assert(K_F12 == K_F1 + 11 && K_KP_9 == K_KP_0 + 9, "F keys and keypad digits are counted in order");

// The code of each named key plain, with Shift, with Ctrl and with Alt, as
// the BIOS keyboard service gives them (function 0: the keypad's Enter and
// "/" read as the main keyboard's keys). Shift leaves the grey keys as they
// are; the keypad gives the same character whatever is held.
constexpr std::array<std::array<KeyCode, 4>, K_COUNT> kNamedCodes = {{
    {0, 0, 0, 0}, // K_NONE
    {0x4800, 0x4800, 0x8D00, 0x9800}, // Up
    {0x5000, 0x5000, 0x9100, 0xA000}, // Down
    {0x4B00, 0x4B00, 0x7300, 0x9B00}, // Left
    {0x4D00, 0x4D00, 0x7400, 0x9D00}, // Right
    {0x4700, 0x4700, 0x7700, 0x9700}, // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00}, // End
    {0x4900, 0x4900, 0x8400, 0x9900}, // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100}, // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200}, // Ins
    {0x5300, 0x5300, 0x9300, 0xA300}, // Del
    {0x3B00, 0x5400, 0x5E00, 0x6800}, // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900}, // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00}, // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00}, // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00}, // F5
    {0x4000, 0x5900, 0x6300, 0x6D00}, // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00}, // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00}, // F8
    {0x4300, 0x5C00, 0x6600, 0x7000}, // F9
    {0x4400, 0x5D00, 0x6700, 0x7100}, // F10
    {0x8500, 0x8700, 0x8900, 0x8B00}, // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00}, // F12
    {0x0F09, 0x0F00, 0x9400, 0xA500}, // Tab
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}, // Enter
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}, // keypad Enter
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00}, // Backspace
    {0x011B, 0x011B, 0x011B, 0x0100}, // Esc
    {0x532E, 0x532E, 0x532E, 0x532E}, // keypad "."
    {0x5230, 0x5230, 0x5230, 0x5230}, // keypad 0
    {0x4F31, 0x4F31, 0x4F31, 0x4F31}, // keypad 1
    {0x5032, 0x5032, 0x5032, 0x5032}, // keypad 2
    {0x5133, 0x5133, 0x5133, 0x5133}, // keypad 3
    {0x4B34, 0x4B34, 0x4B34, 0x4B34}, // keypad 4
    {0x4C35, 0x4C35, 0x4C35, 0x4C35}, // keypad 5
    {0x4D36, 0x4D36, 0x4D36, 0x4D36}, // keypad 6
    {0x4737, 0x4737, 0x4737, 0x4737}, // keypad 7
    {0x4838, 0x4838, 0x4838, 0x4838}, // keypad 8
    {0x4939, 0x4939, 0x4939, 0x4939}, // keypad 9
    {0x372A, 0x372A, 0x372A, 0x372A}, // keypad *
    {0x4A2D, 0x4A2D, 0x4A2D, 0x4A2D}, // keypad -
    {0x4E2B, 0x4E2B, 0x4E2B, 0x4E2B}, // keypad +
    {0x352F, 0x352F, 0x352F, 0x352F}, // keypad /
    {0x332C, 0x332C, 0x332C, 0x332C}, // keypad , (not on a PC keypad: the comma key)
}};

constexpr KeyCode named_code(int key, int mods)
{
    const int column = (mods & (KD_MOD_ALT | KD_MOD_META)) ? 3
        : (mods & KD_MOD_CTRL)                             ? 2
        : (mods & KD_MOD_SHIFT)                            ? 1
                                                           : 0;
    return kNamedCodes[key][column];
}

// A row of the small lookup tables below: a byte or number the terminal
// sends, and what it stands for.
template <typename T> struct Entry {
    int from;
    T to;
};

template <typename T, std::size_t N>
constexpr T look_up(const std::array<Entry<T>, N>& table, int from, T missing)
{
    for (const Entry<T>& e : table)
        if (e.from == from)
            return e.to;
    return missing;
}

// CSI n ~ as xterm, the VT220 and the Linux console number the keys.
constexpr std::array<Entry<NamedKey>, 20> kTildeKeys = {{
    {1, K_HOME},
    {2, K_INS},
    {3, K_DEL},
    {4, K_END},
    {5, K_PGUP},
    {6, K_PGDN},
    {7, K_HOME},
    {8, K_END},
    {11, K_F1},
    {12, K_F2},
    {13, K_F3},
    {14, K_F4},
    {15, K_F5},
    {17, K_F6},
    {18, K_F7},
    {19, K_F8},
    {20, K_F9},
    {21, K_F10},
    {23, K_F11},
    {24, K_F12},
}};

// CSI and SS3 forms: the cursor keys, Home, End, F1 to F4, and Shift-Tab
// (CSI Z, which comes with Shift).
constexpr std::array<Entry<NamedKey>, 11> kLetterKeys = {{
    {'A', K_UP},
    {'B', K_DOWN},
    {'C', K_RIGHT},
    {'D', K_LEFT},
    {'H', K_HOME},
    {'F', K_END},
    {'P', K_F1},
    {'Q', K_F2},
    {'R', K_F3},
    {'S', K_F4},
    {'Z', K_TAB},
}};

// The keypad in application mode: SS3 and a letter.
constexpr std::array<Entry<NamedKey>, 17> kKeypadKeys = {{
    {'M', K_KP_ENTER},
    {'j', K_KP_STAR},
    {'k', K_KP_PLUS},
    {'l', K_KP_COMMA},
    {'m', K_KP_MINUS},
    {'n', K_KP_PERIOD},
    {'o', K_KP_SLASH},
    {'p', K_KP_0},
    {'q', K_KP_1},
    {'r', K_KP_2},
    {'s', K_KP_3},
    {'t', K_KP_4},
    {'u', K_KP_5},
    {'v', K_KP_6},
    {'w', K_KP_7},
    {'x', K_KP_8},
    {'y', K_KP_9},
}};

// Control characters that are a named key when they come with modifiers
// (ESC before them, or a CSI u report of them).
constexpr std::array<Entry<NamedKey>, 5> kControlKeys = {{
    {'\r', K_ENTER},
    {'\t', K_TAB},
    {0x1B, K_ESC},
    {0x08, K_BACKSPACE},
    {0x7F, K_BACKSPACE},
}};

NamedKey letter_key(unsigned char final) { return look_up(kLetterKeys, final, K_NONE); }
NamedKey keypad_key(unsigned char final) { return look_up(kKeypadKeys, final, K_NONE); }
NamedKey control_key(std::uint32_t c) { return c < 0x80 ? look_up(kControlKeys, int(c), K_NONE) : K_NONE; }

// The control character Ctrl makes with a key other than a letter, as the
// US keyboard has them (Ctrl-@ is Ctrl-2 and Ctrl-Space as well, Ctrl-^
// Ctrl-6, Ctrl-_ Ctrl-- and Ctrl-/).
constexpr std::array<Entry<int>, 8> kCtrlChars = {{
    {' ', 0x00},
    {'2', 0x00},
    {'[', 0x1B},
    {'\\', 0x1C},
    {']', 0x1D},
    {'6', 0x1E},
    {'-', 0x1F},
    {'/', 0x1F},
}};

// The top row's keys from 1 on, whose Alt codes are scan codes 0x78 upwards.
constexpr std::string_view kAltTopRow = "1234567890-=";

// Characters of the US keyboard without and with Shift, pairwise.
constexpr char kShiftPairs[] = "`~1!2@3#4$5%6^7&8*9(0)-_=+[{]}\\|;:'\",<.>/?";

// The other character of c's pair: side 0 finds c among the unshifted
// characters, side 1 among the shifted ones. A character in no pair is
// its own partner.
unsigned char shift_partner(unsigned char c, std::size_t side)
{
    for (std::size_t i = side; i < sizeof kShiftPairs - 1; i += 2)
        if (static_cast<unsigned char>(kShiftPairs[i]) == c)
            return static_cast<unsigned char>(kShiftPairs[i ^ 1]);
    return c;
}

unsigned char unshifted(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : shift_partner(c, 1);
}

unsigned char shifted(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : shift_partner(c, 0);
}

// ---------------------------------------------------------------------------
// Code page 437

// The byte of a character beyond ASCII, or -1 when code page 437 has none:
// input maps a typed character back through the table the screen shows
// bytes with. Byte 0 and the ASCII range are typed as themselves and never
// looked up here.
int cp437_byte(std::uint32_t code_point)
{
    if (code_point < 0x80)
        return -1;
    for (int b = 1; b < 256; ++b)
        if ((b < 0x20 || b >= 0x7F) && glyph_table[b].unicode == code_point)
            return b;
    return -1;
}

// ---------------------------------------------------------------------------
// Decoder states

enum State : int {
    S_GROUND,
    S_ESC, // ESC seen
    S_ESC_ESC, // ESC ESC: Alt before a sequence, or two Esc keys
    S_CSI, // ESC [
    S_SS3, // ESC O
    S_CSI_LINUX, // ESC [ [: the Linux console's F1 to F5
    S_X10, // ESC [ M and three raw bytes: a mouse report in the old form
    S_STRING, // OSC: read to BEL or ST and dropped
    S_STRING_ESC, // ESC inside such a string
    S_UTF8, // continuation bytes of a character
};

void reset_sequence(KeyDecoder& d)
{
    d.state = S_GROUND;
    d.len = 0;
    d.overflow = false;
    d.alt = false;
    d.discard = false;
    d.utf8_left = 0;
    d.code_point = 0;
}

// Ends the sequence being read. Its result is wanted unless a flush came
// while it was read, which the caller asks before emitting anything.
bool end_sequence(KeyDecoder& d)
{
    const bool wanted = !d.discard;
    reset_sequence(d);
    return wanted;
}

void push_event(KeyDecoder& d, const KdEvent& e)
{
    // Room is left for every byte of one read: the host takes the events
    // after each byte it feeds. What would overflow is dropped, as the BIOS
    // drops keys when its buffer is full.
    if (d.out_len >= KD_OUT_MAX)
        return;
    d.out[(d.out_head + d.out_len) % KD_OUT_MAX] = e;
    ++d.out_len;
}

void emit_key(KeyDecoder& d, KeyCode key)
{
    if (key == 0)
        return;
    // Pasted text is text: its line ends, tabs, control characters and any
    // key sequences in it must not act as commands in the form receiving it.
    if (d.paste) {
        const unsigned char c = key & 0xFF;
        if (c < 0x20 || c == 0x7F)
            return;
    }
    push_event(d, KdEvent{KdEventKind::key, key, {}});
}

void emit_break(KeyDecoder& d)
{
    if (d.paste)
        return;
    push_event(d, KdEvent{KdEventKind::brk, 0, {}});
}

void emit_named(KeyDecoder& d, int key, int mods)
{
    if (key > K_NONE && key < K_COUNT)
        emit_key(d, named_code(key, mods));
}

// A byte below 128 typed on its own.
void emit_ascii(KeyDecoder& d, unsigned char c)
{
    if (c == 0x03) {
        emit_break(d); // Ctrl-C: the raw terminal hands it over as a byte
        return;
    }
    if (c == 0x00) {
        emit_key(d, 0x0300); // Ctrl-2 (Ctrl-@, Ctrl-Space)
        return;
    }
    // Of DEL and ^H, the one the terminal sends for Backspace is Backspace
    // and the other is what it sends with Ctrl held.
    if (c == 0x08 || c == 0x7F) {
        emit_named(d, K_BACKSPACE, c == d.backspace ? 0 : KD_MOD_CTRL);
        return;
    }
    emit_key(d, plat_key_for_char(c));
}

// A character beyond ASCII (a code point, or a byte of an 8-bit locale read
// as Latin-1): its code page 437 byte, scan code 0 as the BIOS gives
// characters typed on the keypad with Alt.
void emit_code_point(KeyDecoder& d, std::uint32_t code_point)
{
    const int b = cp437_byte(code_point);
    if (b >= 0)
        emit_key(d, static_cast<KeyCode>(b));
}

// A character typed with Alt: ESC and the character.
void emit_alt(KeyDecoder& d, unsigned char c)
{
    if (c == 0x03) {
        emit_break(d);
        return;
    }
    if (const NamedKey key = control_key(c); key != K_NONE) {
        emit_named(d, key, KD_MOD_ALT);
        return;
    }
    if (c == ' ') {
        emit_key(d, 0x3920); // the BIOS gives Alt-Space as Space
        return;
    }
    if (c < 0x20 || c >= 0x7F)
        return;
    const unsigned char base = unshifted(c);
    const std::size_t top = kAltTopRow.find(static_cast<char>(base));
    if (top != std::string_view::npos)
        emit_key(d, static_cast<KeyCode>((0x78 + top) << 8));
    else
        emit_key(d, plat_key_for_char(base) & 0xFF00); // letters and the enhanced keyboard's punctuation
}

// A key reported as a character and modifiers (CSI u, modifyOtherKeys).
void emit_char_mods(KeyDecoder& d, std::uint32_t code, int mods)
{
    if (const NamedKey key = control_key(code); key != K_NONE) {
        emit_named(d, key, mods);
        return;
    }
    if (code >= 0x80) {
        emit_code_point(d, code);
        return;
    }
    if (code < 0x20) {
        emit_ascii(d, static_cast<unsigned char>(code));
        return;
    }
    auto c = static_cast<unsigned char>(code);
    if (mods & (KD_MOD_ALT | KD_MOD_META)) {
        emit_alt(d, c);
        return;
    }
    if (mods & KD_MOD_CTRL) {
        // The control character the key makes, read as if the terminal had
        // sent that byte: Ctrl-J is Ctrl-Enter, Ctrl-C the break, whatever
        // way the terminal reports them.
        const unsigned char base = unshifted(c);
        if (base >= 'a' && base <= 'z') {
            emit_ascii(d, static_cast<unsigned char>(base - 'a' + 1));
            return;
        }
        if (const int control = look_up(kCtrlChars, base, -1); control >= 0) {
            emit_ascii(d, static_cast<unsigned char>(control));
            return;
        }
    }
    if (mods & KD_MOD_SHIFT)
        c = shifted(c);
    emit_ascii(d, c);
}

// ---------------------------------------------------------------------------
// Complete sequences

// Numeric parameters of a CSI or SS3 sequence: the first number of each
// ';' field (':' sub-parameters are skipped). A missing number is 0.
struct Params {
    std::array<int, 8> value{};
    int count = 0;
    unsigned char prefix = 0; // '<', '=', '>' or '?' before the numbers
    bool intermediate = false; // bytes 0x20 to 0x2F before the final byte
};

Params parse_params(const unsigned char* p, int n)
{
    Params r;
    int i = 0;
    if (i < n && p[i] >= '<' && p[i] <= '?')
        r.prefix = p[i++];
    bool in_sub = false;
    bool any = false;
    for (; i < n; ++i) {
        const unsigned char c = p[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (!in_sub && r.count < static_cast<int>(r.value.size())) {
                int& v = r.value[r.count];
                if (v < 100000)
                    v = v * 10 + (c - '0');
            }
        } else if (c == ';') {
            any = true;
            if (r.count < static_cast<int>(r.value.size()))
                ++r.count;
            in_sub = false;
        } else if (c == ':') {
            in_sub = true;
        } else if (c >= 0x20 && c <= 0x2F) {
            r.intermediate = true;
        }
    }
    if (any && r.count < static_cast<int>(r.value.size()))
        ++r.count;
    return r;
}

// xterm's modifier parameter (1 + bits) as bits.
int mods_of(int parameter) { return parameter > 1 ? (parameter - 1) & 0x0F : 0; }

// The modifiers that parameter i gives, none when the sequence has no such
// parameter.
int mods_at(const Params& p, int i) { return i >= 0 && i < p.count ? mods_of(p.value[i]) : 0; }

// Alt, when an ESC came before the sequence.
int alt_mods(const KeyDecoder& d) { return d.alt ? KD_MOD_ALT : 0; }

// The driver's button for the low two bits of xterm's button word: left,
// middle, right, and 3 for a release that does not say which.
constexpr std::array<int, 4> kDriverButtons = {0, 2, 1, -1};

// A mouse report's button word as xterm encodes it.
void emit_mouse(KeyDecoder& d, int b, int col1, int row1, bool release)
{
    if (b < 0 || col1 < 1 || row1 < 1)
        return;
    KdMouseReport r{};
    r.row = row1 - 1;
    r.col = col1 - 1;
    r.button = (b & 64) ? -1 : kDriverButtons[b & 3];
    if (b & 64)
        r.action = KdMouseAction::wheel; // also the extra buttons from 128 up
    else if (b & 32)
        r.action = KdMouseAction::move;
    else if (release || (b & 3) == 3)
        r.action = KdMouseAction::release;
    else
        r.action = KdMouseAction::press;
    push_event(d, KdEvent{KdEventKind::mouse, 0, r});
}

bool table_match(KeyDecoder& d)
{
    for (int i = 0; i < d.table_len; ++i) {
        const KdSeq& s = d.table[i];
        const std::size_t n = std::strlen(s.bytes.data());
        if (n == static_cast<std::size_t>(d.len) && std::memcmp(s.bytes.data(), d.buf.data(), n) == 0) {
            emit_named(d, s.key, s.mods | alt_mods(d));
            return true;
        }
    }
    return false;
}

void complete_csi(KeyDecoder& d)
{
    const unsigned char final = d.buf[d.len - 1];
    const Params p = parse_params(d.buf.data() + 2, d.len - 3);
    const int alt = alt_mods(d);
    if (p.prefix == '<') {
        if ((final == 'M' || final == 'm') && p.count == 3)
            emit_mouse(d, p.value[0], p.value[1], p.value[2], final == 'm');
        return;
    }
    if (p.prefix || p.intermediate)
        return; // a report of the terminal's, no key
    if (final == '~') {
        const int number = p.value[0];
        if (number == 200 || number == 201) {
            d.paste = number == 200;
            return;
        }
        if (number == 27) {
            if (p.count >= 3)
                emit_char_mods(d, static_cast<std::uint32_t>(p.value[2]), mods_at(p, 1) | alt);
            return;
        }
        emit_named(d, look_up(kTildeKeys, number, K_NONE), mods_at(p, 1) | alt);
        return;
    }
    if (final == 'u') {
        if (p.count >= 1 && p.value[0] > 0)
            emit_char_mods(d, static_cast<std::uint32_t>(p.value[0]), mods_at(p, 1) | alt);
        return;
    }
    if (final == 'M' && p.count == 3) {
        // urxvt's form: the button word plus 32, then the cell.
        emit_mouse(d, p.value[0] - 32, p.value[1], p.value[2], false);
        return;
    }
    const NamedKey key = letter_key(final);
    if (key == K_NONE)
        return; // focus reports, keypad 5 and whatever else: nothing to type
    // A key's first parameter is 1 when a modifier follows; anything else
    // is a report that happens to share the final byte (a cursor position
    // report looks like a modified F3).
    if (p.count >= 1 && p.value[0] > 1)
        return;
    int mods = mods_at(p, 1);
    if (final == 'Z')
        mods |= KD_MOD_SHIFT;
    emit_named(d, key, mods | alt);
}

void complete_ss3(KeyDecoder& d)
{
    const unsigned char final = d.buf[d.len - 1];
    const Params p = parse_params(d.buf.data() + 2, d.len - 3);
    // Some terminals put the modifier right after SS3 (ESC O 5 A).
    const int mods = mods_at(p, p.count - 1) | alt_mods(d);
    NamedKey key = letter_key(final);
    if (key == K_NONE || final == 'Z')
        key = keypad_key(final);
    emit_named(d, key, mods);
}

void complete_x10(KeyDecoder& d)
{
    const int b = d.buf[3] - 32;
    const int col = d.buf[4] - 32;
    const int row = d.buf[5] - 32;
    emit_mouse(d, b, col, row, false);
}

// The sequence in buf is complete: look it up and emit what it means.
void complete(KeyDecoder& d)
{
    if (!d.discard && !d.overflow && !table_match(d)) {
        switch (d.state) {
        case S_ESC:
            emit_alt(d, d.buf[1]);
            break;
        case S_CSI:
            complete_csi(d);
            break;
        case S_SS3:
            complete_ss3(d);
            break;
        case S_CSI_LINUX:
            // The Linux console's F1 to F5 when its entry is not loaded.
            if (d.buf[3] >= 'A' && d.buf[3] <= 'E')
                emit_named(d, K_F1 + (d.buf[3] - 'A'), alt_mods(d));
            break;
        case S_X10:
            complete_x10(d);
            break;
        default:
            break;
        }
    }
    reset_sequence(d);
}

// A sequence left incomplete: what it can still mean on its own.
void settle(KeyDecoder& d)
{
    const int state = d.state;
    const int len = d.len;
    const bool alt = d.alt;
    const unsigned char second = len >= 2 ? d.buf[1] : 0;
    if (!end_sequence(d))
        return;
    switch (state) {
    case S_ESC:
        emit_named(d, K_ESC, 0);
        break;
    case S_ESC_ESC:
        emit_named(d, K_ESC, 0);
        emit_named(d, K_ESC, 0);
        break;
    case S_CSI:
    case S_SS3:
        if (len == 2) {
            if (alt)
                emit_named(d, K_ESC, 0);
            emit_alt(d, second); // Alt-[ or Alt-O typed alone
        }
        break;
    default:
        break; // a broken sequence, string or character: nothing
    }
}

void append(KeyDecoder& d, unsigned char b)
{
    if (d.len < KD_BUF_MAX)
        d.buf[d.len++] = b;
    else
        d.overflow = true;
}

// A new sequence begins with an ESC.
void start_escape(KeyDecoder& d)
{
    reset_sequence(d);
    d.state = S_ESC;
    append(d, 0x1B);
}

// The lead bytes of UTF-8 and what they bring: their bits of the code point
// and how many continuation bytes follow. C0, C1 and F5 up lead only
// overlong forms or code points beyond U+10FFFF.
struct Utf8Lead {
    unsigned char lo, hi;
    unsigned char bits;
    int continuation;
};
constexpr std::array<Utf8Lead, 3> kUtf8Leads = {{
    {0xC2, 0xDF, 0x1F, 1},
    {0xE0, 0xEF, 0x0F, 2},
    {0xF0, 0xF4, 0x07, 3},
}};

// Leads whose second byte has a narrower range than 80 to BF: outside it
// lie the overlong forms (E0, F0), the surrogates (ED) and the code points
// beyond U+10FFFF (F4).
struct Utf8Second {
    unsigned char lead, lo, hi;
};
constexpr std::array<Utf8Second, 4> kUtf8Seconds = {{
    {0xE0, 0xA0, 0xBF},
    {0xED, 0x80, 0x9F},
    {0xF0, 0x90, 0xBF},
    {0xF4, 0x80, 0x8F},
}};

bool utf8_second_ok(unsigned char lead, unsigned char b)
{
    for (const Utf8Second& s : kUtf8Seconds)
        if (s.lead == lead)
            return b >= s.lo && b <= s.hi;
    return true;
}

void ground(KeyDecoder& d, unsigned char b)
{
    if (b == 0x1B) {
        start_escape(d);
        return;
    }
    if (b < 0x80) {
        emit_ascii(d, b);
        return;
    }
    if (!d.utf8) {
        emit_code_point(d, b);
        return;
    }
    reset_sequence(d);
    for (const Utf8Lead& lead : kUtf8Leads)
        if (b >= lead.lo && b <= lead.hi) {
            d.code_point = b & lead.bits;
            d.utf8_left = lead.continuation;
            d.state = S_UTF8;
            append(d, b);
            return;
        }
    // A stray continuation byte or an invalid lead: dropped.
}

// The sequence broke off at byte b: drop what was read and read b afresh.
void abandon(KeyDecoder& d, unsigned char b)
{
    reset_sequence(d);
    ground(d, b);
}

// The state that the byte after ESC leads into when it introduces a CSI or
// SS3 sequence, else S_GROUND.
int introduced_state(unsigned char b) { return b == '[' ? S_CSI : b == 'O' ? S_SS3 : S_GROUND; }

// The bytes a sequence may hold before its final byte (0x40 to 0x7E): CSI
// takes parameters and intermediates, SS3 only the parameters some
// terminals put there, and the Linux console's ESC [ [ none at all.
struct Middle {
    unsigned char lo, hi;
};
constexpr Middle kCsiMiddle{0x20, 0x3F};
constexpr Middle kSs3Middle{0x30, 0x3F};
constexpr Middle kNoMiddle{0xFF, 0x00};

// A byte of a CSI or SS3 sequence after its introducer.
void sequence_byte(KeyDecoder& d, unsigned char b, Middle middle)
{
    if (b >= middle.lo && b <= middle.hi) {
        append(d, b);
    } else if (b >= 0x40 && b <= 0x7E) {
        append(d, b);
        complete(d);
    } else {
        abandon(d, b);
    }
}

void after_esc(KeyDecoder& d, unsigned char b)
{
    if (const int state = introduced_state(b); state != S_GROUND) {
        append(d, b);
        d.state = state;
        return;
    }
    switch (b) {
    case 0x1B:
        d.state = S_ESC_ESC;
        return;
    case ']':
        // An operating-system command: some terminals answer a program's
        // colour and title queries late, after it ended. ESC P, ESC X and
        // the other string introducers are left to mean Alt and a letter:
        // Alt-X must never start a string that swallows the keys after it.
        d.state = S_STRING;
        return;
    default:
        break;
    }
    if (b >= 0x80) {
        abandon(d, b); // Alt with a character beyond ASCII: the character
        return;
    }
    append(d, b);
    complete(d);
}

void step(KeyDecoder& d, unsigned char b)
{
    switch (d.state) {
    case S_GROUND:
        ground(d, b);
        return;
    case S_ESC:
        after_esc(d, b);
        return;
    case S_ESC_ESC:
        if (introduced_state(b) != S_GROUND) {
            // The first ESC is Alt, held with the key of the sequence.
            d.alt = true;
            d.buf[0] = 0x1B;
            d.len = 1;
            after_esc(d, b);
        } else {
            // Two Esc keys, the second perhaps starting a sequence.
            if (end_sequence(d))
                emit_named(d, K_ESC, 0);
            start_escape(d);
            after_esc(d, b);
        }
        return;
    case S_CSI:
        if (d.len == 2 && (b == '[' || b == 'M')) {
            append(d, b);
            d.state = b == '[' ? S_CSI_LINUX : S_X10;
            return;
        }
        sequence_byte(d, b, kCsiMiddle);
        return;
    case S_SS3:
        sequence_byte(d, b, kSs3Middle);
        return;
    case S_CSI_LINUX:
        sequence_byte(d, b, kNoMiddle);
        return;
    case S_X10:
        append(d, b);
        if (d.len == 6)
            complete(d);
        return;
    case S_STRING:
        if (b == 0x07)
            reset_sequence(d);
        else if (b == 0x1B)
            d.state = S_STRING_ESC;
        return;
    case S_STRING_ESC:
        if (b == '\\') {
            reset_sequence(d);
        } else {
            // Any other ESC ends the string and starts a sequence of its own.
            start_escape(d);
            after_esc(d, b);
        }
        return;
    case S_UTF8:
        if ((b & 0xC0) != 0x80) {
            abandon(d, b);
            return;
        }
        d.code_point = (d.code_point << 6) | (b & 0x3F);
        if (--d.utf8_left > 0) {
            // Reject overlong forms and surrogates as soon as the second byte
            // shows them.
            if (d.len == 1 && !utf8_second_ok(d.buf[0], b)) {
                reset_sequence(d);
                return;
            }
            append(d, b);
            return;
        }
        {
            const std::uint32_t cp = d.code_point;
            if (end_sequence(d))
                emit_code_point(d, cp);
        }
        return;
    default:
        reset_sequence(d);
        return;
    }
}

} // namespace

// ---------------------------------------------------------------------------

void kd_init(KeyDecoder& d)
{
    d.table_len = 0;
    d.backspace = 0x7F;
    d.utf8 = true;
    d.mouse_capable = false;
    d.paste = false;
    d.out_head = 0;
    d.out_len = 0;
    d.last_ms = 0;
    reset_sequence(d);
}

void kd_feed(KeyDecoder& d, unsigned char byte, long now_ms)
{
    // Bytes of one sequence come together; a byte long after the start of
    // an unfinished one is a new keystroke, and the old sequence is settled
    // first (a lone ESC becomes Esc).
    kd_expire(d, now_ms);
    d.last_ms = now_ms;
    step(d, byte);
}

void kd_feed(KeyDecoder& d, const char* bytes, std::size_t count, long now_ms)
{
    for (std::size_t i = 0; i < count; ++i)
        kd_feed(d, static_cast<unsigned char>(bytes[i]), now_ms);
}

void kd_expire(KeyDecoder& d, long now_ms)
{
    if (d.state != S_GROUND && now_ms - d.last_ms >= KD_ESC_DELAY_MS)
        settle(d);
}

long kd_deadline(const KeyDecoder& d) { return d.state == S_GROUND ? -1 : d.last_ms + KD_ESC_DELAY_MS; }

void kd_discard_partial(KeyDecoder& d)
{
    if (d.state != S_GROUND)
        d.discard = true;
}

bool kd_take(KeyDecoder& d, KdEvent& event)
{
    if (d.out_len == 0)
        return false;
    event = d.out[d.out_head];
    d.out_head = (d.out_head + 1) % KD_OUT_MAX;
    --d.out_len;
    return true;
}

bool kd_xterm_like(const char* term_name)
{
    if (!term_name)
        return false;
    // Terminal types whose terminals follow xterm's mouse protocol.
    static constexpr const char* kPrefixes[] = {"xterm", "tmux", "screen", "rxvt", "alacritty", "kitty",
        "foot", "wezterm", "vte", "gnome", "konsole", "putty", "mintty", "iterm", "contour", "ghostty"};
    for (const char* prefix : kPrefixes)
        if (std::strncmp(term_name, prefix, std::strlen(prefix)) == 0)
            return true;
    return std::strcmp(term_name, "st") == 0 || std::strncmp(term_name, "st-", 3) == 0;
}

// ---------------------------------------------------------------------------
// The mouse driver

namespace {

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Button b (0 left, 1 right) goes down or up at the pointer. A button
// already in that state, or one the driver does not have, changes nothing;
// returns whether the change was counted.
bool set_button(MouseDriver& m, int b, bool down)
{
    if (b < 0 || b > 1 || ((m.buttons & (1 << b)) != 0) == down)
        return false;
    m.buttons ^= 1 << b;
    MdCount& c = down ? m.button[b].press : m.button[b].release;
    ++c.count;
    c.x = m.x;
    c.y = m.y;
    return true;
}

// Functions 5 and 6: the count and place of one button's presses or
// releases, and the count starts again.
void take_count(const MouseDriver& m, MdCount& c, int& state, int& count, int& x, int& y)
{
    state = m.buttons;
    count = c.count;
    x = c.x;
    y = c.y;
    c.count = 0;
}

} // namespace

int md_reset(MouseDriver& m, bool present, int rows, int cols)
{
    const bool have_cell = m.have_cell;
    const int cell_row = m.cell_row, cell_col = m.cell_col;
    m = MouseDriver{};
    // The terminal's pointer stays where it is: the next report is measured
    // from it.
    m.have_cell = have_cell;
    m.cell_row = cell_row;
    m.cell_col = cell_col;
    m.present = present;
    m.max_x = (cols > 0 ? cols : 80) * MD_UNITS - 1;
    m.max_y = (rows > 0 ? rows : 25) * MD_UNITS - 1;
    m.x = (m.max_x + 1) / 2;
    m.y = (m.max_y + 1) / 2;
    m.show_count = -1;
    m.screen_mask = 0x77FF;
    m.cursor_mask = 0x7700;
    return present ? 0xFFFF : 0;
}

void md_show(MouseDriver& m)
{
    if (m.show_count < 0)
        ++m.show_count;
}

void md_hide(MouseDriver& m) { --m.show_count; }

void md_status(const MouseDriver& m, int& buttons, int& x, int& y)
{
    buttons = m.buttons;
    x = m.x;
    y = m.y;
}

void md_move(MouseDriver& m, int x, int y)
{
    m.x = clamp(x, 0, m.max_x);
    m.y = clamp(y, 0, m.max_y);
}

void md_presses(MouseDriver& m, int button, int& state, int& count, int& x, int& y)
{
    take_count(m, m.button[button ? 1 : 0].press, state, count, x, y);
}

void md_releases(MouseDriver& m, int button, int& state, int& count, int& x, int& y)
{
    take_count(m, m.button[button ? 1 : 0].release, state, count, x, y);
}

void md_text_cursor(MouseDriver& m, int kind, int screen_mask, int cursor_mask)
{
    m.cursor_kind = kind;
    m.screen_mask = screen_mask;
    m.cursor_mask = cursor_mask;
}

bool md_pointer_visible(const MouseDriver& m) { return m.present && m.show_count >= 0; }

bool md_report(MouseDriver& m, const KdMouseReport& r)
{
    if (!m.present)
        return false;
    const int old_x = m.x, old_y = m.y, old_buttons = m.buttons;
    // The program centres the pointer whenever it reads a key, so only the
    // terminal pointer's movement carries over, not its place.
    if (m.have_cell)
        md_move(m, m.x + (r.col - m.cell_col) * MD_UNITS, m.y + (r.row - m.cell_row) * MD_UNITS);
    m.have_cell = true;
    m.cell_row = r.row;
    m.cell_col = r.col;
    bool counted = false;
    switch (r.action) {
    case KdMouseAction::press:
        counted = set_button(m, r.button, true);
        break;
    case KdMouseAction::release:
        if (r.button < 0) {
            // The old report form does not say which button went up.
            const bool left = set_button(m, 0, false);
            const bool right = set_button(m, 1, false);
            counted = left || right;
        } else {
            counted = set_button(m, r.button, false);
        }
        break;
    case KdMouseAction::move:
    case KdMouseAction::wheel:
        break;
    }
    return counted || m.x != old_x || m.y != old_y || m.buttons != old_buttons;
}

// ---------------------------------------------------------------------------
// Loading the terminal's key strings from terminfo. Kept at the end of the
// file: <term.h> defines a macro for every capability name (tab, lines,
// buttons...), which must not reach the code above.

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

namespace {

// The keys that terminfo names, with their modifiers.
struct KeyCap {
    const char* name;
    NamedKey key;
    std::uint8_t mods;
};
constexpr KeyCap kKeyCaps[] = {
    {"kcuu1", K_UP, 0},
    {"kcud1", K_DOWN, 0},
    {"kcub1", K_LEFT, 0},
    {"kcuf1", K_RIGHT, 0},
    {"khome", K_HOME, 0},
    {"kend", K_END, 0},
    {"kpp", K_PGUP, 0},
    {"knp", K_PGDN, 0},
    {"kich1", K_INS, 0},
    {"kdch1", K_DEL, 0},
    {"kcbt", K_TAB, KD_MOD_SHIFT},
    {"kent", K_KP_ENTER, 0},
    {"kri", K_UP, KD_MOD_SHIFT},
    {"kind", K_DOWN, KD_MOD_SHIFT},
    {"kpDOT", K_KP_PERIOD, 0},
    {"kpADD", K_KP_PLUS, 0},
    {"kpSUB", K_KP_MINUS, 0},
    {"kpMUL", K_KP_STAR, 0},
    {"kpDIV", K_KP_SLASH, 0},
    {"kpZRO", K_KP_0, 0},
    {"kpCMA", K_KP_COMMA, 0},
};

// The extended names of the modified cursor and editing keys: the name
// alone is Shift, a digit 3 to 7 is xterm's modifier parameter.
struct ModCap {
    const char* name;
    NamedKey key;
};
constexpr ModCap kModCaps[] = {
    {"kUP", K_UP},
    {"kDN", K_DOWN},
    {"kLFT", K_LEFT},
    {"kRIT", K_RIGHT},
    {"kHOM", K_HOME},
    {"kEND", K_END},
    {"kPRV", K_PGUP},
    {"kNXT", K_PGDN},
    {"kIC", K_INS},
    {"kDC", K_DEL},
};

const char* cap(const char* name)
{
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1) || *s == '\0')
        return nullptr;
    return s;
}

// A capability whose name ends in a number (kf5, kUP3).
const char* numbered_cap(const char* stem, int n)
{
    char name[8];
    std::snprintf(name, sizeof name, "%s%d", stem, n);
    return cap(name);
}

void add_seq(KeyDecoder& d, const char* bytes, NamedKey key, int mods)
{
    if (!bytes || d.table_len >= KD_TABLE_MAX)
        return;
    const std::size_t n = std::strlen(bytes);
    // Only strings that start a sequence are matched here; single bytes
    // are read on their own.
    if (n < 2 || n > static_cast<std::size_t>(KD_SEQ_MAX) || bytes[0] != '\x1b')
        return;
    KdSeq& s = d.table[d.table_len++];
    s.bytes = {};
    std::memcpy(s.bytes.data(), bytes, n);
    s.key = key;
    s.mods = static_cast<std::uint8_t>(mods);
}

// The key strings of the entry now current, and whether it reports the
// mouse.
void load_current(KeyDecoder& d)
{
    for (const KeyCap& k : kKeyCaps)
        add_seq(d, cap(k.name), k.key, k.mods);
    for (const ModCap& k : kModCaps) {
        add_seq(d, cap(k.name), k.key, KD_MOD_SHIFT);
        for (int m = 3; m <= 7; ++m)
            add_seq(d, numbered_cap(k.name, m), k.key, m - 1);
    }

    // Function keys. xterm and its kind number the modified ones on from
    // kf13 in groups of twelve (Shift, Ctrl, Ctrl-Shift, Alt, Alt-Shift);
    // the Linux console and its kind send F13 to F20 for Shift-F3 to
    // Shift-F10 (Shift-F1 and Shift-F2 send F11 and F12).
    for (int n = 1; n <= 12; ++n)
        add_seq(d, numbered_cap("kf", n), NamedKey(K_F1 + n - 1), 0);
    const char* f13 = cap("kf13");
    const bool xterm_style = f13 && std::strchr(f13, ';');
    static constexpr int kGroupMods[]
        = {0, KD_MOD_SHIFT, KD_MOD_CTRL, KD_MOD_CTRL | KD_MOD_SHIFT, KD_MOD_ALT, KD_MOD_ALT | KD_MOD_SHIFT};
    for (int n = 13; n <= 63; ++n) {
        if (xterm_style)
            add_seq(d, numbered_cap("kf", n), NamedKey(K_F1 + (n - 1) % 12), kGroupMods[(n - 1) / 12]);
        else if (f13 && n <= 20)
            add_seq(d, numbered_cap("kf", n), NamedKey(K_F1 + n - 11), KD_MOD_SHIFT);
    }

    const char* kbs = cap("kbs");
    if (kbs && kbs[1] == '\0')
        d.backspace = static_cast<unsigned char>(kbs[0]);
    else
        add_seq(d, kbs, K_BACKSPACE, 0);

    if (cap("kmous"))
        d.mouse_capable = true;
}

// Both ways of setting up start from the xterm forms, with the mouse judged
// by the terminal's type until its entry says more.
void start_setup(KeyDecoder& d, const char* term_name)
{
    kd_init(d);
    d.mouse_capable = kd_xterm_like(term_name);
}

} // namespace

bool kd_setup(KeyDecoder& d, const char* term_name)
{
    start_setup(d, term_name);
    if (!term_name || !*term_name)
        return false;
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    TERMINAL* const saved = cur_term;
    int err = 0;
    const bool found = setupterm(term_name, fd, &err) == OK;
    TERMINAL* const mine = cur_term;
    if (found)
        load_current(d);
    if (mine != saved) {
        set_curterm(saved);
        if (mine)
            del_curterm(mine);
    }
    close(fd);
    return found;
}

void kd_setup_current(KeyDecoder& d, const char* term_name)
{
    start_setup(d, term_name);
    if (cur_term)
        load_current(d);
}
