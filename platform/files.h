// File services of the platform layer, shared by every host.
//
// A file is named by its bare DOS name (USERS.BBS) and looked up in the
// current directory; when no file has exactly that name, one whose name
// differs only in letter case is used, because BBS directories copied from
// DOS are often lower case. A new file gets the name as written.
//
// The device names LPT1, LPT2, LPT3 and PRN send what is written to the
// system's print spooler (lp, else lpr); NUL discards it. Where neither
// spooler can be started the device does not open. The spooler reads at the
// printer's pace, so a write to it never blocks: while it has to wait for
// the spooler to take more, it calls the file's wait hook, which keeps the
// screen and the keyboard alive and may give the write up.
//
// Disk and device errors go to the critical-error hook (platform.h) with the
// matching DOS code; when the hook answers Retry the operation is repeated.
// A failed write is never reported as done.
//
// Every operation on a file goes through the table of file operations
// (platform/fileops.h), which a program may replace; the tests' fault
// injection and power-loss modes are such replacements
// (platform/filetest/filetest.h, a library the programs do not link).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

enum class PlatOpen {
    read, // an existing file, reading only
    update, // an existing file, reading and writing
    create, // a new or emptied file, reading and writing
    // A work file of the program's own, made anew beside the file it will
    // replace: whatever stands under the name (a stale copy, a symbolic
    // link someone planted) is removed, never followed, and the file is
    // created exclusively, so no write can land in a file outside.
    create_new,
};

// DOS critical-error codes the file layer reports.
constexpr int DOS_ERR_WRITE_PROTECT = 0;
constexpr int DOS_ERR_NOT_READY = 2;
constexpr int DOS_ERR_WRITE_FAULT = 10;
constexpr int DOS_ERR_READ_FAULT = 11;
constexpr int DOS_ERR_GENERAL = 12;

// What a writer hands a printer at a time: the pipe to the spooler holds
// a quarter of it (PLAT_DEVICE_PIPE), so that what is still on its way when
// the operator stops a report, with what the spooler takes while the key is
// being read, stays below one block.
constexpr std::size_t PLAT_DEVICE_BLOCK = 16384;
constexpr std::size_t PLAT_DEVICE_PIPE = 4096;
// How long a write to a device waits for the spooler between two calls of
// the wait hook.
constexpr int PLAT_DEVICE_WAIT_MS = 20;

// Called while a write to a device waits for it; false gives the write up.
using PlatWaitHook = bool (*)();

// The drive reported for disk errors: the files live on the current drive,
// which a DOS system calls C.
constexpr int PLAT_CURRENT_DRIVE = 2;

// What try_lock found: the lock taken, the range held by another open file
// (another process, or another open of the file here), or the call failed.
enum class PlatLockResult { taken, held, failed };
// Who holds a range try_lock could not take: the holder's process id when
// the system tells it (a classic lock's holder), else -1 (an
// open-file-description lock, which no single process owns).
struct PlatLockHolder {
    pid_t pid = -1;
};

// What a file is and when it last changed: the device and inode, the size,
// and the modification time to the nanosecond the system keeps. Two stamps
// of one name that differ in any of them mean another program wrote the
// file, or put another in its place, in between. (The system sets the time
// at a write from a coarse clock, so two writes a few milliseconds apart may
// share it: a caller that must know reads the contents again.)
struct PlatFileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    std::int64_t mtime_s = 0;
    long mtime_ns = 0;
    bool operator==(const PlatFileStamp& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime_s == o.mtime_s
            && mtime_ns == o.mtime_ns;
    }
    bool operator!=(const PlatFileStamp& o) const { return !(*this == o); }
};

// Only close() gives the verdict of a spooled device (its exit status,
// through the critical-error hook): a file that is destroyed, moved over or
// opened again while open is let go without one, and its spooler is only
// reaped. So a file left open when the program ends (Abort in the
// critical-error dialog from the middle of a write ends it there, and the
// exit handlers destroy what is left) asks the operator nothing, after the
// screen is already given back.
class PlatFile {
public:
    PlatFile() = default;
    ~PlatFile();
    PlatFile(const PlatFile&) = delete;
    PlatFile& operator=(const PlatFile&) = delete;
    PlatFile(PlatFile&& other) noexcept;
    PlatFile& operator=(PlatFile&& other) noexcept;

