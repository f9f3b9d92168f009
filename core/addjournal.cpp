#include "core/addjournal.h"

#include "core/filelock.h"
#include "core/packsum.h"
#include "core/record.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

// The journal on disk, integers little-endian:
//   0   8  "ZOLTADD2"
//   8   8  users_size
//   16  8  count of user records appended (1 or more)
//   24  1  lastread (0 or 1)
//   25  8  lastread_size
//   33  8  record_at
//   41  8  bytes of old_bytes
//   49  8 each  the PackSum of each user record
//   ..  old_bytes
//   ..  4  FNV-1a of every byte before
//
// The first form, of one user with no sum of its record ("ZOLTADD1", 438
// bytes): users_size at 8, lastread at 16, lastread_size at 17, record_at
// at 25, replaced at 33, the old last-read record at 34 (400 bytes), the
// FNV-1a of bytes 0 to 433 at 434.
constexpr char kMagic[8] = {'Z', 'O', 'L', 'T', 'A', 'D', 'D', '2'};
constexpr char kMagicFirst[8] = {'Z', 'O', 'L', 'T', 'A', 'D', 'D', '1'};
constexpr std::size_t kHead = 49;
constexpr std::size_t kFirstChecked = 434;
constexpr std::size_t kFirstSize = kFirstChecked + 4;
// A run never holds more users than a file can: the longest journal.
constexpr std::uint64_t kMaxCount = USER_MAX_RECORDS;
using Image = std::vector<std::uint8_t>;

void put64(std::uint8_t* at, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t get64(const std::uint8_t* at)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | at[i];
    return v;
}

std::uint32_t fnv1a(const std::uint8_t* bytes, std::size_t n)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ bytes[i]) * 16777619u;
    return h;
}

std::uint32_t get32(const std::uint8_t* at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | at[i];
    return v;
}

// The bytes of LASTREAD.BBS the run overwrites, from record_at on: those of
// the old file that lie where its new records go.
std::uint64_t old_span(const AddJournal& j)
{
    if (!j.lastread || j.lastread_size <= j.record_at)
        return 0;
    return std::min(j.lastread_size, j.record_at + j.count() * LASTREAD_RECORD_SIZE) - j.record_at;
}

Image encode(const AddJournal& j)
{
    Image b(kHead + 8 * j.sums.size() + j.old_bytes.size() + 4);
    std::memcpy(b.data(), kMagic, sizeof kMagic);
    put64(&b[8], j.users_size);
    put64(&b[16], j.count());
    b[24] = j.lastread ? 1 : 0;
    put64(&b[25], j.lastread_size);
    put64(&b[33], j.record_at);
    put64(&b[41], j.old_bytes.size());
    std::size_t at = kHead;
    for (const std::uint64_t sum : j.sums) {
        put64(&b[at], sum);
        at += 8;
    }
    std::copy(j.old_bytes.begin(), j.old_bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    at += j.old_bytes.size();
    const std::uint32_t sum = fnv1a(b.data(), at);
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sum >> (8 * i));
    return b;
}

bool decode_first_form(const Image& b, AddJournal& j)
{
    if (b.size() != kFirstSize || get32(&b[kFirstChecked]) != fnv1a(b.data(), kFirstChecked) || b[16] > 1
        || b[33] > 1)
        return false;
    j.first_form = true;
    j.users_size = get64(&b[8]);
    j.lastread = b[16] != 0;
    j.lastread_size = get64(&b[17]);
    j.record_at = get64(&b[25]);
    // One user; its record's sum was never noted.
    j.sums.assign(1, 0);
    if (b[33] != 0)
        j.old_bytes.assign(
            b.begin() + 34, b.begin() + 34 + static_cast<std::ptrdiff_t>(LASTREAD_RECORD_SIZE));
    return true;
}

