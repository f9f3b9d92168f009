// Fuzz target: any bytes from the terminal, as several terminal types send
// them, into the key decoder and the mouse driver it drives.
//
// Input layout: the terminal type (bit 7: the locale is not UTF-8), then
// reads: a control byte (bits 0-6 the
// milliseconds since the previous read, bit 7 a keyboard flush before it), a
// length and that many bytes, which arrive together, until the input ends.
//
// What must hold, whatever the bytes: a sequence left waiting is settled
// once its time is up, and a lone ESC then is the Esc key; a printable
// character typed on its own is that character's key; inside a bracketed
// paste no control key, no break and no suspend comes out; mouse reports name cells,
// and the driver's pointer never leaves the screen.
#include "fuzz/entries.h"
#include "fuzz/support.h"
#include "lib/input/keyboard.h"
#include "platform/keymap.h"
#include "platform/terminal/keydecode.h"
#include "platform/terminal/keyload.h"
#include "platform/terminal/mousedriver.h"

#include <array>
#include <vector>

namespace {

void require(bool ok, const char* what) { fuzz_require(ok, "fuzz_keydecode", what); }

// The key tables of the terminal types met most, and none at all (the xterm
// forms alone).
constexpr std::array<const char*, 8> kTerminals = {nullptr, "xterm-256color", "linux", "tmux-256color",
    "rxvt-unicode-256color", "vt220", "st-256color", "putty"};

const KeyDecoder& prepared(std::size_t which)
{
    // Loading an entry costs far more than a run; each is loaded once.
    static std::vector<KeyDecoder> decoders = [] {
        std::vector<KeyDecoder> v(kTerminals.size());
        for (std::size_t i = 0; i < kTerminals.size(); ++i) {
            if (kTerminals[i])
                kd_setup(v[i], kTerminals[i]);
            else
                kd_init(v[i]);
        }
        return v;
    }();
    return decoders[which % decoders.size()];
}

struct Run {
    KeyDecoder d;
    MouseDriver m{};
    std::vector<KdEvent> events; // of the latest step
};

void check_driver(const MouseDriver& m)
{
    int buttons = 0, x = 0, y = 0;
    md_status(m, buttons, x, y);
    require(x >= 0 && x <= m.max_x && y >= 0 && y <= m.max_y, "the pointer left the screen");
    require((buttons & ~3) == 0, "a button the driver does not have");
}

// Takes what the decoder gives, as the host does after every byte.
void take(Run& r, bool in_paste)
{
    KdEvent e{};
    while (kd_take(r.d, e)) {
        r.events.push_back(e);
        switch (e.kind) {
        case KdEventKind::key:
            require(e.key != 0, "a key without a code");
            if (in_paste) {
                const unsigned c = e.key & 0xFF;
                require(c >= 0x20 && c != 0x7F, "a control key inside a paste");
            }
            break;
        case KdEventKind::brk:
            require(!in_paste, "a break inside a paste");
            break;
        case KdEventKind::suspend:
            require(!in_paste, "a suspend inside a paste");
            break;
        case KdEventKind::mouse:
            require(e.mouse.row >= 0 && e.mouse.col >= 0, "a mouse report off the screen");
            require(e.mouse.button >= -1 && e.mouse.button <= 2, "a mouse button out of range");
            md_report(r.m, e.mouse);
            check_driver(r.m);
            break;
        }
    }
}

// A whole CSI sequence: ESC [, parameter bytes, one final byte.
bool whole_csi(const std::string& s)
{
    if (s.size() < 3 || s[0] != '\x1b' || s[1] != '[')
        return false;
    for (std::size_t i = 2; i + 1 < s.size(); ++i)
        if (s[i] < 0x30 || s[i] > 0x3F)
            return false;
    return s.back() >= 0x40 && s.back() <= 0x7E;
}

// A key that types a printable character, as opposed to a named key.
bool typed_character(const KdEvent& e)
{
    const unsigned c = e.key & 0xFF;
    return e.kind == KdEventKind::key && c >= 0x20 && c < 0x7F;
}

bool single_key(const Run& r, KeyCode key)
{
    return r.events.size() == 1 && r.events[0].kind == KdEventKind::key && r.events[0].key == key;
}

// Time passes with nothing typed: the host wakes at the deadline and
// settles what waits.
void wait_until(Run& r, long now, bool lone_esc)
{
    const long deadline = kd_deadline(r.d);
    if (deadline < 0 || now < deadline)
        return;
    r.events.clear();
    const bool paste = r.d.paste;
    kd_expire(r.d, now);
    take(r, paste);
    require(kd_deadline(r.d) == -1, "a sequence still waits after its time");
    if (lone_esc)
        require(single_key(r, KEY_ESC), "a lone ESC did not become Esc");
}

} // namespace

int fuzz_keydecode(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    Run r;
    const std::uint8_t terminal = in.byte();
    r.d = prepared(terminal & 0x7F);
    // Outside a UTF-8 locale bytes above 127 are characters of their own.
    r.d.utf8 = (terminal & 0x80) == 0;
    md_reset(r.m, true, 25, 80);
    md_show(r.m);

    long now = 1000;
    bool lone_esc = false; // the last read was an ESC alone, from the ground state
    while (in.more()) {
        const std::uint8_t control = in.byte();
        now += control & 0x7F;
        wait_until(r, now, lone_esc);
        const bool flushed = control & 0x80;
        if (flushed)
            kd_discard_partial(r.d);
        const std::string bytes = in.bytes(in.byte() % 24 + 1);
        const bool from_ground = kd_deadline(r.d) == -1;
        std::vector<KdEvent> read_events;
        for (const char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            const bool ground = kd_deadline(r.d) == -1;
            const bool paste = r.d.paste;
            r.events.clear();
            kd_feed(r.d, b, now);
            take(r, paste && r.d.paste);
            if (ground && b >= 0x20 && b < 0x7F)
                require(single_key(r, plat_key_for_char(b)), "a character typed alone");
            read_events.insert(read_events.end(), r.events.begin(), r.events.end());
        }
        // A sequence the decoder does not know is dropped whole: none of its
        // bytes comes out as a character. Only CSI u and CSI 27 ~ report
        // characters.
        if (from_ground && !r.d.paste && whole_csi(bytes) && bytes.back() != 'u' && bytes.back() != '~'
            && kd_deadline(r.d) == -1)
            for (const KdEvent& e : read_events)
                require(!typed_character(e), "a sequence came out as characters");
        lone_esc = from_ground && bytes == "\x1b" && !r.d.paste;
    }
    wait_until(r, now + KD_ESC_DELAY_MS, lone_esc);
    return 0;
}
