// The rewrite of the selected records in place, for set, delete and
// undelete: block by block through the user file's block reads and writes
// (core/userfile.h), each record tested with the selection and changed by the
// command's routine on the UserRecord buffer, as the group commands change
// it. Against a board that takes no lock, each block is read again just
// before it is written, and a record that changed since it was tested is
// tested and changed again from what the file now holds: no record is
// written from a stale image. Only the records that change are written.
#pragma once

#include "adm/adm.h"

#include <cstdint>
#include <functional>

struct AdmRewriteResult {
    std::uint64_t matched = 0;
    std::uint64_t changed = 0;
};

// change works on user_rec (and may use work_rec), as grp_apply_updates
// and rec_mark_deleted do. With dry_run nothing is written, and every
// record that would change is printed with its fields' old and new values.
// journal (when given) is the command's change in the change journal: each
// block's records are written ahead in it before the block is written.
class JrnEntry;
AdmRewriteResult adm_rewrite(const AdmSelection& sel, const std::function<void()>& change, bool dry_run,
    std::FILE* report, JrnEntry* journal = nullptr);