// False for anything but a whole journal of this program's making.
bool decode(const Image& b, AddJournal& j)
{
    if (b.size() >= sizeof kMagicFirst && std::memcmp(b.data(), kMagicFirst, sizeof kMagicFirst) == 0) {
        if (!decode_first_form(b, j))
            return false;
    } else {
        if (b.size() < kHead + 4 || std::memcmp(b.data(), kMagic, sizeof kMagic) != 0
            || get32(&b[b.size() - 4]) != fnv1a(b.data(), b.size() - 4) || b[24] > 1)
            return false;
        const std::uint64_t count = get64(&b[16]);
        const std::uint64_t old = get64(&b[41]);
        if (count == 0 || count > kMaxCount || old > count * LASTREAD_RECORD_SIZE
            || b.size() != kHead + 8 * count + old + 4)
            return false;
        j.users_size = get64(&b[8]);
        j.lastread = b[24] != 0;
        j.lastread_size = get64(&b[25]);
        j.record_at = get64(&b[33]);
        j.sums.resize(count);
        for (std::uint64_t i = 0; i < count; ++i)
            j.sums[i] = get64(&b[kHead + 8 * i]);
        const auto from = b.begin() + static_cast<std::ptrdiff_t>(kHead + 8 * count);
        j.old_bytes.assign(from, from + static_cast<std::ptrdiff_t>(old));
        if (old != old_span(j))
            return false;
    }
    return j.users_size % USER_RECORD_SIZE == 0 && j.record_at % LASTREAD_RECORD_SIZE == 0
        && j.users_size <= static_cast<std::uint64_t>(INT64_MAX)
        && j.lastread_size <= static_cast<std::uint64_t>(INT64_MAX)
        && j.record_at <= static_cast<std::uint64_t>(INT64_MAX) / 2;
}

// Why the recovery stops: the file and the reason, into *why.
AddRecovery say(AddRecovery kind, std::string* why, const std::string& text)
{
    if (why != nullptr)
        *why = text;
    return kind;
}

std::string reason(int err) { return std::strerror(err != 0 ? err : EIO); }

// Whether USERS.BBS holds past the journal's old end nothing but the run's
// own records: whole ones with the sums noted, then perhaps a piece of the
// next (a write cut short), nothing after the run. Empty when so, else
// what is not; *io set when a read failed.
std::string users_fit(const AddJournal& j, PlatFile& users, std::uint64_t now, bool& io)
{
    io = false;
    if (now < j.users_size)
        return "USERS.BBS: shorter than before the Add (users were removed since)";
    const std::uint64_t tail = now - j.users_size;
    const std::uint64_t whole = tail / USER_RECORD_SIZE;
    if (whole > j.count() || (whole == j.count() && tail % USER_RECORD_SIZE != 0))
        return "USERS.BBS: holds more records past its old end than the Add wrote";
    if (j.first_form && tail > 0)
        return "USERS.BBS: record " + std::to_string(j.users_size / USER_RECORD_SIZE)
            + " may be another program's (an older journal)";
    UserRecord rec;
    for (std::uint64_t i = 0; i < whole; ++i) {
        if (!users.seek(static_cast<off_t>(j.users_size + i * USER_RECORD_SIZE), SEEK_SET)
            || users.read(rec.bytes, USER_RECORD_SIZE) != USER_RECORD_SIZE) {
            io = true;
            return "USERS.BBS: cannot be read: " + reason(errno);
        }
        if (add_record_sum(rec) != j.sums[i])
            return "USERS.BBS: record " + std::to_string(j.users_size / USER_RECORD_SIZE + i)
                + " is not the Add's (another program added it)";
    }
    return {};
}

