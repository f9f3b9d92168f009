/*
 * Keeps a journal of changes to the user records as a file of framed, checksummed entries. A
 * JrnEntry gathers a change's parts in memory; write_ahead locks the journal, appends and syncs
 * them, and done or not_done later appends how the change ended. Reading goes the other way:
 * jrn_parse walks the bytes frame by frame, finds its place again after damage, and builds a
 * JrnLog of changes in the order of their ids. Program name, size limit and the on/off switch are
 * shared by the whole process. Past the limit, the oldest changes are dropped when a change ends.
 */
#include "core/journal.h"

#include "lib/input/txt.h"
#include "platform/files.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace {

// Frame layout.
constexpr std::size_t HEAD = 12; // "ZJ", type, 0, payload length, change id
// The length stands last so that hold can find the last frame from the end of the file, without
// walking all the frames before it.
constexpr std::size_t TAIL = 12; // CRC-32, highest id, whole length
// A frame with an empty payload is 24 bytes; the header frame, whose payload is one 32-bit id, is
// 28.
constexpr std::size_t FRAME_MIN = HEAD + TAIL;
// No frame is larger (a pack of 65,535 removed users with their last-read
// records is 37 MB): a length past it is damage, not a frame.
constexpr std::uint32_t PAYLOAD_MAX = 64u * 1024u * 1024u;

// These letters stand in the journals on disk: with one changed, frames already written would read
// as damage. A header frame carries id 0, the others the id of their change.
constexpr char F_BEGIN = 'B';
constexpr char F_RECORDS = 'R';
constexpr char F_ADDED = 'A';
constexpr char F_REMOVED = 'P';
constexpr char F_MAP = 'M';
constexpr char F_END = 'D';
constexpr char F_HEADER = 'H';

// How long an append waits for another program's append (a few
// milliseconds at most, the sync included), trying every millisecond.
constexpr int LOCK_TRIES = 10000;

struct State {
    std::string program = "zolt";
    std::uint64_t limit = JRN_LIMIT;
    bool enabled = true;
    // Held as a bare pointer and not owned: the entry must outlive its use here, or be replaced by
    // nullptr first.
    JrnEntry* adds = nullptr;
    std::uint32_t last_done = 0;
};
State state;

