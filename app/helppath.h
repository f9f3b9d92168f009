// Where the help file is found. The program opens every file by its bare
// name in the BBS directory, but a system operator's BBS directory holds no
// help file: the help file is installed once, beside the program or in the
// program's data directory, and must still be found from there.
#pragma once

// The help file to give to the help system: "ZOLT.HLP" when the current
// directory has one (in any letter case), otherwise the ZOLT.HLP beside the
// running executable if there is one, otherwise the one in ../share/zolt
// from the executable's directory (the data directory of the tree it was
// installed into, wherever that now lies), otherwise the one in the data
// directory the build installs to, and "ZOLT.HLP" when none exists. The text
// lives in a buffer of this module until the next call.
const char* app_help_file_name();

// The same search with the executable's path and the data directory given
// (either may be null or empty to skip that place); app_help_file_name uses
// /proc/self/exe and the data directory the build names.
const char* app_help_file_lookup(const char* exe_path, const char* data_dir);

// As at a program start: no name found yet. For tests.
void app_help_path_reset();