// Whether LASTREAD.BBS holds nothing but what the run wrote: zeroed
// records from record_at (the zeros a short file was given before it
// too), where each byte is zero or the old one, and nothing past the run.
std::string lastread_fits(const AddJournal& j, PlatFile& lastread, std::uint64_t now, bool& io)
{
    io = false;
    const std::uint64_t end = j.record_at + j.count() * LASTREAD_RECORD_SIZE;
    if (now < j.lastread_size)
        return "LASTREAD.BBS: shorter than before the Add";
    if (now > std::max(j.lastread_size, end))
        return "LASTREAD.BBS: holds more records than the Add wrote";
    const std::uint64_t from = std::min(j.lastread_size, j.record_at);
    std::uint8_t block[64 * LASTREAD_RECORD_SIZE];
    if (!lastread.seek(static_cast<off_t>(from), SEEK_SET)) {
        io = true;
        return "LASTREAD.BBS: cannot be read";
    }
    const std::uint64_t stop = std::min(now, end);
    for (std::uint64_t at = from; at < stop;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, stop - at));
        if (lastread.read(block, want) != want) {
            io = true;
            return "LASTREAD.BBS: cannot be read: " + reason(errno);
        }
        for (std::size_t i = 0; i < want; ++i, ++at) {
            if (block[i] == 0)
                continue;
            const bool old = at >= j.record_at && at - j.record_at < j.old_bytes.size()
                && block[i] == j.old_bytes[static_cast<std::size_t>(at - j.record_at)];
            if (!old)
                return "LASTREAD.BBS: the record at byte "
                    + std::to_string(at / LASTREAD_RECORD_SIZE * LASTREAD_RECORD_SIZE) + " is not the Add's";
        }
    }
    return {};
}

} // namespace

std::uint64_t add_record_sum(const UserRecord& rec)
{
    PackSum sum;
    sum.add(rec.bytes, USER_RECORD_SIZE);
    return sum.value();
}

bool add_journal_write(const AddJournal& journal)
{
    const Image b = encode(journal);
    PlatFile out;
    if (!out.open(ADD_JOURNAL_NEW, PlatOpen::create_new))
        return false;
    // The journal holds last-read records: no wider to read than the user
    // file, or not written at all.
    bool ok = out.take_mode_of(USERS_BBS);
    ok = ok && out.write(b.data(), b.size());
    ok = out.close() && ok;
    bool durable = false;
    ok = ok && plat_file_replace(ADD_JOURNAL_NEW, ADD_JOURNAL, &durable);
    if (!ok) {
        plat_file_remove(ADD_JOURNAL_NEW);
    } else if (!durable) {
        // The journal is in place but a power loss may take it back: an Add
        // cut short by one would then stand half done with nothing to take
        // it back. No Add without a journal on the disk.
        plat_file_remove(ADD_JOURNAL);
        ok = false;
    }
    return ok;
}

bool add_journal_remove()
{
    // A journal that outlived its Add would have the next start take a
    // complete Add back out of both files. One that cannot be removed is
    // emptied instead, which the start knows for a journal whose Add was
    // complete.
    if (!plat_file_remove(ADD_JOURNAL)) {
        const int err = errno;
        if (err == ENOENT)
            return plat_file_sync_directory(ADD_JOURNAL);
        PlatFile journal;
        if (journal.open(ADD_JOURNAL, PlatOpen::update) && journal.truncate(0))
            static_cast<void>(journal.sync());
        errno = err;
        return false;
    }
    // The removal is durable only with the directory: until then a power
    // loss brings the journal back, and the start takes the Add out again.
    if (!plat_file_sync_directory(ADD_JOURNAL)) {
        errno = EIO;
        return false;
    }
    return true;
}

