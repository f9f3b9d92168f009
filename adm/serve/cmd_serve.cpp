// serve: the web view of the user base (adm/serve/routes.h). Its options:
// where it listens, and the token a request must carry. Loopback unless
// told otherwise; any other address only with a token.
#include "adm/adm.h"
#include "adm/serve/routes.h"
#include "adm/shown.h"
#include "platform/console.h"
#include "platform/files.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>

int (*adm_web_server)(const WebServe& serve) = nullptr;

namespace {

constexpr const char* kCompanion = "zoltadm-serve";

// The companion beside this program (the build tree, an unpacked tree), else
// where the package puts programs of its own: ../libexec/zolt from its
// directory. Never a name from the command line or PATH.
std::string companion_path()
{
    const std::string self = plat_program_path();
    const std::size_t slash = self.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string dir = self.substr(0, slash);
    for (const std::string& candidate : {dir + "/" + kCompanion, dir + "/../libexec/zolt/" + kCompanion})
        if (plat_file_look(candidate.c_str()).presence == PlatPresence::present)
            return candidate;
    return {};
}

constexpr const char* kDefaultListen = "127.0.0.1:8158";
// A token shorter than this is guessed too soon; one longer is no token
// but a file given by mistake.
constexpr std::size_t kTokenMin = 16;
constexpr std::size_t kTokenMax = 256;

// ADDR:PORT, ADDR a numeric IPv4 address or an IPv6 one in brackets. A name
// is refused: which address it stands for is the resolver's to say, and
// that address decides whether a token is needed.
WebServe parse_listen(const std::string& text, bool& loopback)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        adm_usage("--listen takes ADDR:PORT, not '" + adm_shown(text) + "'");
    WebServe serve;
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos
        || std::stoul(port) > 65535)
        adm_usage("--listen: '" + adm_shown(port) + "' is no port (0 to 65535)");
    serve.port = static_cast<int>(std::stoul(port));
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        in6_addr a6{};
        if (inet_pton(AF_INET6, host.c_str(), &a6) != 1)
            adm_usage("--listen: '" + adm_shown(host) + "' is no IPv6 address");
        loopback = IN6_IS_ADDR_LOOPBACK(&a6);
    } else {
        in_addr a4{};
        if (inet_pton(AF_INET, host.c_str(), &a4) != 1)
            adm_usage(
                "--listen: '" + adm_shown(host) + "' is no numeric address (such as 127.0.0.1 or [::1])");
        loopback = (ntohl(a4.s_addr) >> 24) == 127;
    }
    serve.host = host;
    return serve;
}

// The token: the file's first line, the blanks around it removed. It goes
// into a cookie, so it is printable ASCII without blanks, quotes, commas,
// semicolons or backslashes.
std::string read_token(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        adm_fail(adm_shown(path) + ": cannot be read: " + std::strerror(errno));
    char buffer[kTokenMax + 2];
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    std::string token(buffer, got);
    token = token.substr(0, token.find_first_of("\r\n"));
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t'))
        token.pop_back();
    token.erase(0, token.find_first_not_of(" \t"));
    if (token.size() < kTokenMin || token.size() > kTokenMax)
        adm_usage("--token-file: the token must have " + std::to_string(kTokenMin) + " to "
            + std::to_string(kTokenMax) + " characters on the file's first line");
    for (const char c : token)
        if (c <= ' ' || c > '~' || std::strchr("\",;\\", c) != nullptr)
            adm_usage(
                "--token-file: the token holds a character a cookie cannot (printable ASCII only, no blank, "
                "quote, comma, semicolon or backslash)");
    return token;
}

int cmd_serve(AdmArgs& args)
{
    if (!args.operands().empty())
        adm_usage("serve: unexpected '" + adm_shown(args.operands()[0]) + "'");
    bool loopback = false;
    const std::string* listen = args.value("--listen");
    WebServe serve = parse_listen(listen != nullptr ? *listen : kDefaultListen, loopback);
    if (const std::string* path = args.value("--token-file"))
        serve.token = read_token(*path);
    if (!loopback && serve.token.empty())
        adm_usage("serve: " + adm_shown(serve.host) + " is not a loopback address: give --token-file FILE");
    if (adm_web_server != nullptr)
        return adm_web_server(serve);
    // The companion reads the same words again in the directory this
    // program works in (where -C took it).
    std::vector<std::string> words{"serve"};
    if (listen != nullptr)
        words.insert(words.end(), {"--listen", *listen});
    if (const std::string* path = args.value("--token-file"))
        words.insert(words.end(), {"--token-file", *path});
    const std::string companion = companion_path();
    if (companion.empty())
        adm_fail(
            std::string("serve: the web view's program ") + kCompanion + " is not installed beside zoltadm");
    plat_run_instead(companion, words);
    adm_fail(std::string("serve: ") + adm_shown(companion) + " cannot be run: " + std::strerror(errno));
}

} // namespace

const AdmCommand adm_cmd_serve{"serve", "[--listen ADDR:PORT] [--token-file FILE]",
    "a read-only web view of the users, with search, sort and charts",
    {
        {"--listen", "ADDR:PORT", "the address to listen on (127.0.0.1:8158; port 0: any free one)"},
        {"--token-file", "FILE",
            "every request must carry the token on FILE's first line (needed off loopback)"},
    },
    false, cmd_serve};
