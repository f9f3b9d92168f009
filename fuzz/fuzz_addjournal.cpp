// Fuzz target: the Add journal (ZOLTADD.$$$), read by the start's recovery
// (core/addjournal.h) beside the user file and the last-read file an Add
// cut short left.
//
// Input layout: a byte of settings (bit 0: the journal an Add of these
// files writes, with the rest of the input as changes to it, each a place
// (two bytes, taken modulo its length) and a byte to XOR there; clear: the
// rest of the input is the journal; bits 1-2: how many users stood before
// the Add, 0 to 3; bit 3: the Add's user record torn). The journal names
// the Add's record by its sum, as an Add's does.
//
// It checks what the recovery promises: a journal left alone leaves both
// files as they were; one taken back leaves USERS.BBS a prefix of what it
// was, at most one record shorter, and LASTREAD.BBS at most one record
// shorter or its own length, and is removed; the journal the Add writes,
// unchanged, is taken back to the files as they were before the Add.
#include "core/addjournal.h"
#include "core/record.h"
#include "fuzz/entries.h"
#include "fuzz/support.h"

#include <cstring>
#include <string>

namespace {

void require(bool ok, const char* what) { fuzz_require(ok, "fuzz_addjournal", what); }

void put(FuzzDir& dir, const char* name, const std::string& s)
{
    dir.write(name, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

} // namespace

int fuzz_addjournal(const std::uint8_t* data, std::size_t size)
{
    static FuzzDir dir("fuzz-addjournal");
    FuzzInput in(data, size);
    const std::uint8_t settings = in.byte();
    const std::size_t before = (settings >> 1) & 3;
    const std::string users_before(before * USER_RECORD_SIZE, 'u');
    const std::string lastread_before(before * LASTREAD_RECORD_SIZE, 'l');
    std::string users_now = users_before + std::string(USER_RECORD_SIZE, 'N');
    if ((settings & 8) != 0)
        users_now.resize(users_now.size() - USER_RECORD_SIZE / 2);
    const std::string lastread_now = lastread_before + std::string(LASTREAD_RECORD_SIZE, '\0');
    put(dir, "USERS.BBS", users_now);
    put(dir, "LASTREAD.BBS", lastread_now);
    dir.remove(ADD_JOURNAL_NEW);

    std::string journal;
    bool as_written = false;
    if ((settings & 1) != 0) {
        AddJournal j;
        j.users_size = users_before.size();
        // The user record the Add appends, by its sum, as the Add notes it.
        UserRecord added;
        std::memset(added.bytes, 'N', USER_RECORD_SIZE);
        j.sums.push_back(add_record_sum(added));
        j.lastread = true;
        j.lastread_size = lastread_before.size();
        j.record_at = lastread_before.size();
        dir.enter();
        require(add_journal_write(j), "the journal could not be written");
        dir.leave();
        journal = dir.read(ADD_JOURNAL);
        const std::string pristine = journal;
        while (in.left() >= 3 && !journal.empty()) {
            const std::size_t at = in.word() % journal.size();
            journal[at] = static_cast<char>(journal[at] ^ in.byte());
        }
        as_written = journal == pristine;
    } else {
        journal = in.bytes(in.left());
    }
    put(dir, ADD_JOURNAL, journal);

    dir.enter();
    const AddRecovery r = add_journal_recover();
    dir.leave();
    const std::string users = dir.read("USERS.BBS");
    const std::string lastread = dir.read("LASTREAD.BBS");
    require(r != AddRecovery::busy, "busy with no other program");
    if (r == AddRecovery::left_alone || r == AddRecovery::none) {
        require(users == users_now && lastread == lastread_now, "a journal left alone changed the files");
    } else {
        require(users_now.compare(0, users.size(), users) == 0 && users.size() <= users_now.size()
                && users_now.size() - users.size() <= USER_RECORD_SIZE,
            "taken back, USERS.BBS is no prefix of what it was, a record shorter at most");
        require(lastread.size() == lastread_now.size()
                || (lastread.size() < lastread_now.size()
                    && lastread_now.size() - lastread.size() <= LASTREAD_RECORD_SIZE),
            "taken back, LASTREAD.BBS lost more than a record");
        require(dir.size_of(ADD_JOURNAL) <= 0, "a journal taken back still stands");
    }
    if (as_written) {
        require(r == AddRecovery::taken_back, "the Add's own journal not taken back");
        require(users == users_before && lastread == lastread_before, "the Add not taken back whole");
    }
    dir.remove(ADD_JOURNAL);
    return 0;
}
