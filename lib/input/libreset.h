// The whole text-window library set back to how the program found it at
// start: for tests, which run the library again and again in one process.
#pragma once

// Frees every window, menu, hot key and stuffed key the library holds and
// sets each module's state back to its start, in the order the modules need:
// the menus and windows go first, the help key's hook before the key reader
// frees every hook, video access last. Also ends any planned allocation
// failures and clears the status word.
void lib_reset_all();
