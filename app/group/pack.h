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
//
// Every work file is made anew (PlatOpen::create_new): a stale one, or a link
// planted under its name, is removed and never written through. The commit
// record names the work files with their sizes and carries a checksum; the
// start acts on one only when it is whole, in this form, and agrees with the
// work files it finds.
//
// The engine (the copy, the commit, the recovery) is packengine.h's; this is
// the command's dialog over it.
#pragma once

#include "core/packengine.h"

#include <cstdint>
#include <string>

// What the pack says when a commit record of an earlier one still stands.
inline constexpr const char* PACK_COMMIT_STANDS_TEXT
    = "ZOLTPACK.$$$ of an earlier pack could not be removed.";

// After a pack done whose commit record could not be removed (the reason
// comes before it).
inline constexpr const char* PACK_COMMIT_LEFT_TEXT
    = "The pack is complete, but remove ZOLTPACK.$$$ before the next pack.";

// The start's message when a commit record is not one to act on; the reason
// follows it.
inline constexpr const char* PACK_UNTRUSTED_TEXT
    = "ZOLTPACK.$$$, the record of an unfinished pack, is not trusted:";
inline constexpr const char* PACK_UNTRUSTED_ADVICE
    = "Nothing was changed.  Check USERS.BBS and LASTREAD.BBS (USERS.$$$ and\n"
      "LASTREAD.$$$ may hold the packed files), then remove ZOLTPACK.$$$.";

// The pack window's line once the records are copied, shown before the new
// files are pushed to the disk, which is most of a pack's time.
inline constexpr const char* PACK_SAVING = "Saving the packed files.  Please wait.";

// The start's note when it found the old files of an unfinished pack
// changed since its commit record and did the pack again, or could not.
inline constexpr const char* PACK_REPACKED_TEXT = " changed after an unfinished pack: it was done again.";
inline constexpr const char* PACK_REPACKED_TEXT2 = "What the other program wrote is kept.";
inline constexpr const char* PACK_NOT_FINISHED_TEXT
    = "The unfinished pack was dropped; USERS.BBS and LASTREAD.BBS are as they were.";

// The Group menu's pAck command: asks "Proceed?" (N by default), then packs.
// A file that cannot be read or written on the way (a full disk, an I/O
// error the operator did not retry away), an old file the system keeps from
// being replaced (immutable, append-only), or Esc while it copies, stops it
// with a line in the pack window and leaves the old files as they were; a
// missing LASTREAD.BBS, or a work file that cannot be created or given the
// permissions of the file it replaces, ends the program through
// app_cannot_open, the old files untouched. A CONFIG.BBS too short to hold
// the last-read flag is refused before the question with
// USER_CONFIG_SHORT_TEXT, and a commit record that still stands (one an
// earlier pack could not remove) with PACK_COMMIT_STANDS_TEXT, nothing
// changed. After the question the pack takes a write lock on the whole of
// USERS.BBS, and of LASTREAD.BBS when the flag is set (pack_lock_files),
// and holds it to the end of its renames; a file another program holds
// locked (a board writing it, another ZOLT packing), or one that cannot be
// locked, is refused at once with a line in the pack window, nothing read,
// written or removed. A LASTREAD.BBS shorter than the user file gives
// the kept users past its end all-zero last-read records, and the pack says
// how many. What the pack drops that no deletion mark asked for (a partial
// record at the end of either file, last-read records past the last user)
// it names, and keeps in USERS.BAK and LASTREAD.BAK whatever the Backup
// files setting. From the question until its files are settled, old or new,
// a Ctrl-Break request ends the program with exit code 1
// (app_exit_command_under_way); one that came meanwhile is acted on before
// the pack's last line. After a pack that removed records
// the keys Q, Q, F are queued, which take the menu back to the main bar and
// the first record.
void grp_pack();

// Finishes a pack whose commit record is on the disk, or removes the work
// files of one that never got that far, and the half-made backup copies of
// any command cut short. Called before USERS.BBS is opened. While another
// program holds a lock on USERS.BBS (another ZOLT packing) it touches
// nothing and the start goes on.
// A file that cannot be put in place ends the program through
// app_cannot_open with its name, the commit record kept for the next try.
// A commit record that is not to be trusted (no checksum or a wrong one, the
// old form without one, a file it does not know, work files that are not
// whole records, out of step, of other sizes or contents than it names, or
// links or second names of files elsewhere)
// ends the program through app_fatal_message with PACK_UNTRUSTED_TEXT and
// the reason, every file left as it was; a file that cannot be looked at
// (never taken for one that is not there) ends it with the file and the
// system's reason. The commit record of a pack done that cannot be removed
// is named with the reason and PACK_COMMIT_LEFT_TEXT in a note (after the
// pack, or once the main screen stands). A commit record whose old files
// changed since it was written is not finished: the pack is done again over
// the files as they are (packengine.h, pack_recover), and the start says
// so once the main screen stands (grp_pack_recovery_note).
void grp_pack_recover();
// What the start does with pack_recover's answer, once the board's start
// (board_open_for_changes) has it: the same as grp_pack_recover.
void grp_pack_recovered(const PackRecovery& r);
// The note of what grp_pack_recover did again, if anything, once.
void grp_pack_recovery_note();
// No note waiting, as at a program start: for tests.
void grp_pack_reset();
