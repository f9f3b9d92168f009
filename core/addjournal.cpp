#include "core/addjournal.h"

#include "core/filelock.h"
#include "core/record.h"
#include "platform/files.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

// The journal on disk, integers little-endian:
//   0   8  "ZOLTADD1"
//   8   8  users_size
//   16  1  lastread (0 or 1)
//   17  8  lastread_size
//   25  8  record_at
//   33  1  replaced (0 or 1)
//   34  400 old_record
//   434 4  FNV-1a of bytes 0 to 433
constexpr char kMagic[8] = {'Z', 'O', 'L', 'T', 'A', 'D', 'D', '1'};
constexpr std::size_t kChecked = 434;
constexpr std::size_t kSize = kChecked + 4;
using Image = std::array<std::uint8_t, kSize>;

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

Image encode(const AddJournal& j)
{
    Image b{};
    std::memcpy(b.data(), kMagic, sizeof kMagic);
    put64(&b[8], j.users_size);
    b[16] = j.lastread ? 1 : 0;
    put64(&b[17], j.lastread_size);
    put64(&b[25], j.record_at);
    b[33] = j.replaced ? 1 : 0;
    std::memcpy(&b[34], j.old_record, sizeof j.old_record);
    const std::uint32_t sum = fnv1a(b.data(), kChecked);
    for (int i = 0; i < 4; ++i)
        b[kChecked + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sum >> (8 * i));
    return b;
}

// False for anything but a whole journal of this program's making.
bool decode(const Image& b, AddJournal& j)
{
    std::uint32_t sum = 0;
    for (int i = 3; i >= 0; --i)
        sum = (sum << 8) | b[kChecked + static_cast<std::size_t>(i)];
    if (std::memcmp(b.data(), kMagic, sizeof kMagic) != 0 || sum != fnv1a(b.data(), kChecked) || b[16] > 1
        || b[33] > 1)
        return false;
    j.users_size = get64(&b[8]);
    j.lastread = b[16] != 0;
    j.lastread_size = get64(&b[17]);
    j.record_at = get64(&b[25]);
    j.replaced = b[33] != 0;
    std::memcpy(j.old_record, &b[34], sizeof j.old_record);
    return j.users_size % USER_RECORD_SIZE == 0 && j.record_at % LASTREAD_RECORD_SIZE == 0;
}

bool read_journal(AddJournal& j)
{
    PlatFile in;
    if (!in.open(ADD_JOURNAL, PlatOpen::read))
        return false;
    Image b{};
    const bool whole = in.read(b.data(), b.size()) == b.size() && in.size() == static_cast<off_t>(kSize);
    in.close();
    return whole && decode(b, j);
}

// What LASTREAD.BBS may hold after the Add's own writes and nothing else:
// its old length, or the new user's record written (whole or torn) at its
// place, with the zeroed records before it that a short file was given.
bool lastread_fits(const AddJournal& j, std::uint64_t now)
{
    const std::uint64_t end = j.record_at + LASTREAD_RECORD_SIZE;
    if (j.replaced)
        return now >= end && now == j.lastread_size;
    return now >= j.lastread_size && now <= (end > j.lastread_size ? end : j.lastread_size);
}

} // namespace

bool add_journal_write(const AddJournal& journal)
{
    const Image b = encode(journal);
    PlatFile out;
    if (!out.open(ADD_JOURNAL_NEW, PlatOpen::create_new))
        return false;
    // The journal holds a last-read record: no wider to read than the user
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

void add_journal_remove()
{
    // A journal that outlived its Add would have the next start take a
    // complete Add back out of both files. One that cannot be removed is
    // emptied instead, which the start reports and leaves alone.
    if (!plat_file_remove(ADD_JOURNAL) && plat_file_exists(ADD_JOURNAL)) {
        PlatFile journal;
        if (journal.open(ADD_JOURNAL, PlatOpen::update) && journal.truncate(0))
            static_cast<void>(journal.sync());
        return;
    }
    // The removal is durable only with the directory: until then a power
    // loss brings the journal back, and the start takes the Add out again.
    plat_file_sync_directory(ADD_JOURNAL);
}

AddRecovery add_journal_recover()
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
    if (!plat_file_exists(ADD_JOURNAL))
        return AddRecovery::none;
    AddJournal j;
    if (!read_journal(j))
        return AddRecovery::left_alone;

    PlatFile users;
    if (!users.open(USERS_BBS, PlatOpen::update))
        return AddRecovery::left_alone;
    const off_t users_now = users.size();
    // Nothing but the Add's own record, whole or torn, may follow the old
    // end: a longer file has users someone else added since.
    if (users_now < 0 || static_cast<std::uint64_t>(users_now) < j.users_size
        || static_cast<std::uint64_t>(users_now) > j.users_size + USER_RECORD_SIZE)
        return AddRecovery::left_alone;

    PlatFile lastread;
    if (j.lastread) {
        if (!lastread.open(LASTREAD_BBS, PlatOpen::update))
            return AddRecovery::left_alone;
        const off_t now = lastread.size();
        if (now < 0 || !lastread_fits(j, static_cast<std::uint64_t>(now)))
            return AddRecovery::left_alone;
        const bool back = j.replaced ? lastread.seek(static_cast<off_t>(j.record_at), SEEK_SET)
                && lastread.write(j.old_record, sizeof j.old_record)
                                     : lastread.truncate(static_cast<off_t>(j.lastread_size));
        if (!back || !lastread.sync())
            return AddRecovery::left_alone;
    }
    if (!users.truncate(static_cast<off_t>(j.users_size)) || !users.sync())
        return AddRecovery::left_alone;
    users.close();
    lastread.close();
    // Taking back twice gives what taking back once gave, so a journal that
    // outlives a crash here only repeats this at the next start.
    add_journal_remove();
    return AddRecovery::taken_back;
}