    // Opens the file; false when it cannot be opened (it does not exist, no
    // permission, or it is no regular file: a FIFO, a directory or a device
    // under the file's name is refused at once, never waited on). Raw bytes,
    // no text translation.
    bool open(const char* name, PlatOpen mode);
    bool is_open() const { return fd_ >= 0; }
    // Whether the name still leads to the file this object holds open (the
    // same device and inode): false once another program renamed a new file
    // over it or removed it, or when it is not open.
    bool is_file_named(const char* name) const;
    // The stamp of the file held open; false when it is not open or the
    // system cannot say. It only looks, so it asks the system, not the
    // table of file operations.
    bool stamp(PlatFileStamp& out) const;
    // Closes the file; for a spooled device it waits for the spooler and
    // reports its failure through the critical-error hook. False on failure.
    bool close();

    // Reads up to n bytes at the current position; returns how many were
    // read. Fewer than n means the end of the file was met (eof() is then
    // true) or the read failed and the hook answered fail.
    std::size_t read(void* buffer, std::size_t n);
    // Writes all n bytes at the current position or fails. On a printer it
    // also ends, false with stopped() true, when the wait hook gives it up;
    // what the spooler took before stays taken.
    bool write(const void* buffer, std::size_t n);
    // The routine a write to a device calls while it waits for the device to
    // take more: before each wait of at most PLAT_DEVICE_WAIT_MS. nullptr
    // (the default) waits without giving up.
    void set_wait_hook(PlatWaitHook hook) { wait_hook_ = hook; }
    // Whether the last write was given up by the wait hook.
    bool stopped() const { return stopped_; }
    // A full disk (no space left, a quota, a file grown past its limit)
    // makes write and sync fail at once, errno set, without asking the
    // critical-error hook: for a file whose caller says the failure itself
    // and goes on without it (a report, the settings), where the dialog's
    // only way out besides Retry would end the whole program over it. Other
    // errors still go to the hook.
    void set_full_disk_fails(bool fails) { full_disk_fails_ = fails; }
    // Whether the name opened was a device (a printer or NUL).
    bool is_device() const { return device_; }
    // whence is SEEK_SET, SEEK_CUR or SEEK_END.
    bool seek(off_t offset, int whence);
    off_t tell() const { return pos_; }
    // The size of the file held open; -1 when it is not open or the system
    // cannot tell it (errno says why): never to be taken for an empty file.
    off_t size() const;
    bool eof() const { return eof_; }
    // Pushes written data to the disk (before a rename makes it current).
    bool sync();
    // Gives the file the permissions and the group of the file named, as a
    // file made to replace it must have: a copy of the user file must not be
    // readable by more people than the user file is. A group the process may
    // not give is left as it is, and the group's permissions are then left
    // out, so that the copy's own group cannot read it. False when the
    // permissions could not be set (or the file named cannot be looked at):
    // the file may be readable by more people than the one named, and must
    // not be put in its place.
    [[nodiscard]] bool take_mode_of(const char* name);
    // Cuts the file to its first `length` bytes, taking back what was
    // written past them. A device has nothing to cut: false.
    bool truncate(off_t length);

