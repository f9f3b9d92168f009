// How the file services report a disk or device error: through the
// critical-error hook (platform.h), with the DOS code for the system's
// error. Shared by the pieces of the file services alone.
#pragma once

// The DOS critical-error code for a failed operation: errors that DOS would
// not have raised as critical (a bad handle and the like) are general
// failures, so that no failure passes unseen.
int plat_dos_code(int err, bool writing);
// Asks the critical-error hook about a failure (device: a printer or NUL,
// else a file on the current drive); true when the operation must be
// repeated.
bool plat_file_retry(int err, bool writing, bool device);
