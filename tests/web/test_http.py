#!/usr/bin/env python3
"""zoltadm serve over plain HTTP: what it refuses (an address off loopback
without a token, a request without the token, methods but GET and HEAD,
paths outside its routes, requests too large), the headers every answer
carries, the pages and the JSON against zoltadm list and show, hostile
names shown as text, a USERS.BBS replaced while it serves, a directory left
as it was, and its end on SIGINT and SIGTERM.

    test_http.py --zoltadm ZOLTADM --mkbbs MKBBS"""
import concurrent.futures
import html
import json
import os
import re
import signal
import socket
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webserve  # noqa: E402

TOKEN = "k3y-0f-the-b0ard-9f8e7d6c5b4a"


def rows(page):
    """The record numbers of the rows of /'s table, in order."""
    body = page.split("<tbody>", 1)[1].split("</tbody>", 1)[0]
    return [int(n) for n in re.findall(r'<tr><td class="num"><a href="/user/(\d+)">', body)]


def count_text(page):
    return re.search(r'<p id="count">([^<]*)</p>', page).group(1)


def q(**params):
    return "/?" + urllib.parse.urlencode(params)


class Refusals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bbs = webserve.Bbs(webserve.ARGS.mkbbs, users=40)
        cls.token_file = os.path.join(cls.bbs.dir, "..", os.path.basename(cls.bbs.dir) + ".token")
        with open(cls.token_file, "w") as f:
            f.write(TOKEN + "\n")

    @classmethod
    def tearDownClass(cls):
        os.remove(cls.token_file)
        cls.bbs.tmp.cleanup()

    def run_serve(self, *args):
        return subprocess.run([webserve.ARGS.zoltadm, "-C", self.bbs.dir, "serve", *args], capture_output=True,
                              text=True, timeout=30)

    def test_an_address_off_loopback_needs_a_token(self):
        for listen in ("0.0.0.0:0", "[::]:0", "192.0.2.7:8158", "[2001:db8::1]:0"):
            with self.subTest(listen=listen):
                r = self.run_serve("--listen", listen)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("--token-file", r.stderr)
                self.assertEqual(r.stdout, "")

    def test_wrong_listen_words_and_token_files_are_refused(self):
        short = os.path.join(self.bbs.dir, "..", "short.token")
        with open(short, "w") as f:
            f.write("abc\n")
        try:
            cases = [(["--listen", "localhost:8158"], 2), (["--listen", "127.0.0.1"], 2),
                     (["--listen", "127.0.0.1:65536"], 2), (["--listen", "127.0.0.1:x"], 2),
                     (["--token-file", short], 2), (["--token-file", "/nonexistent/token"], 1),
                     # A relative name is the directory's, as git -C takes one:
                     # read (and too short), not missing from the caller's.
                     (["--token-file", "../short.token"], 2),
                     (["extra"], 2)]
            for args, status in cases:
                with self.subTest(args=args):
                    r = self.run_serve(*args)
                    self.assertEqual(r.returncode, status, r.stderr)
                    self.assertNotIn("abc", r.stderr.replace("--listen", ""))
        finally:
            os.remove(short)

    def test_the_ipv6_loopback_needs_no_token(self):
        try:
            with socket.socket(socket.AF_INET6) as probe:
                probe.bind(("::1", 0))
        except OSError:
            self.skipTest("no IPv6 loopback on this machine")
        with webserve.Server(webserve.ARGS.zoltadm, self.bbs.dir, listen="[::1]:0") as s:
            self.assertRegex(s.first_line, r"^zoltadm: serving USERS\.BBS at http://\[::1\]:\d+/$")
            self.assertEqual(s.request("/")[0], 200)
            self.assertEqual(s.stop()[0], 0)

    def test_a_directory_without_users_bbs_is_a_failure(self):
        with tempfile.TemporaryDirectory(prefix="zoltweb-empty-") as empty:
            r = subprocess.run([webserve.ARGS.zoltadm, "-C", empty, "serve", "--listen", "127.0.0.1:0"],
                               capture_output=True, text=True, timeout=30)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("USERS.BBS", r.stderr)
            self.assertEqual(os.listdir(empty), [])

    def test_zoltadm_runs_its_companion_and_says_so_when_it_is_missing(self):
        # zoltadm itself links no HTTP library; serve runs zoltadm-serve from
        # beside it, and a zoltadm alone says what is missing.
        with tempfile.TemporaryDirectory(prefix="zoltweb-alone-") as alone:
            lonely = os.path.join(alone, "zoltadm")
            shutil.copy(webserve.ARGS.zoltadm, lonely)
            r = subprocess.run([lonely, "-C", self.bbs.dir, "serve", "--listen", "127.0.0.1:0"],
                               capture_output=True, text=True, timeout=30)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("zoltadm-serve is not installed beside zoltadm", r.stderr)
            # The command line is still checked before anything is run.
            r = subprocess.run([lonely, "-C", self.bbs.dir, "serve", "--listen", "10.1.2.3:80"],
                               capture_output=True, text=True, timeout=30)
            self.assertEqual(r.returncode, 2, r.stderr)

    def test_with_a_token_every_request_must_carry_it(self):
        with webserve.Server(webserve.ARGS.zoltadm, self.bbs.dir, "--token-file", self.token_file) as s:
            for path in ("/", "/stats", "/user/1", "/api/users", "/api/user/1", "/style.css", "/nope"):
                with self.subTest(path=path):
                    status, headers, body = s.request(path)
                    self.assertEqual(status, 401)
                    self.assertNotIn(TOKEN.encode(), body)
                    status, _, _ = s.request(path, headers={"Authorization": "Bearer " + TOKEN[:-1] + "X"})
                    self.assertEqual(status, 401)
                    status, _, _ = s.request(path, headers={"Cookie": "zolt_token=" + TOKEN + "0"})
                    self.assertEqual(status, 401)
            status, _, body = s.request("/", headers={"Authorization": "Bearer " + TOKEN})
            self.assertEqual(status, 200)
            self.assertIn(b'<table id="users">', body)
            # A wrong token at /login: 401, the token never echoed.
            status, headers, body = s.request("/login?token=" + TOKEN[:-2])
            self.assertEqual(status, 401)
            self.assertNotIn("set-cookie", headers)
            self.assertNotIn(TOKEN[:-2].encode(), body)
            # The right one: a cookie no script reads and no other site sends.
            status, headers, body = s.request("/login?token=" + TOKEN)
            self.assertEqual(status, 303)
            self.assertEqual(headers["location"], "/")
            cookie = headers["set-cookie"]
            self.assertIn("HttpOnly", cookie)
            self.assertIn("SameSite=Strict", cookie)
            self.assertNotIn(TOKEN.encode(), body)
            value = cookie.split(";")[0]
            status, _, body = s.request("/stats", headers={"Cookie": "other=1; " + value})
            self.assertEqual(status, 200)
            self.assertIn(b"<svg", body)
            code, out, err = s.stop()
            self.assertEqual(code, 0)
            self.assertNotIn(TOKEN, out + err)