    // Advisory record locks, the ones a BBS takes (fcntl or lockf) while it
    // writes its files. A lock belongs to the open file description where
    // the system has such locks (F_OFD_SETLK): it stays while this file is
    // open, whatever other descriptors of the same file the process opens
    // and closes, and it still conflicts with a board's classic locks.
    // Elsewhere it is a classic process lock (F_SETLK), which the system
    // drops when the process closes ANY descriptor of the file. Either way
    // it lives on the inode: a rename over the name keeps it on the old
    // file, the one a board that opened the name before holds too.
    //
    // Takes a write lock on length bytes from start, without waiting (a
    // length of 0: from start to the end of the file and beyond, so 0, 0 is
    // the whole file). The file must be open for writing. With shared set
    // it takes a read lock instead, which a file open for reading can hold:
    // it conflicts with any write lock (a board's), not with other read
    // locks.
    PlatLockResult try_lock(off_t start, off_t length, PlatLockHolder* holder = nullptr, bool shared = false);
    // Gives back a lock taken on the range. False when the system refused.
    bool unlock(off_t start, off_t length);

private:
    // Lets the descriptor go and reaps the spooler, with no verdict.
    void let_go();
    // Waits for a device to take more; false when the wait hook gave up.
    bool wait_for_device();
    // A write to a device found it full: waits for it, asking the wait hook
    // at most every PLAT_DEVICE_WAIT_MS (hook_at: when it was last asked, -1
    // at first); false when the hook gave the write up.
    bool await_device(long& hook_at);

    int fd_ = -1;
    PlatWaitHook wait_hook_ = nullptr;
    bool stopped_ = false;
    bool full_disk_fails_ = false;
    pid_t spooler_ = -1; // the print spooler fed through fd_, for devices
    bool device_ = false;
    bool seekable_ = true;
    off_t pos_ = 0;
    bool eof_ = false;
};

// The name a bare DOS name stands for in the current directory: the existing
// file of that name, or of that name in other letter case, or the name as
// written when there is none.
std::string plat_file_resolve(const char* name);
// What stands under a name, looked at without following a symbolic link:
// a file, nothing, or unknown when the system could not say (a disk error,
// no memory, a directory that cannot be searched); err then holds why. An
// unknown is never an answer: a caller that took it for "not there" would
// act on files as they are not.
enum class PlatPresence { absent, present, unknown };
struct PlatLook {
    PlatPresence presence = PlatPresence::unknown;
    int err = 0; // errno of the look that failed, for unknown
    bool regular = false; // a regular file (not a link, a directory, a device)
    bool symlink = false;
    unsigned long links = 0; // how many names the file has
    // A file of the program's own making, as its work, journal and commit
    // files are: a regular file of this one name. A second name (a hard
    // link) leads to a file elsewhere, which a rename would put in the
    // BBS's place and a write would change.
    bool own() const { return presence == PlatPresence::present && regular && links == 1; }
};
PlatLook plat_file_look(const char* name);
// Whether a file stands under the name; false too when the system could not
// say, for callers to whom that makes no difference (a help file looked
// for). Whoever acts on files asks plat_file_look.
bool plat_file_exists(const char* name);
// The running program's own file, as a full path; empty when the system
// does not tell it. The help file may lie beside the program.
std::string plat_program_path();
// Whether a rename may put another file in name's place as far as the file
// itself goes: false for one the system keeps from being replaced
// (immutable or append-only), and for a symbolic link, whose rename would
// replace the link and leave the file it names as it was. A missing file
// can be replaced.
bool plat_file_replaceable(const char* name);
// While a PlatSeamsPaused lives, the test modes' injected faults neither
// count nor fail this process's file operations, and their read hook is not
// called (their power-loss and kill modes still count every operation).
// The change journal's own operations run under one: a test that fails the
// nth write of USERS.BBS, or plays a board at the reads of the BBS's files,
// means the command's operations on them, not the journal's. Without the
// test modes it does nothing.
class PlatSeamsPaused {
public:
    PlatSeamsPaused();
    ~PlatSeamsPaused();
    PlatSeamsPaused(const PlatSeamsPaused&) = delete;
    PlatSeamsPaused& operator=(const PlatSeamsPaused&) = delete;
};
// Whether one lives now (for the test modes).
bool plat_seams_paused();