// CRC-32 by eight tables, eight bytes a step: the journal's frames are read
// whole at every start.
struct CrcTables {
    // t[k][i] is what byte i does to the CRC when k more zero bytes follow it, which lets eight
    // bytes be looked up separately and combined with XOR.
    std::uint32_t t[8][256];
    constexpr CrcTables()
        : t()
    {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        // Row by row upwards in k, since each table is made from the one before it by passing one
        // more zero byte through t[0].
        for (std::uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};
constexpr CrcTables crc_tables;

void put8(std::string& s, std::uint8_t v) { s.push_back(static_cast<char>(v)); }
// Lowest byte first whatever the machine's own order: 0x01020304 is written 04 03 02 01, and get32
// reads it back so.
void put32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}
void put64(std::string& s, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        s.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}
// A two-byte length, then the text. A text longer than 65,535 bytes is cut there, so the length
// always matches the bytes that follow.
void put_text16(std::string& s, const std::string& text)
{
    const std::size_t n = std::min<std::size_t>(text.size(), 0xFFFF);
    put8(s, static_cast<std::uint8_t>(n & 0xFF));
    put8(s, static_cast<std::uint8_t>(n >> 8));
    s.append(text, 0, n);
}
void put_bytes(std::string& s, const void* p, std::size_t n) { s.append(static_cast<const char*>(p), n); }

std::uint32_t get32(const std::uint8_t* p)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A reader of one payload that never reads past its end: a short payload
// is damage.
class Cursor {
public:
    Cursor(const std::uint8_t* p, std::size_t n)
        : p_(p)
        , n_(n)
    {
    }
    bool ok() const { return ok_; }
    bool at_end() const { return at_ == n_; }
    std::size_t left() const { return n_ - at_; }
    // The one place where bytes are handed out. The first request that does not fit clears ok_ for
    // good, and every later one gives nullptr, so callers may read several values and ask ok()
    // once at the end. The pointer goes into the caller's buffer and lives no longer than that.
    const std::uint8_t* take(std::size_t k)
    {
        if (!ok_ || n_ - at_ < k) {
            ok_ = false;
            return nullptr;
        }
        const std::uint8_t* r = p_ + at_;
        at_ += k;
        return r;
    }
    // Gives 0 on a short payload, as u32 and u64 do; only ok() tells that from a real 0.
    std::uint8_t u8()
    {
        const std::uint8_t* r = take(1);
        return r != nullptr ? r[0] : 0;
    }
    std::uint32_t u32()
    {
        const std::uint8_t* r = take(4);
        return r != nullptr ? get32(r) : 0;
    }
    std::uint64_t u64()
    {
        const std::uint8_t* r = take(8);
        return r != nullptr ? get32(r) | static_cast<std::uint64_t>(get32(r + 4)) << 32 : 0;
    }
    std::string text8()
    {
        const std::size_t n = u8();
        const std::uint8_t* r = take(n);
        return r != nullptr ? std::string(reinterpret_cast<const char*>(r), n) : std::string();
    }
    std::string text16()
    {
        const std::uint8_t* len = take(2);
        if (len == nullptr)
            return {};
        const std::size_t n = static_cast<std::size_t>(len[0] | len[1] << 8);
        const std::uint8_t* r = take(n);
        return r != nullptr ? std::string(reinterpret_cast<const char*>(r), n) : std::string();
    }
    // A count of items of at least item_min bytes each that the payload
    // can hold; more is damage.
    std::uint32_t count(std::size_t item_min)
    {
        // With 10 bytes left after the count and items of at least 6, a count of 3 needs 18 and is
        // refused. The product is made in 64 bits, so that a huge count cannot wrap to a small
        // one. This also bounds what a caller reserves from the count.
        const std::uint32_t n = u32();
        if (ok_ && static_cast<std::uint64_t>(n) * item_min > left())
            ok_ = false;
        return ok_ ? n : 0;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Builds a frame in the layout that frame_at checks; the two must change together. high is the
// highest id given so far, not this frame's own id, and hold takes the next id from it.
std::string frame(char type, std::uint32_t id, std::uint32_t high, const std::string& payload)
{
    std::string f;
    f.reserve(FRAME_MIN + payload.size());
    f += "ZJ";
    f.push_back(type);
    f.push_back('\0');
    put32(f, static_cast<std::uint32_t>(payload.size()));
    put32(f, id);
    f += payload;
    // Computed here, when f holds just the head and the payload: the tail is outside the sum.
    put32(f, jrn_crc32(0, f.data(), f.size()));
    put32(f, high);
    put32(f, static_cast<std::uint32_t>(FRAME_MIN + payload.size()));
    return f;
}

// Whether a whole, sound frame starts at pos; its length in *len.
bool frame_at(const std::uint8_t* data, std::size_t size, std::size_t pos, std::size_t* len)
{
    // The size test comes first because the bytes after it are read without further checks. pos
    // must not be past size, or the unsigned difference would wrap.
    if (size - pos < FRAME_MIN || data[pos] != 'Z' || data[pos + 1] != 'J' || data[pos + 3] != 0)
        return false;
    // Not yet covered by a checked CRC, so the length is held against the limit and against the
    // bytes present before anything is read through it.
    const std::uint32_t payload = get32(data + pos + 4);
    if (payload > PAYLOAD_MAX || size - pos - FRAME_MIN < payload)
        return false;
    const std::size_t body = HEAD + payload;
    // The cheap comparison of the two lengths goes before the CRC: most chance finds of "ZJ"
    // inside a payload end here, without a sum over many bytes.
    if (get32(data + pos + body + 8) != FRAME_MIN + payload)
        return false;
    if (jrn_crc32(0, data + pos, body) != get32(data + pos + body))
        return false;
    *len = FRAME_MIN + payload;
    return true;
}

// The account of the effective user id; without an entry for it, LOGNAME, and failing that the
// bare number, so the journal always has something to name.
std::string login_name()
{
    if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_name != nullptr)
        return pw->pw_name;
    if (const char* user = std::getenv("LOGNAME"); user != nullptr)
        return user;
    return std::to_string(static_cast<unsigned>(geteuid()));
}

// The parse's state: changes by id, and each change's records by number.
struct Parse {
    JrnLog log;
    std::unordered_map<std::uint32_t, std::size_t> by_id;
    // Runs in step with log.changes: recs[i] maps a record number to its place in the records of
    // log.changes[i].
    std::vector<std::unordered_map<std::uint32_t, std::size_t>> recs;

