// Pack: rewrites USERS.BBS without the records marked for deletion and, when
// the BBS keeps one last-read record per user, LASTREAD.BBS in step, so that
// record n of one file still belongs to record n of the other.
//
// The pack never leaves the two files missing, short, half written or out
// of step, whatever stops it. The new files are written beside the old ones
// (USERS.$$$, LASTREAD.$$$) and pushed to the disk; only then is a commit
// record (ZOLTPACK.$$$, written the same way) put down, naming the files to
// be replaced, and the work files renamed over the old ones. A pack cut
// short before the commit record leaves the old files, and the next start
// removes the work files; one cut short after it is finished by the next
// start, before USERS.BBS is opened.
#pragma once

// Names of the pack's own files.
inline constexpr const char* PACK_USERS_WORK = "USERS.$$$";
inline constexpr const char* PACK_LASTREAD_WORK = "LASTREAD.$$$";
inline constexpr const char* PACK_COMMIT = "ZOLTPACK.$$$";
inline constexpr const char* PACK_COMMIT_NEW = "ZOLTPACK.NEW";

// The pack window's line once the records are copied, shown before the new
// files are pushed to the disk, which is most of a pack's time.
inline constexpr const char* PACK_SAVING = "Saving the packed files.  Please wait.";

// The Group menu's pAck command: asks "Proceed?" (N by default), then packs.
// A file that cannot be read or written on the way (a full disk, an I/O
// error the operator did not retry away), an old file the system keeps from
// being replaced (immutable, append-only), or Esc while it copies, stops it
// with a line in the pack window and leaves the old files as they were; a
// missing LASTREAD.BBS or a work file that cannot be created ends the
// program through app_cannot_open,
// the old files untouched. A LASTREAD.BBS shorter than the user file gives
// the kept users past its end all-zero last-read records, and the pack says
// how many. After a pack that removed records the keys Q, Q, F are queued,
// which take the menu back to the main bar and the first record.
void grp_pack();

// Finishes a pack whose commit record is on the disk, or removes the work
// files of one that never got that far, and the half-made backup copies of
// any command cut short. Called before USERS.BBS is opened.
// A file that cannot be put in place ends the program through
// app_cannot_open with its name, the commit record kept for the next try.
void grp_pack_recover();
