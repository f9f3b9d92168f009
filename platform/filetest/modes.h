// What the pieces of the test modes share: the counting table's
// installation, and what it tells the power-loss mode.
#pragma once

// Installs the counting table (faults.cpp) as the table of file operations.
void plat_file_test_ops_install();

// One file operation begins: the power may go here (PlatPowerLoss is then
// thrown). Returns the errno it must fail with once the power has gone, or 0.
int plat_power_step();
// A file was opened: the mode meets it now, so a new file is known from its
// creation on.
void plat_power_opened(int fd);
// A file's sync: its contents as they are now are durable.
void plat_power_synced(int fd);
// The directory's sync: its names as they are now are durable.
void plat_power_dir_synced();