    // Finds the change or makes an empty one. The reference is good only until the next new
    // change, which may move the vector. A change made here by a frame other than its beginning
    // has no has_begin, and jrn_parse leaves it out at the end.
    JrnChange& change(std::uint32_t id)
    {
        const auto [it, fresh] = by_id.emplace(id, log.changes.size());
        if (fresh) {
            log.changes.emplace_back();
            log.changes.back().id = id;
            recs.emplace_back();
        }
        return log.changes[it->second];
    }
};

void read_lastread(Cursor& c, bool has, std::array<std::uint8_t, LASTREAD_RECORD_SIZE>& out)
{
    // A record without a last-read part has no bytes for it in the payload, so nothing may be
    // taken here.
    if (!has)
        return;
    if (const std::uint8_t* p = c.take(LASTREAD_RECORD_SIZE))
        std::memcpy(out.data(), p, LASTREAD_RECORD_SIZE);
}

// Applies one sound frame; false when its payload does not read as its
// type says (damage the CRC missed cannot be, but a writer of another
// version could leave it).
bool apply_frame(Parse& ps, char type, std::uint32_t id, Cursor& c, std::uint64_t at)
{
    if (type == F_HEADER) {
        // The header says from which id the journal is complete; drop_oldest raises it.
        ps.log.first_id = std::max(ps.log.first_id, c.u32());
        return c.ok();
    }
    if (id == 0)
        return false;
    JrnChange& ch = ps.change(id);
    // Must come after change(id), which enters the id: operator[] on a missing id would quietly
    // insert index 0.
    const std::size_t index = ps.by_id[id];
    switch (type) {
    case F_BEGIN:
        ch.has_begin = true;
        ch.begin_at = at;
        ch.time = static_cast<std::int64_t>(c.u64());
        ch.pid = c.u32();
        ch.kind = static_cast<JrnKind>(c.u8());
        ch.program = c.text16();
        ch.login = c.text16();
        ch.command = c.text16();
        break;
    case F_RECORDS: {
        // The smallest item is 6 bytes: record number 4, name length 1, number of units 1.
        const std::uint32_t n = c.count(6);
        for (std::uint32_t i = 0; i < n && c.ok(); ++i) {
            JrnRecordChange r;
            r.rec = c.u32();
            r.name = c.text8();
            const int units = c.u8();
            for (int u = 0; u < units && c.ok(); ++u) {
                JrnUnitChange uc;
                uc.unit = c.u8();
                // jrn_unit answers any number past the last unit with the reserved bytes, so an
                // unknown unit has to be refused before its size is used.
                if (uc.unit >= JRN_UNITS)
                    return false;
                const std::size_t w = jrn_unit(uc.unit).size;
                const std::uint8_t* b = c.take(w);
                const std::uint8_t* a = c.take(w);
                // Testing the second is enough: when the first take failed, the cursor refuses
                // this one too.
                if (a == nullptr)
                    return false;
                uc.before.assign(reinterpret_cast<const char*>(b), w);
                uc.after.assign(reinterpret_cast<const char*>(a), w);
                r.units.push_back(std::move(uc));
            }
            // A record written more than once within a change keeps its first place in the list
            // but takes the content of the last frame.
            auto& recs = ps.recs[index];
            const auto [it, fresh] = recs.emplace(r.rec, ch.records.size());
            if (fresh)
                ch.records.push_back(std::move(r));
            else
                ch.records[it->second] = std::move(r);
        }
        break;
    }
    case F_ADDED: {
        // 13 bytes of numbers and flag (4 + 4 + 4 + 1) before the user record; the last-read
        // record is optional and so not in the minimum.
        const std::uint32_t n = c.count(13 + USER_RECORD_SIZE);
        for (std::uint32_t i = 0; i < n && c.ok(); ++i) {
            JrnAdded a;
            a.rec = c.u32();
            a.origin_id = c.u32();
            a.origin_rec = c.u32();
            a.has_lastread = c.u8() != 0;
            if (const std::uint8_t* p = c.take(USER_RECORD_SIZE))
                std::memcpy(a.user.bytes, p, USER_RECORD_SIZE);
            read_lastread(c, a.has_lastread, a.lastread);
            ch.added.push_back(a);
        }
        break;
    }
    case F_REMOVED: {
        // Here 5 bytes go before the user record: its number 4 and the flag 1.
        const std::uint32_t n = c.count(5 + USER_RECORD_SIZE);
        for (std::uint32_t i = 0; i < n && c.ok(); ++i) {
            JrnRemoved r;
            r.rec = c.u32();
            r.has_lastread = c.u8() != 0;
            if (const std::uint8_t* p = c.take(USER_RECORD_SIZE))
                std::memcpy(r.user.bytes, p, USER_RECORD_SIZE);
            read_lastread(c, r.has_lastread, r.lastread);
            ch.removed.push_back(r);
        }
        break;
    }
    case F_MAP: {
        // A pack begun again says its map again, then its removed users.
        ch.has_map = true;
        ch.removed.clear();
        ch.old_count = c.u32();
        ch.new_count = c.u32();
        const std::uint32_t n = c.count(4);
        ch.kept.clear();
        ch.kept.reserve(n);
        for (std::uint32_t i = 0; i < n && c.ok(); ++i)
            ch.kept.push_back(c.u32());
        break;
    }
    case F_END: {
        const std::uint8_t s = c.u8();
        // Any status byte other than done counts as not done, an unknown one too.
        ch.status = s == static_cast<std::uint8_t>(JrnStatus::done) ? JrnStatus::done : JrnStatus::not_done;
        ch.note = c.text16();
        break;
    }
    default:
        return false;
    }
    return c.ok();
}

// Sleeps a millisecond between two tries at the journal's lock.
void pause_a_moment() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// The journal held for an append: open, locked, and the name still its.
struct Held {
    PlatFile file;
    // Where the next append starts, and the length the file is cut back to when that append fails.
    std::uint64_t size = 0;
    std::uint32_t high = 0; // the highest id given
    std::uint32_t first = 1;
};

// Makes an empty journal durably: a header frame written beside and
// renamed in, so that a journal is there whole or not at all.
bool create_journal()
{
    PlatFile f;
    if (!f.open(JRN_FILE_NEW, PlatOpen::create_new))
        return false;
    // The first id of a new journal is 1; 0 stays free for the header frame.
    std::string payload;
    put32(payload, 1);
    const std::string h = frame(F_HEADER, 0, 0, payload);
    bool ok = f.take_mode_of(USERS_BBS);
    ok = ok && f.write(h.data(), h.size());
    ok = f.close() && ok;
    // Another program may have made the journal meanwhile: that one stands, as a rename over it
    // would lose what it holds. The caller still gets true, since a journal is there.
    if (!ok || plat_file_exists(JRN_FILE)) {
        plat_file_remove(JRN_FILE_NEW);
        return ok;
    }
    return plat_file_replace(JRN_FILE_NEW, JRN_FILE);
}

bool read_all(PlatFile& f, std::uint64_t size, std::vector<std::uint8_t>& out)
{
    out.resize(static_cast<std::size_t>(size));
    return f.seek(0, SEEK_SET) && f.read(out.data(), out.size()) == out.size();
}

// Opens and locks the journal; the highest id from its last frame, or,
// when the last frame is torn, from the whole file, which is then cut back
// to its last whole frame.
bool hold(Held& h)
{
    for (int tries = 0; tries < 3; ++tries) {
        if (!plat_file_exists(JRN_FILE) && !create_journal())
            return false;
        // Closes the file of the try before, and with it gives back its lock.
        h.file = PlatFile{};
        if (!h.file.open(JRN_FILE, PlatOpen::update))
            return false;
        PlatLockResult r = PlatLockResult::held;
        // Waits only while the lock is held elsewhere; a failure ends the loop at once. 10,000
        // tries with a millisecond's sleep between them make at least ten seconds.
        for (int i = 0; i < LOCK_TRIES && r == PlatLockResult::held; ++i) {
            r = h.file.try_lock(0, 0);
            if (r == PlatLockResult::held)
                pause_a_moment();
        }
        if (r != PlatLockResult::taken)
            return false;
        // Dropping the oldest changes renames a new journal in: an append
        // to the old one would be lost.
        if (h.file.is_file_named(JRN_FILE))
            break;
        if (tries == 2)
            return false;
    }
    // Asked only now that the lock is taken: before it, another program's append could still have
    // made the file longer.
    const off_t size = h.file.size();
    if (size < 0)
        return false;
    h.size = static_cast<std::uint64_t>(size);
    if (h.size >= FRAME_MIN) {
        std::uint8_t tail[TAIL];
        if (!h.file.seek(size - static_cast<off_t>(TAIL), SEEK_SET) || h.file.read(tail, TAIL) != TAIL)
            return false;
        const std::uint32_t len = get32(tail + 8);
        // The length comes from bytes not yet checked: it must be a possible frame and fit in the
        // file, or the seek would go before its start and the buffer could be of any size.
        if (len >= FRAME_MIN && len <= h.size && len - FRAME_MIN <= PAYLOAD_MAX) {
            std::vector<std::uint8_t> last(len);
            std::size_t got = 0;
            if (h.file.seek(size - static_cast<off_t>(len), SEEK_SET) && h.file.read(last.data(), len) == len
                && frame_at(last.data(), len, 0, &got)) {
                h.high = get32(tail + 4);
                return h.file.seek(0, SEEK_END);
            }
        }
    }
    // A torn end (a writer cut short): the whole file read, and what follows
    // its last whole frame cut off, so that the next frame is found again.
    std::vector<std::uint8_t> all;
    if (!read_all(h.file, h.size, all))
        return false;
    const JrnLog log = jrn_parse(all.data(), all.size());
    // After a drop that left no higher number to be seen, first_id - 1 still counts as given, so
    // an id is not used twice.
    h.high = std::max(log.high_id, log.first_id - 1);
    if (log.good_end < h.size) {
        if (!h.file.truncate(static_cast<off_t>(log.good_end)))
            return false;
        h.size = log.good_end;
    }
    return h.file.seek(0, SEEK_END);
}

// Drops the oldest changes down to half the limit, the newest kept
// whatever its size; the journal is held.
void drop_oldest(Held& h)
{
    std::vector<std::uint8_t> all;
    if (!read_all(h.file, h.size, all))
        return;
    const JrnLog log = jrn_parse(all.data(), all.size());
    // Beginnings are written in the order of their ids: the earliest whose
    // part of the file fits in half the limit, else the newest.
    const JrnChange* from = nullptr;
    for (const JrnChange& c : log.changes) {
        from = &c;
        // With a limit of 1,000, a journal of 1,200 bytes and changes beginning at 28, 500 and
        // 800, what would be kept is 1,172, 700 and 400 bytes: the third is the first to fit in
        // 500, and the cut falls at 800.
        if (h.size - c.begin_at <= state.limit / 2)
            break;
    }
    // Nothing older stands before the first change, so there is nothing to drop.
    if (from == nullptr || from->begin_at == 0 || from == &log.changes.front())
        return;
    const std::uint64_t cut = from->begin_at;
    const std::uint32_t first = from->id;
    std::string head;
    put32(head, first);
    // The highest id goes into the new header, so that the numbering goes on even though older
    // frames are gone.
    const std::string hf = frame(F_HEADER, 0, std::max(log.high_id, h.high), head);
    PlatFile out;
    if (!out.open(JRN_FILE_NEW, PlatOpen::create_new))
        return;
    bool ok = out.take_mode_of(JRN_FILE);
    ok = ok && out.write(hf.data(), hf.size());
    // The cut is the start of a beginning's frame, so the rest is copied as whole frames and needs
    // no new checksums.
    ok = ok && out.write(all.data() + cut, all.size() - cut);
    ok = out.close() && ok;
    // The lock stays on the old file. A program waiting for it finds in hold that the name now
    // belongs to another file, and opens again. On failure the old journal stays as it was, only
    // larger than the limit.
    if (!ok || !plat_file_replace(JRN_FILE_NEW, JRN_FILE))
        plat_file_remove(JRN_FILE_NEW);
}

} // namespace

// Can be fed in pieces: the result of one call given as crc to the next continues the sum, and 0
// starts one.
std::uint32_t jrn_crc32(std::uint32_t crc, const void* data, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    const auto& t = crc_tables.t;
    crc = ~crc;
    while (n >= 8) {
        // The first four bytes take in the running CRC and use tables 7 to 4, as 7 to 4 bytes of
        // the step follow them; the other four use tables 3 to 0.
        const std::uint32_t a = crc ^ get32(p);
        const std::uint32_t b = get32(p + 4);
        crc = t[7][a & 0xFF] ^ t[6][a >> 8 & 0xFF] ^ t[5][a >> 16 & 0xFF] ^ t[4][a >> 24] ^ t[3][b & 0xFF]
            ^ t[2][b >> 8 & 0xFF] ^ t[1][b >> 16 & 0xFF] ^ t[0][b >> 24];
        p += 8;
        n -= 8;
    }
    // The last 0 to 7 bytes, one at a time.
    while (n-- > 0)
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Not to be turned back into a kind: two kinds are called "delete" and two "add".
const char* jrn_kind_name(JrnKind kind)
{
    switch (kind) {
    case JrnKind::edit:
        return "edit";
    case JrnKind::mark_deleted:
        return "delete";
    case JrnKind::add:
        return "add";
    case JrnKind::group_delete:
        return "group delete";
    case JrnKind::group_update:
        return "group update";
    case JrnKind::pack:
        return "pack";
    case JrnKind::import:
        return "import";
    case JrnKind::set:
        return "set";
    case JrnKind::adm_delete:
        return "delete";
    case JrnKind::undelete:
        return "undelete";
    case JrnKind::repair:
        return "check --repair";
    case JrnKind::undo:
        return "undo";
    case JrnKind::adm_add:
        return "add";
    }
    // Reached for a kind byte this program does not know, since apply_frame casts it without a
    // check.
    return "change";
}

std::string jrn_trimmed(const std::string& text)
{
    std::string s = text;
    txt_trim_left(s.data());
    txt_trim_right(s.data());
    // The trimming works on the text up to its zero byte and leaves the string's size alone;
    // building the answer from c_str() gives it the size of the trimmed text.
    return s.c_str();
}

std::string jrn_user_name(const UserRecord& rec)
{
    std::size_t len = 0;
    const char* text = rec_stored_text(rec, FLD_NAME, &len);
    return jrn_trimmed(std::string(text, len));
}

// Where a unit lies in the user record and how long it is. Unit numbers go into the journal and
// the sizes do not, so renumbering or resizing would make existing journals read wrongly. The
// ranges are tested in rising order: text fields, attribute, flags, numbers, reserved bytes. The
// fourth number, JRN_UNIT_NUMBERS + 3, lies at UR_NUMBERS + 6 and takes 2 bytes.
JrnUnit jrn_unit(int unit)
{
    if (unit < REC_TEXT_FIELDS) {
        const TextFieldLayout& l = rec_text_layout[static_cast<std::size_t>(unit)];
        return {l.offset, l.capacity + 1};
    }
    if (unit == JRN_UNIT_ATTR)
        return {UR_ATTR, 1};
    if (unit < JRN_UNIT_NUMBERS)
        return {UR_FLAGS + static_cast<std::size_t>(unit - JRN_UNIT_FLAGS), 1};
    if (unit < JRN_UNIT_RESERVED)
        return {UR_NUMBERS + 2 * static_cast<std::size_t>(unit - JRN_UNIT_NUMBERS), 2};
    return {UR_RESERVED, UR_RESERVED_SIZE};
}

const JrnRecordChange* JrnChange::record(std::uint32_t n) const
{
    for (const JrnRecordChange& r : records)
        if (r.rec == n)
            return &r;
    return nullptr;
}

// A binary search: it relies on jrn_parse having sorted the changes by id. The pointer goes into
// the log and ends with it.
const JrnChange* JrnLog::find(std::uint32_t id) const
{
    const auto it = std::lower_bound(
        changes.begin(), changes.end(), id, [](const JrnChange& c, std::uint32_t v) { return c.id < v; });
    return it != changes.end() && it->id == id ? &*it : nullptr;
}

JrnLog jrn_parse(const std::uint8_t* data, std::size_t size, bool heads_only)
{
    Parse ps;
    ps.log.exists = true;
    ps.log.size = size;
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t len = 0;
        if (frame_at(data, size, pos, &len)) {
            const char type = static_cast<char>(data[pos + 2]);
            const std::uint32_t id = get32(data + pos + 8);
            Cursor c(data + pos + HEAD, len - FRAME_MIN);
            // With heads_only the frames that carry records are checked by their CRC but not
            // decoded, so a change then has its beginning and end and empty lists.
            const bool body = type == F_RECORDS || type == F_ADDED || type == F_REMOVED || type == F_MAP;
            bool sound = true;
            if (heads_only && body && id != 0)
                ps.change(id);
            else
                sound = apply_frame(ps, type, id, c, pos) && c.at_end();
            // A sound frame with an unreadable payload is noted and stepped over by its length;
            // reading goes on behind it. Only the first place of damage is kept.
            if (!sound && !ps.log.damaged) {
                ps.log.damaged = true;
                ps.log.damage_at = pos;
            }
            ps.log.high_id = std::max({ps.log.high_id, get32(data + pos + len - 8), id});
            pos += len;
            // Moves on with every whole frame, also one found after damage, so hold's cut at this
            // place takes off the torn end and leaves later frames standing.
            ps.log.good_end = pos;
            continue;
        }
        // Not a frame: the next one that is, if any, is found again; with
        // none after it this is the torn end of the last write.
        std::size_t next = pos + 1;
        for (;;) {
            const void* z = next < size ? std::memchr(data + next, 'Z', size - next) : nullptr;
            if (z == nullptr) {
                next = size;
                break;
            }
            // A 'Z' may well be part of a name or other data; only a place where a whole frame
            // with a right CRC starts counts.
            next = static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - data);
            if (frame_at(data, size, next, &len))
                break;
            ++next;
        }
        if (next >= size) {
            ps.log.torn = true;
            break;
        }
        if (!ps.log.damaged) {
            ps.log.damaged = true;
            ps.log.damage_at = pos;
        }
        pos = next;
    }
    // Changes whose beginning was dropped with the oldest are no changes.
    std::vector<JrnChange> kept;
    for (JrnChange& c : ps.log.changes)
        if (c.has_begin && c.id >= ps.log.first_id)
            kept.push_back(std::move(c));
    // Ordered by id for JrnLog::find.
    std::sort(kept.begin(), kept.end(), [](const JrnChange& a, const JrnChange& b) { return a.id < b.id; });
    ps.log.changes = std::move(kept);
    return ps.log;
}

