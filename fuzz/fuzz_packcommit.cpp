// Fuzz target: the pack's commit record (ZOLTPACK.$$$), read by the start's
// recovery (core/packengine.h) beside the old USERS.BBS and the work file
// USERS.$$$ of a pack cut short.
//
// Input layout: one byte whose lowest bit picks the form of the record; set:
// the record a pack of these files writes (grp_pack_commit_text, the old
// file noted as it is), with the rest of the input as changes to it, each a
// place (two bytes, taken modulo the record's length) and a byte to XOR
// there; clear: the rest of the input is the record.
//
// It checks what the recovery promises: USERS.BBS ends as it was or as the
// work file (never anything else, never torn); a record not to be trusted
// leaves every file as it was; the record the pack writes, unchanged, is
// trusted and finishes the pack.
#include "core/packengine.h"
#include "core/userfile.h"
#include "fuzz/entries.h"
#include "fuzz/support.h"

#include <string>

namespace {

void require(bool ok, const char* what) { fuzz_require(ok, "fuzz_packcommit", what); }

std::string records(int count, std::uint8_t fill)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        std::string r(USER_RECORD_SIZE, static_cast<char>(fill + i));
        r[0] = 4; // a Name of four characters
        r[UR_ATTR] = 0; // not marked for deletion: a pack done again keeps it
        out += r;
    }
    return out;
}

} // namespace

int fuzz_packcommit(const std::uint8_t* data, std::size_t size)
{
    static FuzzDir dir("fuzz-packcommit");
    static const std::string old_users = records(3, 'a');
    static const std::string work = records(2, 'n');
    FuzzInput in(data, size);
    const bool written = (in.byte() & 1) != 0;

    for (const char* name : {"USERS.BAK", "LASTREAD.BBS", "LASTREAD.$$$", "LASTREAD.BAK", PACK_COMMIT_NEW})
        dir.remove(name);
    dir.write("USERS.BBS", reinterpret_cast<const std::uint8_t*>(old_users.data()), old_users.size());
    dir.write(PACK_USERS_WORK, reinterpret_cast<const std::uint8_t*>(work.data()), work.size());
    dir.enter();
    std::string record;
    bool as_written = false;
    if (written) {
        PackCommit c;
        c.users_bytes = work.size();
        PackSum work_sum;
        work_sum.add(work.data(), work.size());
        c.users_work_sum = work_sum.value();
        require(pack_note_file("USERS.BBS", c.users_old), "USERS.BBS could not be noted");
        record = grp_pack_commit_text(c);
        const std::string pristine = record;
        while (in.left() >= 3) {
            const std::size_t at = in.word() % record.size();
            record[at] = static_cast<char>(record[at] ^ in.byte());
        }
        as_written = record == pristine;
    } else {
        record = in.bytes(in.left());
    }
    dir.leave();
    dir.write(PACK_COMMIT, reinterpret_cast<const std::uint8_t*>(record.data()), record.size());
    dir.enter();
    const PackRecovery r = pack_recover(false);
    user_close();
    dir.leave();

    const std::string users = dir.read("USERS.BBS");
    require(users == old_users || users == work, "USERS.BBS neither the old file nor the work file");
    if (r.kind == PackRecovery::untrusted) {
        require(users == old_users, "an untrusted record changed USERS.BBS");
        require(dir.read(PACK_USERS_WORK) == work, "an untrusted record changed the work file");
    }
    if (as_written) {
        require(r.kind == PackRecovery::done, "the pack's own record not acted on");
        require(users == work, "the pack's own record did not put the work file in place");
    }
    dir.remove(PACK_COMMIT);
    return 0;
}