class Serving(unittest.TestCase):
    def setUp(self):
        self.bbs = webserve.Bbs(webserve.ARGS.mkbbs, users=300)
        self.addCleanup(self.bbs.tmp.cleanup)

    def zoltadm(self, *args):
        r = subprocess.run([webserve.ARGS.zoltadm, "-C", self.bbs.dir, *args], capture_output=True, text=True,
                           timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def test_only_get_and_head_only_the_routes_and_bounded_requests(self):
        before = self.bbs.snapshot()
        with webserve.Server(webserve.ARGS.zoltadm, self.bbs.dir) as s:
            self.assertRegex(s.first_line, r"^zoltadm: serving USERS\.BBS at http://127\.0\.0\.1:\d+/$")
            self.assertNotEqual(s.port, 0)
            for method in ("POST", "PUT", "DELETE", "PATCH", "OPTIONS"):
                with self.subTest(method=method):
                    status, headers, _ = s.request("/", method=method, body=b"x=1")
                    self.assertEqual(status, 405)
                    self.assertEqual(headers["allow"], "GET, HEAD")
            for path in ("/nope", "/USERS.BBS", "/../USERS.BBS", "/%2e%2e/USERS.BBS", "/user/abc",
                         "/user/300", "/user/65535", "/user/123456", "/api/user/70000", "/user/1/x",
                         "/style.css/x", "/static/USERS.BBS", "/login/../USERS.BBS"):
                with self.subTest(path=path):
                    status, headers, body = s.request(path)
                    self.assertEqual(status, 404, path)
                    self.assertNotIn(b"Sysop", body)
            # The answers' headers, on a page and on a refusal alike.
            for path in ("/", "/nope"):
                status, headers, body = s.request(path)
                csp = headers["content-security-policy"]
                self.assertIn("default-src 'none'", csp)
                self.assertNotIn("script-src", csp)
                self.assertNotIn("unsafe-inline", csp)
                self.assertEqual(headers["x-content-type-options"], "nosniff")
                self.assertEqual(headers["referrer-policy"], "no-referrer")
                self.assertTrue(headers["content-type"].startswith("text/html"))
                self.assertNotIn(b"<script", body)
            # HEAD: the headers of GET, no body.
            status, headers, body = s.request("/stats", method="HEAD")
            self.assertEqual(status, 200)
            self.assertEqual(body, b"")
            self.assertGreater(int(headers["content-length"]), 1000)
            # A body larger than a GET may have, an address or a header
            # line too long.
            status, _, _ = s.request("/", headers={"Content-Length": "100000", "Content-Type": "text/plain"},
                                     body=b"x" * 100000)
            self.assertEqual(status, 413)
            status, _, _ = s.request("/", method="POST", body=b"y" * 100000)
            self.assertEqual(status, 413)
            status, _, _ = s.request("/?where=" + "a" * 20000)
            self.assertEqual(status, 414)
            with socket.create_connection((s.host, s.port), timeout=30) as c:
                c.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"b" * 20000 + b"\r\n\r\n")
                answer = c.recv(100)
                self.assertFalse(answer.startswith(b"HTTP/1.1 200"), answer)
            # After all that it still serves.
            self.assertEqual(s.request("/")[0], 200)
            code, out, err = s.stop(signal.SIGINT)
            self.assertEqual(code, 0, err)
        self.assertEqual(self.bbs.snapshot(), before, "the directory changed under a read-only view")

    def test_pages_and_json_say_what_list_and_show_say(self):
        with webserve.Server(webserve.ARGS.zoltadm, self.bbs.dir) as s:
            status, page = s.get("/")
            self.assertEqual(status, 200)
            self.assertEqual(count_text(page), "300 users")
            self.assertEqual(rows(page), list(range(100)))
            self.assertIn('<strong aria-current="page">1</strong>', page)
            self.assertIn('href="/?where=&amp;sort=Record&amp;page=3">3</a>', page)
            status, page = s.get(q(page=3))
            self.assertEqual(rows(page), list(range(200, 300)))
            # Past the last page: the last page.
            self.assertEqual(rows(s.get(q(page=9))[1]), list(range(200, 300)))

            for where in ("SecLevel >= 100 and Deleted = N", "Name $ smi or CityState $ tx", "NoKill = Y"):
                with self.subTest(where=where):
                    listed = json.loads(self.zoltadm("list", "--where", where, "--format", "json"))
                    status, page = s.get(q(where=where))
                    self.assertEqual(count_text(page), "%d of 300 users match" % len(listed)
                                     if len(listed) != 1 else "1 of 300 users matches")
                    self.assertEqual(rows(page), [u["Record"] for u in listed][:100])
                    status, body = s.get("/api/users?" + urllib.parse.urlencode({"where": where}))
                    self.assertEqual(body, self.zoltadm("list", "--where", where, "--format", "json"))
            # A text without an operator is a name: Name $ TEXT.
            listed = json.loads(self.zoltadm("list", "--where", 'Name $ "an l"', "--format", "json"))
            self.assertGreater(len(listed), 0)
            self.assertEqual(rows(s.get(q(where=" an l "))[1]), [u["Record"] for u in listed][:100])
            # A wrong expression: said, and nothing listed.
            status, page = s.get(q(where="SecLevel >= lots"))
            self.assertEqual(status, 200)
            self.assertIn('<p class="error" id="error">', page)
            self.assertEqual(rows(page), [])
            status, body = s.get("/api/users?where=Nope%20%3D%201")
            self.assertEqual(status, 400)
            self.assertIn("Nope", json.loads(body)["error"])

            # fields, limit, offset, sort.
            status, body = s.get("/api/users?fields=Name,NumTimesOn,Record,Name&limit=5&offset=7")
            self.assertEqual(json.loads(body),
                             json.loads(self.zoltadm("list", "--fields", "Name,NumTimesOn", "--format", "json"))[7:12])
            for fields in ("all", "Flag*,Name", "Record,SecLevel"):
                with self.subTest(fields=fields):
                    status, body = s.get("/api/users?" + urllib.parse.urlencode({"fields": fields, "limit": 40}))
                    listed = json.loads(self.zoltadm("list", "--fields", fields, "--format", "json", "--limit", "40"))
                    for u in listed:
                        u.pop("Password", None)
                    self.assertEqual(json.loads(body), listed)
            status, body = s.get("/api/users?fields=Name,Bogus")
            self.assertEqual(status, 400)
            self.assertIn("Bogus", json.loads(body)["error"])
            every = json.loads(self.zoltadm("list", "--fields", "SecLevel,Name,DateLastOn", "--format", "json"))
            status, headers, data = s.request("/api/users?limit=3&where=" + urllib.parse.quote("NoKill = Y"))
            self.assertEqual(headers["content-type"], "application/json; charset=utf-8")
            self.assertEqual(int(headers["x-total-count"]),
                             len(json.loads(self.zoltadm("list", "--where", "NoKill = Y", "--format", "json"))))
            self.assertEqual(len(json.loads(data)), 3)
            status, body = s.get("/api/users?sort=-SecLevel&fields=SecLevel")
            got = [u["Record"] for u in json.loads(body)]
            self.assertEqual(got, [u["Record"] for u in sorted(every, key=lambda u: (-u["SecLevel"], u["Record"]))])
            self.assertEqual(rows(s.get(q(sort="-SecLevel"))[1]), got[:100])
            status, body = s.get("/api/users?sort=name")
            names = [u["Name"].strip().lower() for u in json.loads(body)]
            self.assertEqual(names, sorted(names))
            self.assertEqual(s.get("/api/users?sort=Bogus")[0], 400)
            self.assertEqual(s.get("/api/users?limit=-1")[0], 400)

            for n in (0, 17, 299):
                status, body = s.get("/api/user/%d" % n)
                shown = json.loads(self.zoltadm("show", str(n), "--format", "json"))
                del shown["Password"]
                self.assertEqual(json.loads(body), shown)
                status, page = s.get("/user/%d" % n)
                shown = json.loads(body)
                self.assertIn("<h1>User %d</h1>" % n, page)
                self.assertIn("<tr><th>Name</th><td>%s</td></tr>" % html.escape(shown["Name"], quote=True), page)
                self.assertIn("<tr><th>NoKill</th><td>%s</td></tr>" % ("Yes" if shown["NoKill"] else "No"), page)
                self.assertEqual(page.count('class="on">on</td>'),
                                 sum(1 for k, v in shown.items() if k.startswith("Flag") and v))

    def test_no_password_ever_leaves(self):
        with webserve.Server(webserve.ARGS.zoltadm, self.bbs.dir) as s:
            secrets = {u["Password"].strip() for u in
                       json.loads(self.zoltadm("list", "--fields", "Password", "--format", "json")) if u["Password"].strip()}
            self.assertTrue(secrets)
            for path in ("/", "/user/0", "/user/17", "/api/user/17", "/api/users?fields=all", "/api/users?fields=Pass*",
                         "/stats"):
                with self.subTest(path=path):
                    status, body = s.get(path)
                    self.assertEqual(status, 200)
                    self.assertNotIn('"Password"', body)
                    self.assertEqual([p for p in secrets if ">%s<" % html.escape(p) in body or '"%s"' % p in body], [])
            self.assertIn("<tr><th>Password</th><td>(not shown on the web)</td></tr>", s.get("/user/17")[1])
            for path in ("/api/users?fields=Name,password", "/api/users?where=Password%20%24%20a",
                         "/api/users?sort=Password", "/api/users?sort=Name,-Password"):
                with self.subTest(path=path):
                    status, body = s.get(path)
                    self.assertEqual(status, 400)
                    self.assertIn("Password", json.loads(body)["error"])
            status, page = s.get("/?" + urllib.parse.urlencode({"where": 'Password $ "a"'}))
            self.assertIn('<p class="error" id="error">', page)

    def test_requests_side_by_side_get_the_same_answers(self):
        paths = ["/api/users?sort=Name&limit=50", "/api/users?where=SecLevel%20%3E%3D%2050", "/stats",
                 "/api/user/7", "/?sort=-DateLastOn&page=2"]
        with webserve.Server(webserve.ARGS.zoltadm, self.bbs.dir) as s:
            alone = {p: s.request(p)[2] for p in paths}
            with concurrent.futures.ThreadPoolExecutor(max_workers=12) as pool:
                answers = list(pool.map(lambda p: (p, s.request(p)), paths * 12))
            for path, (status, _, body) in answers:
                self.assertEqual(status, 200, path)
                self.assertEqual(body, alone[path], path)

    def test_dates_sort_in_the_century_window(self):
        recs = self.bbs.records()[:6]
        for rec, date in zip(recs, [b"12-31-99", b"01-01-05", b"06-15-80", b"None", b"02-29-79", b"12/30/99"]):
            webserve.set_text(rec, "DateLastOn", date)
        self.bbs.put_records(recs)
        with webserve.Server(webserve.ARGS.zoltadm, self.bbs.dir) as s:
            self.assertEqual(rows(s.get(q(sort="DateLastOn"))[1]), [2, 5, 0, 1, 4, 3])
            self.assertEqual(rows(s.get(q(sort="-DateLastOn"))[1]), [3, 4, 1, 0, 5, 2])
            status, page = s.get("/stats")
            # The months of the window around the latest call, 02-79 last.
            months = re.search(r'<figure id="months">.*?</figure>', page, re.S).group(0)
            self.assertIn("<td>Feb 2079</td><td class=\"num\">1</td>", months)
            self.assertIn("<td>no whole date</td><td class=\"num\">1</td>", months)
            self.assertIn("<td>before Mar 2077</td><td class=\"num\">4</td>", months)

    def test_hostile_names_show_as_text(self):
        recs = self.bbs.records()[:5]
        hostile = [b"<script>alert(1)</script>", b"\"><img src=x onerror=1>", b"Ren\x82 & Z\x94e",
                   b"\x1b[2J\x07bell", b"' or 1=1 --"]
        for rec, name in zip(recs, hostile):
            webserve.set_text(rec, "Name", name)
        webserve.set_text(recs[0], "CityState", b"</td></tr><script>x")
        webserve.set_number(recs[1], "NumTimesOn", 65535)
        self.bbs.put_records(recs)
        with webserve.Server(webserve.ARGS.zoltadm, self.bbs.dir) as s:
            for path in ("/", "/user/0", "/user/1", "/user/2", "/user/3", "/stats", q(where="<script>"),
                         q(where='Name $ "<script>"')):
                with self.subTest(path=path):
                    status, page = s.get(path)
                    self.assertEqual(status, 200)
                    self.assertNotIn("<script", page)
                    self.assertNotIn("<img", page)
                    self.assertNotIn("\x1b", page)
                    self.assertNotIn("\x07", page)
            status, page = s.get("/")
            self.assertIn("&lt;script&gt;alert(1)&lt;/script&gt;", page)
            self.assertIn("&quot;&gt;&lt;img src=x onerror=1&gt;", page)
            self.assertIn("René &amp; Zöe", page)
            self.assertIn("&#39; or 1=1 --", page)
            self.assertIn("&lt;/td&gt;&lt;/tr&gt;&lt;script&gt;x", page)
            status, page = s.get("/stats")
            self.assertIn("&quot;&gt;&lt;img src=x onerror=1&gt; (1)", page)
            # With its operators' characters it is an expression, a wrong one.
            status, page = s.get(q(where="<script>"))
            self.assertIn('<p class="error" id="error">', page)
            self.assertIn('value="&lt;script&gt;"', page)
            status, page = s.get(q(where='Name $ "<script>"'))
            self.assertEqual(count_text(page), "1 of 5 users matches")
            self.assertEqual(rows(page), [0])
            status, body = s.get("/api/user/2")
            self.assertEqual(json.loads(body)["Name"], "René & Zöe")

    def test_a_file_replaced_while_it_serves_is_followed(self):
        with webserve.Server(webserve.ARGS.zoltadm, self.bbs.dir) as s:
            self.assertEqual(count_text(s.get("/")[1]), "300 users")
            # A record changed in place shows at the next request.
            recs = self.bbs.records()
            webserve.set_text(recs[4], "Name", b"Changed In Place")
            with open(self.bbs.path("USERS.BBS"), "r+b") as f:
                f.seek(4 * webserve.REC)
                f.write(bytes(recs[4]))
            self.assertIn("Changed In Place", s.get("/user/4")[1])
            # A pack's way: a new file renamed over the one held open.
            kept = recs[10:60]
            webserve.set_text(kept[0], "Name", b"First Of The New File")
            self.bbs.put_records(kept, "USERS.NEW")
            os.rename(self.bbs.path("USERS.NEW"), self.bbs.path("USERS.BBS"))
            status, page = s.get("/")
            self.assertEqual(count_text(page), "50 users")
            self.assertIn("First Of The New File", page)
            self.assertEqual(s.get("/user/50")[0], 404)
            self.assertEqual(len(json.loads(s.get("/api/users")[1])), 50)
            # Gone: said, and served again once it is back.
            os.rename(self.bbs.path("USERS.BBS"), self.bbs.path("USERS.OLD"))
            self.bbs.put_records(kept[:3], "USERS.NEW")
            status, page = s.get("/")
            self.assertEqual(status, 503)
            self.assertIn("USERS.BBS cannot be opened for reading", page)
            os.rename(self.bbs.path("USERS.NEW"), self.bbs.path("USERS.BBS"))
            self.assertEqual(count_text(s.get("/")[1]), "3 users")
            code, out, err = s.stop()
            self.assertEqual(code, 0, err)


if __name__ == "__main__":
    webserve.main()