// No journal at all is a good answer, an empty log; false means one that could not be read. No
// lock is taken and nothing is cut back here: a torn end is only reported in the log.
bool jrn_read(JrnLog& out, bool heads_only)
{
    const PlatSeamsPaused quiet;
    out = JrnLog{};
    if (!plat_file_exists(JRN_FILE))
        return true;
    PlatFile f;
    if (!f.open(JRN_FILE, PlatOpen::read))
        return false;
    const off_t size = f.size();
    std::vector<std::uint8_t> all;
    if (size < 0 || !read_all(f, static_cast<std::uint64_t>(size), all))
        return false;
    out = jrn_parse(all.data(), all.size(), heads_only);
    return true;
}

void jrn_set_program(const char* program) { state.program = program; }
void jrn_use_for_adds(JrnEntry* entry) { state.adds = entry; }
JrnEntry* jrn_adds_entry() { return state.adds; }
std::uint32_t jrn_last_done() { return state.last_done; }
void jrn_set_limit(std::uint64_t bytes) { state.limit = bytes; }
void jrn_set_enabled(bool on) { state.enabled = on; }
bool jrn_enabled() { return state.enabled; }
// Puts back every default, and forgets the entry for adds and the last id done.
void jrn_reset() { state = State{}; }

std::string jrn_way_back(std::uint32_t id)
{
    return "Change " + std::to_string(id) + ". To take it back: zoltadm undo " + std::to_string(id);
}