// Whether both names lead to one existing file, by whatever letter case,
// link or second name: a file that is to be overwritten is asked this
// against the files it must never replace. A name that leads nowhere is no
// other file; a look that fails for another reason counts as the same.
bool plat_file_same(const char* a, const char* b);
// The stamp of the file the name leads to; false when there is none or the
// system could not say (errno tells: ENOENT for none).
bool plat_file_stamp(const char* name, PlatFileStamp& out);
bool plat_file_remove(const char* name);
// Syncs the directory that holds name, so that a file created, renamed or
// removed there survives a power loss. A disk error goes to the
// critical-error hook; false when it was answered fail.
bool plat_file_sync_directory(const char* name);
// Renames old_name to new_name, replacing new_name atomically when it exists.
bool plat_file_rename(const char* old_name, const char* new_name);
// Makes final_name the content of temp_name in one step: temp_name is pushed
// to the disk, renamed over final_name and the directory synced. A crash at
// any moment leaves either the old final_name or the new one. False when
// temp_name could not be pushed to the disk or renamed: final_name is then
// as it was. Once the rename is done the answer is true, even when the
// directory could not be synced after it (the critical-error hook was
// asked and answered fail): final_name holds the new content and temp_name
// is gone, and a caller that went on as if neither were so would remove or
// redo the wrong files. The rename may then not survive a power loss;
// *durable (when given) says whether it will.
bool plat_file_replace(const char* temp_name, const char* final_name, bool* durable = nullptr);
// Copies source byte for byte to target, replacing an older target
// atomically: the copy is built under plat_file_copy_work_name(target) and
// renamed into place.
bool plat_file_copy(const char* source, const char* target);
// The name a copy to target is built under; one left by a copy cut short
// (the program killed) is removed by whoever knows no copy is under way.
std::string plat_file_copy_work_name(const char* target);

// Who else holds a file open (platform/openfiles.cpp): what a program must
// know before it renames a new file over one that others may still be
// writing through a descriptor of their own, where their writes would land
// in the old file, out of everyone's sight.
//
// A write lease (Linux's F_SETLEASE) is the system's own answer: it is
// granted only while no other descriptor of the file is open anywhere, this
// process's own included, and it breaks when another process opens the file,
// whose open then waits until the lease is given back or the system's
// lease-break time has passed (/proc/sys/fs/lease-break-time, 45 seconds
// unless set). A lease needs the file's owner or CAP_LEASE, and a file
// system that keeps leases (a network file system does not). The
// notification of a break (SIGIO) is ignored while a lease is held: the
// holder looks with broken(), at the points where it can still step back.
enum class PlatLeaseResult {
    granted,
    busy, // another descriptor of the file is open (or another lease holds it)
    unavailable, // the system grants no lease here: errno's value in err
};
class PlatFileLease {
public:
    PlatFileLease() = default;
    ~PlatFileLease() { release(); }
    PlatFileLease(const PlatFileLease&) = delete;
    PlatFileLease& operator=(const PlatFileLease&) = delete;

    // Opens the file for reading (never waiting on another lease) and takes
    // a write lease on it. On anything but granted nothing is held.
    PlatLeaseResult take(const char* name, int* err = nullptr);
    // The same, tried again every 10 ms while the file is busy, for at most
    // wait_ms (sleeping between): another program's descriptor that is about
    // to go (a board finishing the write it waited for) is waited out.
    PlatLeaseResult take_within(const char* name, int wait_ms, int* err = nullptr);
    bool held() const { return fd_ >= 0; }
    // Reads through the lease's own descriptor, which breaks no lease: up to
    // n bytes from offset at; how many were read (fewer at the end, or on an
    // error, with failed set).
    std::size_t read_at(void* buffer, std::size_t n, off_t at, bool& failed) const;
    // The stamp of the file the lease holds.
    bool stamp(PlatFileStamp& out) const;
    // Whether another process opened the file since the lease was taken:
    // its open waits for release().
    bool broken() const;
    // Gives the lease back and closes the file.
    void release();

private:
    int fd_ = -1;
};

// The other processes that hold a file open, as /proc/PID/fd shows them.
struct PlatOpenHolder {
    pid_t pid = 0;
    // The program's file's own name (/proc/PID/exe), else the process's
    // command name (/proc/PID/comm).
    std::string program;
};
struct PlatOpenHolders {
    bool looked = false; // /proc could be read at all
    std::vector<PlatOpenHolder> holders; // this process left out
    int unseen = 0; // processes whose descriptors may not be looked at
};
PlatOpenHolders plat_file_open_holders(const char* name);
