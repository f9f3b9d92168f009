// hlpc SOURCE OUTPUT: compiles the help source into the help file ZOLT.HLP.
//
// Every fault in the source is reported as SOURCE:LINE: message on standard
// error, and then nothing is written. A category no one can reach is
// reported as SOURCE:LINE: warning: message, and the file is written. The output is built beside its final
// name and renamed over it, so a failed or interrupted run never leaves a
// half-written help file where the program would read it.
#include "tools/hlpc/helpcompile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool read_file(const char* name, std::string& text)
{
    std::FILE* f = std::fopen(name, "rb");
    if (!f)
        return false;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool write_file(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string temp = name + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok)
        ok = std::rename(temp.c_str(), name.c_str()) == 0;
    if (!ok) {
        int saved = errno;
        std::remove(temp.c_str());
        errno = saved;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: hlpc SOURCE OUTPUT\n");
        return 2;
    }
    const char* source_name = argv[1];
    std::string source;
    if (!read_file(source_name, source)) {
        std::fprintf(stderr, "hlpc: cannot read %s: %s\n", source_name, std::strerror(errno));
        return 1;
    }
    HelpCompileResult result = help_compile(source);
    if (!result.ok()) {
        for (const HelpError& e : result.errors)
            std::fprintf(stderr, "%s:%s\n", source_name, help_error_text(e).c_str());
        std::fprintf(stderr, "hlpc: %zu error%s; %s not written\n", result.errors.size(),
            result.errors.size() == 1 ? "" : "s", argv[2]);
        return 1;
    }
    for (const HelpError& w : result.warnings)
        std::fprintf(stderr, "%s:%s\n", source_name, help_warning_text(w).c_str());
    if (!write_file(argv[2], result.bytes)) {
        std::fprintf(stderr, "hlpc: cannot write %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    return 0;
}