JrnEntry::JrnEntry(JrnKind kind, std::string command)
    : kind_(kind)
    , command_(std::move(command))
{
}

JrnEntry::~JrnEntry() = default;

// Buffers the units of a user record that differ, each with its bytes before and after. Nothing
// reaches the disk until write_ahead or the end. A record without a difference is left out, unless
// always is set: then it stands with its number, its name and 0 units.
void JrnEntry::record(std::uint32_t n, const UserRecord& before, const UserRecord& after, bool always)
{
    std::string item;
    std::uint8_t units = 0;
    // Equal records, compared at once, need no walk through the units.
    if (std::memcmp(before.bytes, after.bytes, USER_RECORD_SIZE) != 0) {
        for (int u = 0; u < JRN_UNITS; ++u) {
            const JrnUnit w = jrn_unit(u);
            if (std::memcmp(before.bytes + w.offset, after.bytes + w.offset, w.size) == 0)
                continue;
            put8(item, static_cast<std::uint8_t>(u));
            put_bytes(item, before.bytes + w.offset, w.size);
            put_bytes(item, after.bytes + w.offset, w.size);
            ++units;
        }
    }
    if (units == 0 && !always)
        return;
    put32(buffer_, n);
    // The name after the change, kept so that a listing can name the user without the user file.
    const std::string name = jrn_user_name(after);
    put8(buffer_, static_cast<std::uint8_t>(name.size()));
    buffer_ += name;
    put8(buffer_, units);
    buffer_ += item;
    ++buffered_;
}

