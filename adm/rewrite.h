// The rewrite of the selected records in place, for set, delete and
// undelete: block by block through the user file's block reads and writes
// (core/userfile.h), each record tested with the selection and changed by the
// command's routine on the UserRecord buffer, as the group commands change
// it. Against a board that takes no lock, each block is read again just
// before it is written, and a record that changed since it was tested is
// tested and changed again from what the file now holds: no record is
// written from a stale image. Of each block only the records from its first
// change to its last are written, in one write; those between that do not
// change go back as they were just read again.
#pragma once

#include "adm/adm.h"

#include <cstdint>
#include <functional>

struct AdmRewriteResult {
    std::uint64_t matched = 0;
    std::uint64_t changed = 0;
    // Another program renamed a new USERS.BBS over the one written, so the
    // work did not reach the file under the name: it was put back out of the
    // old file, and nothing was counted.
    bool replaced = false;
};

// change works on user_rec (and may use work_rec), as grp_apply_updates
// and rec_mark_deleted do. With dry_run nothing is written, and every
// record that would change is printed with its fields' old and new values.
//
// It is all or none. Every run written keeps the images its records had;
// when a read, a write or the final sync fails they are written back (those
// records a board wrote since are left alone) and the failure says "no
// record was changed", or, when putting them back fails too, how many
// records between which two may keep the change. After each block, and
// once more after the sync, the name must still lead to the file written
// (replaced otherwise). A USERS.BBS whose size cannot be read stops it
// before the first read. Before any record changes, standard error says how
// many the selection takes: "N records match." ("1 record matches."), as
// the screen's group commands do in their question. journal (when given) is
// the command's change in the change journal: each block's records are
// written ahead in it before the block is written.
class JrnEntry;
AdmRewriteResult adm_rewrite(const AdmSelection& sel, const std::function<void()>& change, bool dry_run,
    std::FILE* report, JrnEntry* journal = nullptr);

class AdmBoard;
// adm_rewrite on the board's files, done again on the new file each time
// another program replaced USERS.BBS under it (the board follows it, the
// backup is made again, and standard error says so), ADM_REPLACEMENTS
// times at most; then it fails with nothing changed.
AdmRewriteResult adm_rewrite_followed(AdmBoard& board, const AdmSelection& sel,
    const std::function<void()>& change, bool dry_run, std::FILE* report, JrnEntry* journal = nullptr);
