#include "platform/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

bool plat_is_terminal(std::FILE* stream) { return stream != nullptr && isatty(fileno(stream)) == 1; }

int plat_terminal_columns(std::FILE* stream)
{
    winsize ws{};
    if (!plat_is_terminal(stream) || ioctl(fileno(stream), TIOCGWINSZ, &ws) != 0)
        return 0;
    return ws.ws_col;
}

std::string plat_current_directory()
{
    char here[4096];
    return getcwd(here, sizeof here) != nullptr ? std::string(here) : std::string();
}

bool plat_change_directory(const char* dir) { return chdir(dir) == 0; }
