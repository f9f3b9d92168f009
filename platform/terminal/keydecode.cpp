#include "platform/terminal/keydecode.h"
#include "platform/glyphs.h"

#include <cstring>
#include <string_view>

namespace {

// ---------------------------------------------------------------------------
// The named keys' BIOS codes

constexpr unsigned char kCtrlC = 0x03;
constexpr unsigned char kCtrlZ = 0x1A;

// The code of each named key plain, with Shift, with Ctrl and with Alt, as
// the BIOS keyboard service gives them (function 0: the keypad's Enter and
// "/" read as the main keyboard's keys). Shift leaves the grey keys as they
// are; the keypad gives the same character whatever is held.
constexpr std::array<std::array<KeyCode, 4>, KD_COUNT> kNamedCodes = {{
    {0, 0, 0, 0}, // KD_NONE
    {KEY_UP, KEY_UP, KEY_CTRL_UP, KEY_ALT_UP}, {KEY_DOWN, KEY_DOWN, KEY_CTRL_DOWN, KEY_ALT_DOWN},
    {KEY_LEFT, KEY_LEFT, KEY_CTRL_LEFT, KEY_ALT_LEFT}, {KEY_RIGHT, KEY_RIGHT, KEY_CTRL_RIGHT, KEY_ALT_RIGHT},
    {KEY_HOME, KEY_HOME, KEY_CTRL_HOME, KEY_ALT_HOME}, {KEY_END, KEY_END, KEY_CTRL_END, KEY_ALT_END},
    {KEY_PGUP, KEY_PGUP, KEY_CTRL_PGUP, KEY_ALT_PGUP}, {KEY_PGDN, KEY_PGDN, KEY_CTRL_PGDN, KEY_ALT_PGDN},
    {KEY_INS, KEY_INS, KEY_CTRL_INS, KEY_ALT_INS}, {KEY_DEL, KEY_DEL, KEY_CTRL_DEL, KEY_ALT_DEL},
    {KEY_F1, KEY_SHIFT_F1, KEY_CTRL_F1, KEY_ALT_F1}, // F1
    {KEY_F2, KEY_SHIFT_F2, KEY_CTRL_F2, KEY_ALT_F2}, // F2
    {KEY_F3, KEY_SHIFT_F3, KEY_CTRL_F3, KEY_ALT_F3}, // F3
    {KEY_F4, KEY_SHIFT_F4, KEY_CTRL_F4, KEY_ALT_F4}, // F4
    {KEY_F5, KEY_SHIFT_F5, KEY_CTRL_F5, KEY_ALT_F5}, // F5
    {KEY_F6, KEY_SHIFT_F6, KEY_CTRL_F6, KEY_ALT_F6}, // F6
    {KEY_F7, KEY_SHIFT_F7, KEY_CTRL_F7, KEY_ALT_F7}, // F7
    {KEY_F8, KEY_SHIFT_F8, KEY_CTRL_F8, KEY_ALT_F8}, // F8
    {KEY_F9, KEY_SHIFT_F9, KEY_CTRL_F9, KEY_ALT_F9}, // F9
    {KEY_F10, KEY_SHIFT_F10, KEY_CTRL_F10, KEY_ALT_F10}, // F10
    {KEY_F11, KEY_SHIFT_F11, KEY_CTRL_F11, KEY_ALT_F11}, // F11
    {KEY_F12, KEY_SHIFT_F12, KEY_CTRL_F12, KEY_ALT_F12}, // F12
    {KEY_TAB, KEY_SHIFT_TAB, KEY_CTRL_TAB, KEY_ALT_TAB},
    {KEY_ENTER, KEY_ENTER, KEY_CTRL_ENTER, KEY_ALT_ENTER},
    {KEY_ENTER, KEY_ENTER, KEY_CTRL_ENTER, KEY_ALT_ENTER}, // keypad Enter
    {KEY_BACKSPACE, KEY_BACKSPACE, KEY_CTRL_BACKSPACE, KEY_ALT_BACKSPACE},
    {KEY_ESC, KEY_ESC, KEY_ESC, KEY_ALT_ESC},
    {KEY_PAD_PERIOD, KEY_PAD_PERIOD, KEY_PAD_PERIOD, KEY_PAD_PERIOD},
    {KEY_PAD_0, KEY_PAD_0, KEY_PAD_0, KEY_PAD_0}, {KEY_PAD_1, KEY_PAD_1, KEY_PAD_1, KEY_PAD_1},
    {KEY_PAD_2, KEY_PAD_2, KEY_PAD_2, KEY_PAD_2}, {KEY_PAD_3, KEY_PAD_3, KEY_PAD_3, KEY_PAD_3},
    {KEY_PAD_4, KEY_PAD_4, KEY_PAD_4, KEY_PAD_4}, {KEY_PAD_5, KEY_PAD_5, KEY_PAD_5, KEY_PAD_5},
    {KEY_PAD_6, KEY_PAD_6, KEY_PAD_6, KEY_PAD_6}, {KEY_PAD_7, KEY_PAD_7, KEY_PAD_7, KEY_PAD_7},
    {KEY_PAD_8, KEY_PAD_8, KEY_PAD_8, KEY_PAD_8}, {KEY_PAD_9, KEY_PAD_9, KEY_PAD_9, KEY_PAD_9},
    {KEY_PAD_STAR, KEY_PAD_STAR, KEY_PAD_STAR, KEY_PAD_STAR},
    {KEY_PAD_MINUS, KEY_PAD_MINUS, KEY_PAD_MINUS, KEY_PAD_MINUS},
    {KEY_PAD_PLUS, KEY_PAD_PLUS, KEY_PAD_PLUS, KEY_PAD_PLUS},
    {KEY_PAD_SLASH, KEY_PAD_SLASH, KEY_PAD_SLASH, KEY_PAD_SLASH},
    {KEY_COMMA, KEY_COMMA, KEY_COMMA, KEY_COMMA}, // keypad "," (not on a PC keypad: the comma key)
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
constexpr std::array<Entry<KdKey>, 20> kTildeKeys = {{
    {1, KD_HOME},
    {2, KD_INS},
    {3, KD_DEL},
    {4, KD_END},
    {5, KD_PGUP},
    {6, KD_PGDN},
    {7, KD_HOME},
    {8, KD_END},
    {11, KD_F1},
    {12, KD_F2},
    {13, KD_F3},
    {14, KD_F4},
    {15, KD_F5},
    {17, KD_F6},
    {18, KD_F7},
    {19, KD_F8},
    {20, KD_F9},
    {21, KD_F10},
    {23, KD_F11},
    {24, KD_F12},
}};

// CSI and SS3 forms: the cursor keys, Home, End, F1 to F4, and Shift-Tab
// (CSI Z, which comes with Shift).
constexpr std::array<Entry<KdKey>, 11> kLetterKeys = {{
    {'A', KD_UP},
    {'B', KD_DOWN},
    {'C', KD_RIGHT},
    {'D', KD_LEFT},
    {'H', KD_HOME},
    {'F', KD_END},
    {'P', KD_F1},
    {'Q', KD_F2},
    {'R', KD_F3},
    {'S', KD_F4},
    {'Z', KD_TAB},
}};

// The keypad in application mode: SS3 and a letter.
constexpr std::array<Entry<KdKey>, 17> kKeypadKeys = {{
    {'M', KD_KP_ENTER},
    {'j', KD_KP_STAR},
    {'k', KD_KP_PLUS},
    {'l', KD_KP_COMMA},
    {'m', KD_KP_MINUS},
    {'n', KD_KP_PERIOD},
    {'o', KD_KP_SLASH},
    {'p', KD_KP_0},
    {'q', KD_KP_1},
    {'r', KD_KP_2},
    {'s', KD_KP_3},
    {'t', KD_KP_4},
    {'u', KD_KP_5},
    {'v', KD_KP_6},
    {'w', KD_KP_7},
    {'x', KD_KP_8},
    {'y', KD_KP_9},
}};

// Control characters that are a named key when they come with modifiers
// (ESC before them, or a CSI u report of them).
constexpr std::array<Entry<KdKey>, 5> kControlKeys = {{
    {'\r', KD_ENTER},
    {'\t', KD_TAB},
    {0x1B, KD_ESC},
    {0x08, KD_BACKSPACE},
    {0x7F, KD_BACKSPACE},
}};

KdKey letter_key(unsigned char final) { return look_up(kLetterKeys, final, KD_NONE); }
KdKey keypad_key(unsigned char final) { return look_up(kKeypadKeys, final, KD_NONE); }
KdKey control_key(std::uint32_t c) { return c < 0x80 ? look_up(kControlKeys, int(c), KD_NONE) : KD_NONE; }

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

// Ctrl-C and Ctrl-Z ask the host for something (the break, a stop) instead
// of being keys; pasted, they are dropped like every control character.
void emit_request(KeyDecoder& d, KdEventKind kind)
{
    if (d.paste)
        return;
    push_event(d, KdEvent{kind, 0, {}});
}

void emit_named(KeyDecoder& d, int key, int mods)
{
    if (key > KD_NONE && key < KD_COUNT)
        emit_key(d, named_code(key, mods));
}

// A byte below 128 typed on its own.
void emit_ascii(KeyDecoder& d, unsigned char c)
{
    // The raw terminal hands Ctrl-C and Ctrl-Z over as bytes.
    if (c == kCtrlC || c == kCtrlZ) {
        emit_request(d, c == kCtrlC ? KdEventKind::brk : KdEventKind::suspend);
        return;
    }
    if (c == 0x00) {
        emit_key(d, KEY_CTRL_2); // Ctrl-2 (Ctrl-@, Ctrl-Space)
        return;
    }
    // Of DEL and ^H, the one the terminal sends for Backspace is Backspace
    // and the other is what it sends with Ctrl held.
    if (c == 0x08 || c == 0x7F) {
        emit_named(d, KD_BACKSPACE, c == d.backspace ? 0 : KD_MOD_CTRL);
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
    if (c == kCtrlC) {
        emit_request(d, KdEventKind::brk);
        return;
    }
    if (const KdKey key = control_key(c); key != KD_NONE) {
        emit_named(d, key, KD_MOD_ALT);
        return;
    }
    if (c == ' ') {
        emit_key(d, KEY_SPACE); // the BIOS gives Alt-Space as Space
        return;
    }
    if (c < 0x20 || c >= 0x7F)
        return;
    const unsigned char base = unshifted(c);
    const std::size_t top = kAltTopRow.find(static_cast<char>(base));
    if (top != std::string_view::npos)
        emit_key(d, static_cast<KeyCode>(KEY_ALT_1 + (top << 8)));
    else
        emit_key(d, plat_key_for_char(base) & 0xFF00); // letters and the enhanced keyboard's punctuation
}

// A key reported as a character and modifiers (CSI u, modifyOtherKeys).
void emit_char_mods(KeyDecoder& d, std::uint32_t code, int mods)
{
    if (const KdKey key = control_key(code); key != KD_NONE) {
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
        emit_named(d, look_up(kTildeKeys, number, KD_NONE), mods_at(p, 1) | alt);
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
    const KdKey key = letter_key(final);
    if (key == KD_NONE)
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
    KdKey key = letter_key(final);
    if (key == KD_NONE || final == 'Z')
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
                emit_named(d, KD_F1 + (d.buf[3] - 'A'), alt_mods(d));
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
        emit_named(d, KD_ESC, 0);
        break;
    case S_ESC_ESC:
        emit_named(d, KD_ESC, 0);
        emit_named(d, KD_ESC, 0);
        break;
    case S_CSI:
    case S_SS3:
        if (len == 2) {
            if (alt)
                emit_named(d, KD_ESC, 0);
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
                emit_named(d, KD_ESC, 0);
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
    // first (a lone ESC becomes Esc). A paste that pauses is over.
    if (d.paste && now_ms - d.last_ms >= KD_PASTE_GAP_MS)
        d.paste = false;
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

void kd_add_seq(KeyDecoder& d, const char* bytes, KdKey key, int mods)
{
    if (!bytes || d.table_len >= KD_TABLE_MAX)
        return;
    const std::size_t n = std::strlen(bytes);
    // Only strings that start a sequence are matched here; single bytes
    // are read on their own.
    if (n < 2 || n > static_cast<std::size_t>(KD_SEQ_MAX) || static_cast<unsigned char>(bytes[0]) != 0x1B)
        return;
    KdSeq& s = d.table[d.table_len++];
    s.bytes = {};
    std::memcpy(s.bytes.data(), bytes, n);
    s.key = key;
    s.mods = static_cast<std::uint8_t>(mods);
}
