// The file services' test modes: a table of file operations (fileops.h)
// that counts the operations and makes chosen ones fail, lets another
// program take its turn between two reads, and plays a power loss. A
// library of its own (zolt_filetest) that the tests, the fuzz targets and the
// benchmarks link; the programs never do. Any of the calls below installs
// the counting table, which ends in the default one.
#pragma once

#include "platform/files.h"

// Starting with the nth operation of a kind from now (1 = the next one),
// `times` operations of that kind fail with the errno value err.
// The kinds: a file's read, write, open, rename, close and sync (PlatFile's
// and the one plat_file_replace makes), the directory's sync after a
// replace, a remove, a truncate, and the permissions (fchmod) and group
// (fchown) that take_mode_of gives, the fstat by which a file's size() is
// told, try_lock's lock call, and the look at a name (plat_file_look's and
// plat_file_stamp's stat); the power-loss mode counts none of the last
// three (they write nothing to the disk).
// Devices' opens are not counted.
enum class PlatFileOp {
    read,
    write,
    open,
    rename,
    close,
    sync,
    dir_sync,
    remove,
    truncate,
    chmod,
    chown,
    fstat,
    lock,
    stat
};
void plat_file_inject_fault(PlatFileOp op, int nth, int err, int times = 1);
void plat_file_clear_faults();

// Another program's turn. While set, the hook runs before every read of a
// file (not of a device), so that a test can play a board that writes the
// files between two of this program's reads, at whichever read its plan
// says. It must not use PlatFile itself.
using PlatReadHook = void (*)();
void plat_file_on_read(PlatReadHook hook);

// A power loss. While the mode is on, the file services keep apart what the
// disk would only hold in memory, and a simulated power loss drops it: a
// file's contents become durable at its sync (PlatFile::sync or
// plat_file_replace's), the names in the directory (a file created,
// renamed or removed) at the directory's sync. At the power loss every
// file of the directory goes back to its durable state: its contents as of
// its last sync, the names as of the last directory sync (a file created
// and never made durable vanishes, a rename never made durable is undone,
// a file removed comes back). The directory is the current one when the
// mode is turned on; what is in it then is taken as durable.
//
// With nth > 0 the power goes at the nth file operation from now (any of
// the kinds above; 1 = the next one), which does not happen: the files are
// put back and PlatPowerLoss is thrown. From then on every file operation
// fails with EIO, as nothing runs after a power loss, until the mode is
// turned off. Meant for a process of its own (a forked child) that ends
// once the power has gone.
struct PlatPowerLoss { };
void plat_power_loss_begin(int nth = 0);
// A kill -9. At the nth file operation from now (the kinds the power-loss
// mode counts) the process ends at once with PLAT_KILLED_EXIT, before the
// operation: what it wrote before stays as the system holds it, synced or
// not, and nothing of it is put back. 0 plans none. Meant for a forked
// child.
constexpr int PLAT_KILLED_EXIT = 9;
void plat_kill_at(int nth);

// The power goes now, between two operations: the files are put back.
void plat_power_loss_now();
// Turns the mode off; the files stay as they are.
void plat_power_loss_end();
