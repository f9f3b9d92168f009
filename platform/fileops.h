// The operations of the file services on the system, as one table.
//
// Every operation that opens, reads, writes, syncs, renames, removes, cuts,
// gives permissions to, locks or closes a file goes through the table in
// use; the default table calls the system. A program may install its own (to
// count the operations, make one fail, keep a copy of what reaches the
// disk), which usually ends by calling the default one's entry. What only
// looks at a file calls the system directly (the letter-case lookup of a
// name, the stamp of a file held open, whether a file is immutable, the
// holder of a lock), but for the looks at a name that tell a failure from
// an absent file (lstat and stat below); and so does the opening of a device (NUL, the pipe to
// the print spooler), which is then read, written and closed through the
// table like a file.
//
// Each entry answers as the system call it is named after: a result of -1
// with errno set on failure.
#pragma once

#include <cstddef>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

struct PlatFileOps {
    // Opens a file by path (mode for one it creates). An interrupted open is
    // repeated inside: one call is one open.
    int (*open)(const char* path, int flags, mode_t mode);
    // Closes a file whose close is reported (PlatFile::close).
    int (*close)(int fd);
    // Closes a file whose close nobody asks about (a file let go, an open
    // refused after the fact).
    int (*release)(int fd);
    // A read of a file (not a device) begins: what PlatFile::read calls once
    // before the reads that serve it. The default does nothing.
    void (*begin_read)(int fd);
    // Reads or writes at offset at; at -1 reads or writes at the
    // descriptor's own position (a device, which has no offsets).
    ssize_t (*read)(int fd, void* buffer, std::size_t n, off_t at);
    ssize_t (*write)(int fd, const void* buffer, std::size_t n, off_t at);
    // Pushes a file's data to the disk.
    int (*sync)(int fd);
    // Syncs a directory by its path: 0, or -1 with errno when its sync
    // failed, or -2 with errno when the directory could not be opened.
    int (*sync_dir)(const char* dir);
    int (*rename)(const char* from, const char* to);
    int (*remove)(const char* path);
    // Removes a work file of the program's own whose removal nobody asks
    // about: whatever stands under a work file's name before it is created
    // anew, a copy that failed.
    int (*discard)(const char* path);
    int (*truncate)(int fd, off_t length);
    int (*chmod)(int fd, mode_t mode);
    int (*chown)(int fd, uid_t owner, gid_t group);
    // What a file's size() is told by.
    int (*fstat)(int fd, struct stat* st);
    // The looks at a name whose failure is told from an absent file
    // (plat_file_look's lstat, plat_file_stamp's stat).
    int (*lstat)(const char* path, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    // Sets or clears a record lock without waiting: cmd is F_OFD_SETLK or,
    // where the system has no such locks, F_SETLK; an F_UNLCK lock gives a
    // range back.
    int (*lock)(int fd, int cmd, struct flock* range);
};

// The table that calls the system.
const PlatFileOps& plat_file_default_ops();
// The table in use: the default one until another is installed.
const PlatFileOps& plat_file_ops();
// Installs a table (it must live as long as it is in use); nullptr puts the
// default one back.
void plat_file_set_ops(const PlatFileOps* ops);