// The fields must stay in the order in which apply_frame reads them. The flag tells whether a
// last-read record follows: an item is 171 bytes without it and 571 with it.
void JrnEntry::added(std::uint32_t n, const UserRecord& user, const std::uint8_t* lastread,
    std::uint32_t origin_id, std::uint32_t origin_rec)
{
    put32(added_, n);
    put32(added_, origin_id);
    put32(added_, origin_rec);
    put8(added_, lastread != nullptr ? 1 : 0);
    put_bytes(added_, user.bytes, USER_RECORD_SIZE);
    if (lastread != nullptr)
        put_bytes(added_, lastread, LASTREAD_RECORD_SIZE);
    ++added_count_;
}

void JrnEntry::removed(std::uint32_t n, const UserRecord& user, const std::uint8_t* lastread)
{
    put32(pack_, n);
    put8(pack_, lastread != nullptr ? 1 : 0);
    put_bytes(pack_, user.bytes, USER_RECORD_SIZE);
    if (lastread != nullptr)
        put_bytes(pack_, lastread, LASTREAD_RECORD_SIZE);
    ++removed_count_;
}

// The order of the calls is the order of the map in the journal.
void JrnEntry::kept(std::uint32_t old_n) { kept_.push_back(old_n); }

void JrnEntry::pack_counts(std::uint32_t old_count, std::uint32_t new_count)
{
    old_count_ = old_count;
    new_count_ = new_count;
    has_counts_ = true;
}

