/*
 * Reads the settings file's raw bytes and decodes one switch from them.
 */
#include "core/cfgfile.h"

#include "platform/files.h"

bool cfg_file_read(std::uint8_t* bytes)
{
    PlatFile file;
    if (!file.open(CFG_FILE_NAME, PlatOpen::read))
        return false;
    file.read(bytes, CFG_FILE_SIZE);
    file.close();
    return true;
}

bool cfg_file_backups()
{
    std::uint8_t bytes[CFG_FILE_SIZE] = {};
    // Preset low byte first: a file of 8 bytes or fewer leaves the word at 1.
    bytes[2 * CFG_BACKUPS_WORD] = static_cast<std::uint8_t>(CFG_START_BACKUPS & 0xFF);
    bytes[2 * CFG_BACKUPS_WORD + 1] = static_cast<std::uint8_t>(CFG_START_BACKUPS >> 8);
    cfg_file_read(bytes);
    return (bytes[2 * CFG_BACKUPS_WORD] | (bytes[2 * CFG_BACKUPS_WORD + 1] << 8)) != 0;
}
