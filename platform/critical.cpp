// The critical-error hook: how the file services ask what a disk or device
// error is to do. It lives with them, so that they stand with no host.
#include "platform/critical.h"
#include "platform/files.h"
#include "platform/platform.h"

#include <cerrno>

namespace {
PlatCriticalHandler critical_handler = nullptr;
} // namespace

void plat_set_critical_handler(PlatCriticalHandler handler) { critical_handler = handler; }

int plat_critical_error(int code, bool device, int drive)
{
    if (!critical_handler)
        return PLAT_FAIL;
    return critical_handler(code, device, drive);
}

int plat_dos_code(int err, bool writing)
{
    switch (err) {
    case EROFS:
        return DOS_ERR_WRITE_PROTECT;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return DOS_ERR_NOT_READY;
    case EIO:
        return writing ? DOS_ERR_WRITE_FAULT : DOS_ERR_READ_FAULT;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EPIPE:
        return DOS_ERR_WRITE_FAULT;
    default:
        return DOS_ERR_GENERAL;
    }
}

bool plat_file_retry(int err, bool writing, bool device)
{
    return plat_critical_error(plat_dos_code(err, writing), device, device ? 0 : PLAT_CURRENT_DRIVE)
        == PLAT_RETRY;
}
