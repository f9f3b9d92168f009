#include "adm/serve/routes.h"

#include "adm/adm.h"
#include "adm/format.h"
#include "adm/serve/charts.h"
#include "adm/serve/pages.h"
#include "adm/serve/userview.h"
#include "adm/shown.h"
#include "core/userfile.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <strings.h>
#include <thread>
#include <unistd.h>

namespace {

// The core keeps one user file, one scratch text and one counted heap (the
// criteria's nodes) for the program: the pool's threads take turns, a whole
// request at a time (the longest, /stats at 65,535 users, takes a few
// milliseconds).
std::mutex core_turn;

using Route = void (*)(const httplib::Request&, httplib::Response&);
httplib::Server::Handler in_turn(Route route)
{
    return [route](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> turn(core_turn);
        route(req, res);
    };
}

// A list of criteria freed however the request ends.
struct Criteria {
    CriteriaList list = nullptr;
    Criteria() = default;
    Criteria(const Criteria&) = delete;
    Criteria& operator=(const Criteria&) = delete;
    ~Criteria() { crit_free_list(&list); }
};

constexpr const char* kCookie = "zolt_token";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json; charset=utf-8";

// What every answer says to the browser: no script, style only from this
// server, no frames, no guessing of types, no referrer sent on, nothing kept
// in a cache (the view is of people's records).
const httplib::Headers kHeaders{
    {"Content-Security-Policy",
        "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; frame-ancestors 'none'; "
        "base-uri 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Frame-Options", "DENY"},
    {"Cache-Control", "no-store"},
};

// The value of one cookie of a Cookie header ("a=1; zolt_token=..."), or
// empty.
std::string cookie_value(const std::string& header, std::string_view name)
{
    std::size_t at = 0;
    while (at < header.size()) {
        std::size_t end = header.find(';', at);
        if (end == std::string::npos)
            end = header.size();
        std::string_view pair(header.data() + at, end - at);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
        at = end + 1;
    }
    return {};
}

bool authorized(const httplib::Request& req, const std::string& token)
{
    if (token.empty())
        return true;
    const std::string auth = req.get_header_value("Authorization");
    if (auth.size() > 7 && auth.compare(0, 7, "Bearer ") == 0 && web_same_secret(auth.substr(7), token))
        return true;
    const std::string cookie = cookie_value(req.get_header_value("Cookie"), kCookie);
    return !cookie.empty() && web_same_secret(cookie, token);
}

void error_page(httplib::Response& res, int status, std::string_view message)
{
    res.status = status;
    res.set_content(web_error_page(status, message), kHtml);
}

void refuse_method(httplib::Response& res)
{
    res.set_header("Allow", "GET, HEAD");
    error_page(res, 405, "Only GET and HEAD: this view changes nothing.");
}

void json_error(httplib::Response& res, int status, std::string_view message)
{
    std::string body = "{\"error\": ";
    adm_json_string(body, message);
    body.append("}\n");
    res.status = status;
    res.set_content(body, kJson);
}

// What one of zoltadm's writers puts into a FILE, as a text.
template <class Write> std::string written(Write write)
{
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    if (f == nullptr)
        throw std::bad_alloc();
    try {
        write(f);
    } catch (...) {
        std::fclose(f);
        std::free(data);
        throw;
    }
    std::fclose(f);
    std::string text(data, size);
    std::free(data);
    return text;
}

// A number of a query: digits only, at most max; false otherwise.
// Whether a fields list names the Password itself (not through a pattern).
bool web_names_password(const std::string& fields)
{
    std::size_t start = 0;
    while (start <= fields.size()) {
        const std::size_t end = std::min(fields.find(',', start), fields.size());
        std::string item = fields.substr(start, end - start);
        std::erase(item, ' ');
        if (strcasecmp(item.c_str(), "Password") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool query_number(const httplib::Request& req, const char* name, std::size_t max, std::size_t& out)
{
    if (!req.has_param(name))
        return true;
    const std::string text = req.get_param_value(name);
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::min<std::size_t>(std::stoul(text), max);
    return true;
}

// The users for a request, or an answer of 503 already made.
bool read_users(std::vector<UserRecord>& users, httplib::Response& res, bool json)
{
    std::string why;
    if (web_read_users(users, why))
        return true;
    if (json)
        json_error(res, 503, why);
    else
        error_page(res, 503, why);
    return false;
}

void list_route(const httplib::Request& req, httplib::Response& res)
{
    WebListView view;
    view.search = req.get_param_value("where");
    std::string sort_why;
    if (!web_sort_keys(req.get_param_value("sort"), view.sort, sort_why))
        view.error = sort_why;
    std::size_t page = 1;
    if (query_number(req, "page", 1000, page))
        view.page = std::max<std::size_t>(page, 1);
    Criteria criteria;
    std::string why;
    const bool searched = web_search(view.search, &criteria.list, why);
    std::vector<UserRecord> users;
    std::vector<AdmNumbered> rows;
    if (!read_users(users, res, false))
        return;
    if (searched) {
        rows = web_select(users, criteria.list);
        web_sort(rows, view.sort);
    } else {
        view.error = why;
    }
    view.users = users.size();
    view.rows = &rows;
    res.set_content(web_list_page(view), kHtml);
}

bool record_of(const httplib::Request& req, std::uint16_t& n)
{
    return adm_parse_record(req.matches[1].str(), n);
}

void user_route(const httplib::Request& req, httplib::Response& res, bool json)
{
    std::uint16_t n = 0;
    std::vector<UserRecord> users;
    if (!read_users(users, res, json))
        return;
    if (!record_of(req, n) || n >= users.size()) {
        const std::string message = "USERS.BBS has no record " + req.matches[1].str();
        if (json)
            json_error(res, 404, message);
        else
            error_page(res, 404, message);
        return;
    }
    if (json)
        res.set_content(
            written([&](std::FILE* f) { adm_show_record(AdmFormat::json, n, users[n], f, false); }), kJson);
    else
        res.set_content(web_user_page(n, users[n], users.size()), kHtml);
}

// /api/users: zoltadm list --format json's objects, with where, sort,
// fields, limit and offset.
void api_users_route(const httplib::Request& req, httplib::Response& res)
{
    std::vector<AdmSortKey> sort;
    std::string sort_why;
    if (!web_sort_keys(req.get_param_value("sort"), sort, sort_why))
        return json_error(res, 400, "sort: " + sort_why);
    std::vector<int> fields{FLD_NAME, FLD_CITY_STATE, FLD_SEC_LEVEL, FLD_DATE_LAST_ON, FLD_DELETED};
    if (req.has_param("fields")) {
        // As list's --fields reads them.
        try {
            fields = adm_list_fields(req.get_param_value("fields"));
        } catch (const AdmUsage& u) {
            return json_error(res, 400, "fields: " + u.message);
        }
        // A password is a secret: the web view, which a browser keeps in its
        // history and caches, never sends one. Named, it is refused; in a
        // pattern or "all", it is left out.
        const std::string asked = req.get_param_value("fields");
        if (web_names_password(asked))
            return json_error(res, 400, "fields: the Password is not served on the web");
        std::erase(fields, FLD_PASSWORD);
    }
    std::size_t limit = USER_MAX_RECORDS, offset = 0;
    if (!query_number(req, "limit", USER_MAX_RECORDS, limit)
        || !query_number(req, "offset", USER_MAX_RECORDS, offset))
        return json_error(res, 400, "limit and offset take a number");
    Criteria criteria;
    std::string why;
    if (!web_search(req.get_param_value("where"), &criteria.list, why))
        return json_error(res, 400, "where: " + why);
    std::vector<UserRecord> users;
    if (!read_users(users, res, true))
        return;
    std::vector<AdmNumbered> order = web_select(users, criteria.list);
    web_sort(order, sort);
    const std::size_t first = std::min(offset, order.size());
    const std::size_t last = std::min(order.size(), first + limit);
    res.set_header("X-Total-Count", std::to_string(order.size()));
    res.set_content(written([&](std::FILE* f) {
        AdmListWriter writer(AdmFormat::json, fields, f);
        for (std::size_t i = first; i < last; ++i)
            writer.row(order[i].number, order[i].rec);
        writer.finish();
    }),
        kJson);
}

void stats_route(const httplib::Request&, httplib::Response& res)
{
    std::vector<UserRecord> users;
    if (!read_users(users, res, false))
        return;
    res.set_content(web_stats_page(users), kHtml);
}

void add_routes(httplib::Server& server, const std::string& token)
{
    server.Get("/", in_turn(list_route));
    server.Get("/user/([0-9]{1,5})",
        in_turn([](const httplib::Request& req, httplib::Response& res) { user_route(req, res, false); }));
    server.Get("/api/user/([0-9]{1,5})",
        in_turn([](const httplib::Request& req, httplib::Response& res) { user_route(req, res, true); }));
    server.Get("/api/users", in_turn(api_users_route));
    server.Get("/stats", in_turn(stats_route));
    server.Get("/style.css", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(WEB_STYLE), "text/css; charset=utf-8");
    });
    // The cookie for a browser, which cannot send a header of its own: the
    // token once in the address, then in the cookie, which no script can
    // read (HttpOnly) and no other site's page can send (SameSite=Strict).
    server.Get("/login", [&token](const httplib::Request& req, httplib::Response& res) {
        if (token.empty()) {
            res.set_redirect("/", 303);
            return;
        }
        if (!web_same_secret(req.get_param_value("token"), token))
            return error_page(res, 401, "The token is wrong.");
        res.set_header(
            "Set-Cookie", std::string(kCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
        res.set_redirect("/", 303);
    });
}

} // namespace

bool web_same_secret(const std::string& given, const std::string& secret)
{
    // Every byte of the longer is looked at whatever the others hold.
    std::size_t differ = given.size() ^ secret.size();
    const std::size_t length = std::max(given.size(), secret.size());
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        const unsigned char b = i < secret.size() ? static_cast<unsigned char>(secret[i]) : 0;
        differ |= static_cast<std::size_t>(a ^ b);
    }
    return differ == 0;
}

int web_serve(const WebServe& serve)
{
    if (!web_open_users())
        adm_fail("USERS.BBS: cannot be opened for reading");
    // SIGINT and SIGTERM are waited for by this thread alone; the server's
    // threads, started after this, inherit the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(8); };
    server.set_default_headers(kHeaders);
    // An answer goes out as its headers and then its body: without this the
    // body waits for the browser's delayed acknowledgement of the headers
    // (40 ms and more on Linux).
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(8192);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    server.set_keep_alive_timeout(5);
    server.set_keep_alive_max_count(100);
    const std::string& token = serve.token;
    server.set_pre_routing_handler([&token](const httplib::Request& req, httplib::Response& res) {
        // A method that may have a body goes on to the library, which reads
        // the body (up to the limit; 413 past it) before the handlers below
        // refuse the method: a body left unread would be read as the next
        // request of the connection.
        const std::string& m = req.method;
        const bool body_method = m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE";
        if (body_method)
            return httplib::Server::HandlerResponse::Unhandled;
        if (m != "GET" && m != "HEAD") {
            refuse_method(res);
            return httplib::Server::HandlerResponse::Handled;
        }
        // The library reads no body of a GET: one sent all the same is
        // refused (what follows of it on the connection is a request like
        // any other, which must carry the token like any other).
        if (req.has_header("Transfer-Encoding")
            || (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0")) {
            error_page(res, 413, "No request here takes a body.");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.path != "/login" && !authorized(req, token)) {
            res.set_header("WWW-Authenticate", "Bearer realm=\"zoltadm\"");
            error_page(
                res, 401, "A token is needed: open /login?token=... once, or send Authorization: Bearer.");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            error_page(res, res.status, res.status == 404 ? "No such page." : "The request was refused.");
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            std::string message = "The request failed.";
            try {
                std::rethrow_exception(error);
            } catch (const AdmFailure& f) {
                message = f.message;
            } catch (const AdmOutputFailure&) {
            } catch (const std::exception&) {
            }
            error_page(res, 500, message);
        });
    add_routes(server, token);
    const auto refuse = [](const httplib::Request&, httplib::Response& res) { refuse_method(res); };
    server.Post(".*", refuse).Put(".*", refuse).Patch(".*", refuse).Delete(".*", refuse);

    const std::string shown_host
        = serve.host.find(':') != std::string::npos ? "[" + serve.host + "]" : serve.host;
    errno = 0;
    int port = serve.port;
    if (port == 0)
        port = server.bind_to_any_port(serve.host);
    else if (!server.bind_to_port(serve.host, port))
        port = -1;
    if (port <= 0)
        adm_fail(shown_host + ":" + std::to_string(serve.port) + ": cannot listen there"
            + (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
    adm_write(
        stdout, "zoltadm: serving USERS.BBS at http://" + shown_host + ":" + std::to_string(port) + "/\n");
    if (std::fflush(stdout) != 0)
        throw AdmOutputFailure{errno != 0 ? errno : EIO};

    std::atomic<bool> failed = false;
    std::thread listener([&] {
        if (!server.listen_after_bind()) {
            failed = true;
            kill(getpid(), SIGTERM);
        }
    });
    int signal = 0;
    sigwait(&stop_signals, &signal);
    server.stop();
    listener.join();
    user_close();
    if (failed)
        adm_fail(shown_host + ":" + std::to_string(port) + ": the server stopped");
    return ADM_DONE;
}