AddRecovery add_journal_recover(std::string* why)
{
    // Held to the end. Where no lock can be had for another reason (no
    // USERS.BBS, a file system without locks) the journal is dealt with as
    // it always was.
    FileLock lock;
    if (lock_whole_files(lock, false).result == PlatLockResult::held)
        return AddRecovery::busy;
    // A journal still being written when the program was killed: no Add
    // had touched either file yet.
    plat_file_remove(ADD_JOURNAL_NEW);
    const PlatLook look = plat_file_look(ADD_JOURNAL);
    if (look.presence == PlatPresence::unknown)
        return say(AddRecovery::failed, why,
            std::string(ADD_JOURNAL) + ": cannot be looked at: " + reason(look.err));
    if (look.presence == PlatPresence::absent)
        return AddRecovery::none;
    // A link, or a second name of a file elsewhere, is no journal of ours.
    if (!look.own())
        return say(AddRecovery::left_alone, why,
            std::string(ADD_JOURNAL) + ": a link or a second name of another file, not a journal");

    PlatFile in;
    if (!in.open(ADD_JOURNAL, PlatOpen::read))
        return say(
            AddRecovery::failed, why, std::string(ADD_JOURNAL) + ": cannot be opened: " + reason(errno));
    const off_t size = in.size();
    // The longest journal a run can write, and a little more to tell one
    // longer than that.
    const off_t longest = static_cast<off_t>(kHead + 8 * kMaxCount + kMaxCount * LASTREAD_RECORD_SIZE + 4);
    if (size < 0 || size > longest)
        return say(
            AddRecovery::left_alone, why, std::string(ADD_JOURNAL) + ": damaged, or of an unknown form");
    Image b(static_cast<std::size_t>(size));
    if (in.read(b.data(), b.size()) != b.size())
        return say(AddRecovery::failed, why, std::string(ADD_JOURNAL) + ": cannot be read: " + reason(errno));
    in.close();
    // An emptied journal is one whose Add was complete but that could not
    // be removed then: nothing to take back.
    if (b.empty()) {
        if (!add_journal_remove())
            return say(
                AddRecovery::failed, why, std::string(ADD_JOURNAL) + ": cannot be removed: " + reason(errno));
        return AddRecovery::none;
    }
    AddJournal j;
    if (!decode(b, j))
        return say(
            AddRecovery::left_alone, why, std::string(ADD_JOURNAL) + ": damaged, or of an unknown form");

    PlatFile users;
    if (!users.open(USERS_BBS, PlatOpen::update))
        return say(AddRecovery::failed, why, "USERS.BBS: cannot be opened: " + reason(errno));
    const off_t users_now = users.size();
    bool io = false;
    std::string wrong = users_now < 0 ? "USERS.BBS: its size cannot be read"
                                      : users_fit(j, users, static_cast<std::uint64_t>(users_now), io);
    if (users_now < 0)
        io = true;

    PlatFile lastread;
    if (wrong.empty() && j.lastread) {
        if (!lastread.open(LASTREAD_BBS, PlatOpen::update)) {
            const int err = errno;
            if (err != ENOENT)
                return say(AddRecovery::failed, why, "LASTREAD.BBS: cannot be opened: " + reason(err));
            wrong = "LASTREAD.BBS: not there, though the Add wrote it";
        } else {
            const off_t now = lastread.size();
            wrong = now < 0 ? "LASTREAD.BBS: its size cannot be read"
                            : lastread_fits(j, lastread, static_cast<std::uint64_t>(now), io);
            if (now < 0)
                io = true;
        }
    }
    if (!wrong.empty())
        return say(io ? AddRecovery::failed : AddRecovery::left_alone, why, wrong);

    if (j.lastread) {
        const bool back = (j.old_bytes.empty()
                              || (lastread.seek(static_cast<off_t>(j.record_at), SEEK_SET)
                                  && lastread.write(j.old_bytes.data(), j.old_bytes.size())))
            && lastread.truncate(static_cast<off_t>(j.lastread_size)) && lastread.sync();
        if (!back)
            return say(AddRecovery::failed, why, "LASTREAD.BBS: cannot be written: " + reason(errno));
    }
    if (!users.truncate(static_cast<off_t>(j.users_size)) || !users.sync())
        return say(AddRecovery::failed, why, "USERS.BBS: cannot be written: " + reason(errno));
    users.close();
    lastread.close();
    // Taking back twice gives what taking back once gave, so a journal that
    // outlives a crash here only repeats this at the next start.
    if (!add_journal_remove())
        return say(AddRecovery::failed, why,
            std::string(ADD_JOURNAL)
                + ": the Add was taken back, but the journal cannot be removed: " + reason(errno));
    return AddRecovery::taken_back;
}
