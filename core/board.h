// A BBS directory's files as the core holds them: the open USERS.BBS, the
// current record and its two position flags, the read-ahead and an Add under
// way (what a start, or the program's end, takes back). Every user_* routine
// of core/userfile.h is the member of the same name without the prefix,
// called on the default board; userfile.h says what each one does.
//
// The interactive program and zoltadm keep one board, board_default(): the
// screen code reads it through the names it has always had (cur_rec, at_bof,
// at_eof, user_file are views of the default board's members). A program
// that holds two boards at once makes a second Board of its own.
#pragma once

#include "core/addjournal.h"
#include "core/record.h"
#include "core/useranswers.h"
#include "platform/files.h"

#include <cstdint>
#include <functional>
#include <string>

class Board {
public:
    Board() = default;
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Takes the board's files from the directory path (relative to the
    // active directory, platform/files.h) instead of the program's
    // directory: every name of the board is opened relative to its
    // descriptor. False, errno set, when it is no directory. The default
    // board has none and uses the program's directory.
    bool open_directory(const char* path) { return dir_.open(path); }
    const PlatDir& directory() const { return dir_; }
    // Makes the board's directory the active one while the scope stands:
    // for the core's routines that name the BBS's files and are not the
    // board's own (the locks, the Add journal's and the pack's recoveries).
    PlatDirScope enter() const { return PlatDirScope(dir_); }

    bool open();
    bool file_replaced();
    bool lock_is_named(const FileLock& lock, bool lastread);
    UserReload follow_replacement();
    bool current_lost() const { return current.lost; }
    void close();
    bool add_undone() const { return add_undone_at_close; }
    void reset();

    void set_current(std::uint16_t n);
    void set_bof(std::uint16_t on) { current.bof = on; }
    void set_eof(std::uint16_t on) { current.eof = on; }
    std::uint16_t current_record() const { return current.rec; }

    int read(std::uint16_t n);
    const UserRecord* peek(std::uint16_t n);
    int load(std::uint16_t n);
    int write(std::uint16_t n);
    int write_image(std::uint16_t n, const UserRecord& image);
    bool read_fresh(std::uint16_t n, UserRecord& out);
    UserSearch find_again(const UserRecord& base);
    // Add: record appended as it is (user_append packs the WorkRecord, or
    // passes its image), then read back into the UserRecord buffer.
    AddResult append(
        const UserRecord& record, std::uint16_t* placed = nullptr, const AddLockTaker& take = nullptr);
    AddResult append_records(const UserRecord* images, std::size_t count, std::uint16_t* first,
        const AddLockTaker& take = nullptr);
    std::size_t read_block(std::uint16_t first, UserRecord* out, std::size_t count);
    int write_block(std::uint16_t first, const UserRecord* records, std::size_t count);
    void forget_cache() { ahead.count = 0; }
    std::uint64_t record_count();
    std::uint16_t new_record_number();
    LastReadFlag read_lastread_flag();
    bool config_too_short();
    bool backup(bool wanted);

    // USERS.BBS for update, open during a main cycle.
    PlatFile user_file;

    // The current record and its flags, as one state, with the image the
    // record read last had on the disk (by which the current user is found
    // again in a file another program put in the old one's place).
    struct Current {
        std::uint16_t rec = 0;
        std::uint16_t bof = 0;
        std::uint16_t eof = 0;
        bool image_valid = false;
        std::uint16_t image_rec = 0;
        UserRecord image{};
        // The last reopen did not find the current user: record 0 stands in.
        bool lost = false;
    };
    Current current;

    // The read-ahead: whole-file scans (a filtered move, Search, the group
    // commands) read one record after another, and a system call for each
    // would make them many times slower than the disk. Records are read in
    // blocks of this many (about 80 KB), and a read that finds its record in
    // the block costs a copy. Part of the board, not of the heap, so that it
    // does not count against the program's heap.
    static constexpr std::uint32_t READ_AHEAD_RECORDS = 512;
    struct ReadAhead {
        UserRecord records[READ_AHEAD_RECORDS];
        std::uint32_t first = 0; // number of the first record held
        std::uint32_t count = 0; // complete records held; 0 when nothing is
        std::uint32_t last = 0; // the record read last, which gives the direction

        bool holds(std::uint32_t n) const { return n >= first && n - first < count; }
        std::uint8_t* record(std::uint32_t n) { return records[n - first].bytes; }
    };
    ReadAhead ahead;

    // An Add under way: what USERS.BBS and LASTREAD.BBS are cut back to
    // should it not be completed. It lives here rather than on the adding
    // routine's stack because the critical-error dialog's Abort ends the
    // program from inside a write, and the program's end closes the user
    // file through user_close, which must then take the half-added user back
    // out. The same facts stand in the journal on disk (core/addjournal.h),
    // for a program that is killed instead.
    struct PendingAdd {
        bool active = false;
        PlatFile lastread; // open while the BBS keeps last-read records
        AddJournal journal;
    };
    PendingAdd pending_add;
    // Set when the program's end had to take a new user back out.
    bool add_undone_at_close = false;

private:
    PlatDir dir_;
    enum class EndLock { taken, refused, size_unknown };
    void fill(std::uint32_t n);
    bool fetch(std::uint16_t n, std::uint8_t* out);
    AddResult open_lastread(PendingAdd& add);
    EndLock lock_users_end(const AddLockTaker& take, off_t* end_locked, std::uint16_t* n);
    bool add_files_named(const PendingAdd& add) const;
    void undo_pending_add();
    bool read_back(std::uint16_t n, const UserRecord* images, std::size_t count);
    void took_read(std::uint16_t n, const UserRecord& rec);
};

// The board of the program's one BBS directory.
Board& board_default();
