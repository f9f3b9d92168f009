/*
 * Reads user records through the core's global user_file, which the constructor opens and the
 * destructor closes, so the core's reads work only while the object lives. A short read ends the
 * command rather than passing for the end of the file.
 */
#include "adm/reader.h"

#include "adm/adm.h"
#include "core/userfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

AdmReader::AdmReader()
{
    if (!user_file.open(USERS_BBS, PlatOpen::read))
        adm_fail(std::string(USERS_BBS) + ": cannot be opened for reading: " + std::strerror(errno));
}

AdmReader::~AdmReader() { user_close(); }

bool AdmReader::one(std::uint16_t n, UserRecord& out)
{
    if (n >= user_record_count())
        return false;
    if (user_read_block(n, &out, 1) != 1)
        adm_fail(std::string(USERS_BBS) + ": cannot be read at record " + std::to_string(n));
    return true;
}

void AdmReader::each(const std::function<void(std::uint64_t, const UserRecord&)>& visit)
{
    constexpr std::size_t kBlock = 512;
    std::vector<UserRecord> block(kBlock);
    // Taken once, so records appended during the walk are not visited. The cap also keeps at
    // within 16 bits for the cast below.
    const std::uint64_t count = std::min<std::uint64_t>(user_record_count(), USER_MAX_RECORDS);
    for (std::uint64_t at = 0; at < count; at += kBlock) {
        // The last block may be short: 1000 records are read as 512 and then 488.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, count - at));
        const std::size_t got = user_read_block(static_cast<std::uint16_t>(at), block.data(), want);
        if (got < want)
            adm_fail(std::string(USERS_BBS) + ": cannot be read at record " + std::to_string(at + got));
        for (std::size_t i = 0; i < got; ++i)
            visit(at + i, block[i]);
    }
}