// For a pack begun again: drops what is not yet written. What an earlier append wrote needs no
// removal, since the next map frame clears the removed users when read.
void JrnEntry::clear_pack()
{
    pack_.clear();
    removed_count_ = 0;
    kept_.clear();
    has_counts_ = false;
}

// Writes everything gathered as one run of frames under the journal's lock. extra is the payload
// of an end frame; empty, there is no end and the write is synced instead. On failure the buffers
// stay filled, so a later call can write them again.
bool JrnEntry::append(const std::string& extra)
{
    const PlatSeamsPaused quiet;
    Held h;
    if (!hold(h))
        return false;
    // Chosen while the journal is locked, so two programs cannot get the same id. Later appends of
    // this entry keep it.
    if (id_ == 0)
        id_ = h.high + 1;
    // Another program may have begun a change since. If this is change 5 and 6 was given
    // meanwhile, the frames here say 5 with a highest id of 6; hold, reading only the last frame,
    // then gives 7.
    const std::uint32_t high = std::max(h.high, id_);
    std::string out;
    if (!written_begin_) {
        std::string b;
        put64(b, static_cast<std::uint64_t>(std::time(nullptr)));
        put32(b, static_cast<std::uint32_t>(getpid()));
        put8(b, static_cast<std::uint8_t>(kind_));
        put_text16(b, state.program);
        put_text16(b, login_name());
        put_text16(b, command_);
        out += frame(F_BEGIN, id_, high, b);
    }
    if (buffered_ > 0) {
        std::string r;
        put32(r, buffered_);
        r += buffer_;
        out += frame(F_RECORDS, id_, high, r);
    }
    if (added_count_ > 0) {
        std::string a;
        put32(a, added_count_);
        a += added_;
        out += frame(F_ADDED, id_, high, a);
    }
    // The map must go before the removed users: apply_frame empties their list when it meets a
    // map.
    if (has_counts_) {
        std::string m;
        put32(m, old_count_);
        put32(m, new_count_);
        put32(m, static_cast<std::uint32_t>(kept_.size()));
        for (std::uint32_t k : kept_)
            put32(m, k);
        out += frame(F_MAP, id_, high, m);
    }
    if (removed_count_ > 0) {
        std::string p;
        put32(p, removed_count_);
        p += pack_;
        out += frame(F_REMOVED, id_, high, p);
    }
    if (!extra.empty())
        out += frame(F_END, id_, high, extra);
    // An end is written without a sync: a change whose end a crash takes
    // is settled by the next start from what the files hold.
    bool ok = h.file.write(out.data(), out.size());
    if (ok && extra.empty())
        ok = h.file.sync();
    if (!ok) {
        // What was written may be torn: cut back, so that no part of it
        // stands in the journal for a change that is not made.
        h.file.truncate(static_cast<off_t>(h.size));
        // No beginning stands in the journal, so the id was not used; the next try takes one
        // afresh, as another program may have got it by then.
        if (!written_begin_)
            id_ = 0;
        return false;
    }
    written_begin_ = true;
    buffer_.clear();
    buffered_ = 0;
    added_.clear();
    added_count_ = 0;
    pack_.clear();
    removed_count_ = 0;
    kept_.clear();
    has_counts_ = false;
    // Only an end can start the dropping, after its frames are written; the change just ended may
    // be the newest, which is kept whatever its size.
    if (!extra.empty() && h.size + out.size() > state.limit) {
        // drop_oldest reads h.size bytes, so the frames just written must be counted or they would
        // be lost in the new file.
        h.size += out.size();
        drop_oldest(h);
    }
    return true;
}

// To be called before the files are changed, so that the bytes before the change are on disk
// first. False means that the journal did not take it.
bool JrnEntry::write_ahead()
{
    // With the journal off the caller is told to go on, as if it had been written.
    if (!state.enabled)
        return true;
    // Without anything pending there is still a write when the beginning is missing, as an end
    // needs one to belong to.
    if (!pending() && written_begin_)
        return true;
    return append(std::string());
}

void JrnEntry::end(JrnStatus status, const std::string& why)
{
    // A change without a written beginning gets no end, and a second end is ignored.
    if (!state.enabled || ended_ || !written_begin_)
        return;
    // Set before the append: an end that fails to be written is not tried again.
    ended_ = true;
    std::string d;
    // The status byte and the length of the text make at least 3 bytes even when why is empty, and
    // a payload that is not empty is how append knows an end.
    put8(d, static_cast<std::uint8_t>(status));
    put_text16(d, why);
    append(d);
}

// Also makes this the id that jrn_last_done gives; an entry that wrote no beginning leaves the
// earlier id there.
void JrnEntry::done()
{
    end(JrnStatus::done, std::string());
    if (written_begin_)
        state.last_done = id_;
}
void JrnEntry::not_done(const std::string& why) { end(JrnStatus::not_done, why); }
