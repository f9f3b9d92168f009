#include "app/userfile.h"

#include "app/app.h"
#include "app/record.h"
#include "app/settings/config.h"
#include "lib/screen/libcore.h"

#include <cstdio>
#include <cstring>
#include <memory>

PlatFile user_file;
std::uint16_t cur_rec = 0;
std::uint16_t at_bof = 0;
std::uint16_t at_eof = 0;

namespace {

// Byte offset of record n; the product needs more than 16 bits.
off_t record_offset(std::uint16_t n) { return static_cast<off_t>(n) * static_cast<off_t>(USER_RECORD_SIZE); }

} // namespace

void user_open()
{
    if (!user_file.open("USERS.BBS", PlatOpen::update))
        app_cannot_open("USERS.BBS");
}

void user_close() { user_file.close(); }

int user_read(std::uint16_t n)
{
    at_bof = 0;
    // The record goes through a block of its own, so that a missing or
    // partial record leaves the buffer as it was.
    std::uint8_t block[USER_RECORD_SIZE];
    std::size_t got = 0;
    if (user_file.is_open() && user_file.seek(record_offset(n), SEEK_SET))
        got = user_file.read(block, sizeof block);
    if (got == sizeof block) {
        std::memcpy(user_rec.bytes, block, sizeof block);
        at_eof = 0;
    } else {
        at_eof = 1;
    }
    return at_eof;
}

int user_load(std::uint16_t n)
{
    if (user_read(n) != 0)
        return 1;
    rec_unpack();
    return 0;
}

int user_write(std::uint16_t n)
{
    rec_pack();
    const std::uint32_t count = user_record_count();
    // A record past the end would leave a gap of zero bytes that read as
    // users; the record after the last possible one is refused likewise.
    if (!user_file.is_open() || n > count || (n == count && count >= USER_MAX_RECORDS))
        return 1;
    if (!user_file.seek(record_offset(n), SEEK_SET) || !user_file.write(user_rec.bytes, USER_RECORD_SIZE))
        return 1;
    return user_read(n);
}

std::size_t user_read_block(std::uint16_t first, UserRecord* out, std::size_t count)
{
    if (!user_file.is_open() || count == 0)
        return 0;
    PlatFile& f = user_file;
    const off_t at = f.tell();
    std::size_t got = 0;
    if (f.seek(record_offset(first), SEEK_SET))
        got = f.read(out, count * USER_RECORD_SIZE) / USER_RECORD_SIZE;
    // The stream's position is the current record's business, not the scan's.
    f.seek(at, SEEK_SET);
    return got;
}

std::uint32_t user_record_count()
{
    if (!user_file.is_open())
        return 0;
    const off_t size = user_file.size();
    if (size <= 0)
        return 0;
    return static_cast<std::uint32_t>(size / static_cast<off_t>(USER_RECORD_SIZE));
}

std::uint16_t user_new_record_number()
{
    const std::uint32_t count = user_record_count();
    return count >= USER_MAX_RECORDS ? USER_NO_ROOM : static_cast<std::uint16_t>(count);
}

bool user_lastread_flag()
{
    PlatFile config;
    if (!config.open("CONFIG.BBS", PlatOpen::read))
        app_cannot_open("CONFIG.BBS");
    std::unique_ptr<void, void (*)(void*)> image(lib_alloc(CONFIG_BBS_SIZE), lib_free);
    if (!image) {
        config.close();
        app_memory_error();
    }
    const std::size_t got = config.read(image.get(), CONFIG_BBS_SIZE);
    // A file too short to hold the flag byte does not say that the BBS keeps
    // last-read records.
    const bool flag = got > CONFIG_LASTREAD_FLAG
        && static_cast<const std::uint8_t*>(image.get())[CONFIG_LASTREAD_FLAG] != 0;
    config.close();
    return flag;
}

bool user_append_lastread()
{
    if (!user_lastread_flag())
        return true;
    PlatFile lastread;
    if (!lastread.open("LASTREAD.BBS", PlatOpen::update))
        app_cannot_open("LASTREAD.BBS");
    static constexpr std::uint8_t zeros[LASTREAD_RECORD_SIZE] = {};
    bool ok = lastread.seek(0, SEEK_END) && lastread.write(zeros, sizeof zeros);
    ok = lastread.close() && ok;
    return ok;
}

bool user_backup()
{
    if (cfg.backups == 0)
        return true;
    return plat_file_copy("USERS.BBS", "USERS.BAK");
}
