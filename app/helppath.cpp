#include "app/helppath.h"

#include "platform/files.h"

#include <string>

namespace {

constexpr const char* kHelpName = "ZOLT.HLP";

// The name last found, which the caller's pointer leads into.
struct HelpPathState {
    std::string found_name;
};
HelpPathState state;

// dir/ZOLT.HLP when that file exists.
bool exists_in(const std::string& dir, std::string& path)
{
    if (dir.empty())
        return false;
    path = dir;
    if (path.back() != '/')
        path += '/';
    path += kHelpName;
    return plat_file_exists(path.c_str());
}

} // namespace

const char* app_help_file_lookup(const char* exe_path, const char* data_dir)
{
    state.found_name = kHelpName;
    if (plat_file_exists(kHelpName))
        return state.found_name.c_str();
    std::string path;
    if (exe_path && *exe_path) {
        const std::string exe(exe_path);
        const std::size_t slash = exe.rfind('/');
        if (slash != std::string::npos) {
            // Beside the program (a build tree, a copy put together by hand),
            // then in the data directory of the tree the program was installed
            // into, wherever that tree now lies: a package unpacked under
            // another root, an installation moved as a whole.
            const std::string dir = exe.substr(0, slash + 1);
            if (exists_in(dir, path) || exists_in(dir + "../share/zolt", path)) {
                state.found_name = path;
                return state.found_name.c_str();
            }
        }
    }
    if (data_dir && exists_in(data_dir, path)) {
        state.found_name = path;
        return state.found_name.c_str();
    }
    return state.found_name.c_str();
}

const char* app_help_file_name()
{
#ifdef ZOLT_DATADIR
    constexpr const char* data_dir = ZOLT_DATADIR;
#else
    constexpr const char* data_dir = nullptr;
#endif
    const std::string exe = plat_program_path();
    return app_help_file_lookup(exe.c_str(), data_dir);
}

void app_help_path_reset() { state = HelpPathState{}; }
