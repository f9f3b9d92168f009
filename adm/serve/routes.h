// zoltadm serve's HTTP side, on cpp-httplib: the routes, who may use them,
// and what every answer carries. Only GET and HEAD (others 405), only the
// routes (others 404, no file is ever served from a disk), requests bounded
// in size and time, and nothing of a request reaches a shell or a file name:
// the only file it reads is USERS.BBS of the BBS directory.
#pragma once

#include <string>

struct WebServe {
    std::string host; // a numeric address
    int port = 8158; // 0: any free port
    std::string token; // empty: no token asked for
};

// Listens, prints the address on standard output, serves until SIGINT or
// SIGTERM. A failure (the address cannot be had, USERS.BBS cannot be
// opened) through adm_fail.
int web_serve(const WebServe& serve);

// The server of the serve command. The HTTP library and what it loads (TLS,
// compression) would cost every other command its start-up, so zoltadm
// leaves it to its companion program, zoltadm-serve (adm/serve/main.cpp),
// which alone links it and sets this to web_serve; in zoltadm it is
// nullptr and serve runs the companion in its place.
extern int (*adm_web_server)(const WebServe& serve);

// Whether two secrets are equal, in a time that does not tell where they
// differ.
bool web_same_secret(const std::string& given, const std::string& secret);
