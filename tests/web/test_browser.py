#!/usr/bin/env python3
"""zoltadm serve in a real browser: headless Chromium driven by selenium
over chromedriver, on a BBS of 300 users made by mkbbs. The table loads with
its count and page numbers, a search narrows it and says how many match, a
column head sorts it both ways, a user's page opens by a click on the name,
the statistics page shows its charts with their tables, and the browser
reports no script or policy error.

    test_browser.py --zoltadm ZOLTADM --mkbbs MKBBS"""
import json
import os
import shutil
import sys
import tempfile
import unittest
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webserve  # noqa: E402



def browser():
    chromium = shutil.which("chromium")
    driver = shutil.which("chromedriver")
    if not chromium or not driver:
        raise AssertionError("chromium and chromedriver must be on PATH: run tools/deps.sh")
    profile = tempfile.TemporaryDirectory(prefix="zoltweb-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=1280,1000",
                 "--user-data-dir=" + profile.name):
        options.add_argument(flag)
    # Chromium's sandbox cannot start as root; as anyone else it stays on.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(executable_path=driver), options=options), profile


class Browser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bbs = webserve.Bbs(webserve.ARGS.mkbbs, users=300)
        cls.server = webserve.Server(webserve.ARGS.zoltadm, cls.bbs.dir)
        cls.driver, cls.profile = browser()
        cls.driver.set_page_load_timeout(60)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        code, out, err = cls.server.stop()
        cls.profile.cleanup()
        cls.bbs.tmp.cleanup()
        assert code == 0, err

    def open(self, path):
        self.driver.get(self.server.url + path)

    def navigate(self, action):
        """Does what leads to another page (a click, a key) and waits until
        the new page has replaced the old."""
        old = self.driver.find_element(By.TAG_NAME, "html")
        action()
        WebDriverWait(self.driver, 30).until(expected_conditions.staleness_of(old))
        WebDriverWait(self.driver, 30).until(
            lambda d: d.execute_script("return document.readyState") == "complete")

    def cells(self, column):
        """The texts of one column of the users' table, top to bottom."""
        return [td.text for td in self.driver.find_elements(By.CSS_SELECTOR,
                                                            "#users tbody tr td:nth-child(%d)" % column)]

    def api(self, query):
        with urllib.request.urlopen(self.server.url + "/api/users?" + query, timeout=30) as r:
            return json.loads(r.read())

    def assert_no_browser_errors(self):
        # A style sheet or a script the policy refused, a page that failed:
        # the console says so.
        severe = [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"
                  and "favicon.ico" not in e["message"]]
        self.assertEqual(severe, [])

    def test_the_table_loads_and_pages(self):
        self.open("/")
        self.assertEqual(self.driver.title, "Users - ZOLT")
        self.assertEqual(self.driver.find_element(By.ID, "count").text, "300 users")
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#users tbody tr")), 100)
        heads = [th.text for th in self.driver.find_elements(By.CSS_SELECTOR, "#users thead th")]
        self.assertEqual(heads, ["Record \u25b2", "Name", "CityState", "SecLevel", "DateLastOn", "Deleted"])
        # The style sheet applied: the header bar has its colour.
        header = self.driver.find_element(By.TAG_NAME, "header")
        self.assertEqual(header.value_of_css_property("background-color"), "rgba(17, 34, 51, 1)")
        [page3] = [a for a in self.driver.find_elements(By.CSS_SELECTOR, "nav.pages a") if a.text == "3"]
        self.navigate(page3.click)
        self.assertIn("page=3", self.driver.current_url)
        self.assertEqual(self.cells(1)[0], "200")
        self.assert_no_browser_errors()

    def test_a_search_narrows_the_table_and_counts(self):
        self.open("/")
        box = self.driver.find_element(By.ID, "where")
        box.send_keys("SecLevel >= 100 and Deleted = N")
        self.navigate(lambda: box.send_keys(Keys.ENTER))
        expected = self.api("where=" + urllib.parse.quote("SecLevel >= 100 and Deleted = N"))
        self.assertGreater(len(expected), 0)
        self.assertLess(len(expected), 100)
        self.assertEqual(self.driver.find_element(By.ID, "count").text, "%d of 300 users match" % len(expected))
        self.assertEqual(self.cells(1), [str(u["Record"]) for u in expected])
        self.assertTrue(all(int(v) >= 100 for v in self.cells(4)))
        self.assertIn("where=SecLevel", self.driver.current_url)
        # A name: a plain text, no operator.
        box = self.driver.find_element(By.ID, "where")
        box.clear()
        box.send_keys("brian")
        self.navigate(self.driver.find_element(By.CSS_SELECTOR, "form button").click)
        names = self.cells(2)
        self.assertGreater(len(names), 0)
        self.assertTrue(all("brian" in n.lower() for n in names), names)
        self.assertEqual(self.driver.find_element(By.ID, "count").text, "%d of 300 users match" % len(names))
        self.assert_no_browser_errors()

    def test_a_column_head_sorts_both_ways(self):
        self.open("/")
        self.navigate(self.driver.find_element(By.LINK_TEXT, "SecLevel").click)
        levels = [int(v) for v in self.cells(4)]
        self.assertEqual(levels, sorted(levels))
        self.assertIn("sort=SecLevel", self.driver.current_url)
        self.navigate(self.driver.find_element(By.PARTIAL_LINK_TEXT, "SecLevel").click)
        levels = [int(v) for v in self.cells(4)]
        self.assertEqual(levels, sorted(levels, reverse=True))
        self.assertEqual(levels[0], max(u["SecLevel"] for u in self.api("fields=SecLevel")))
        self.assertIn("sort=-SecLevel", self.driver.current_url)
        self.navigate(self.driver.find_element(By.LINK_TEXT, "Name").click)
        names = [n.lower() for n in self.cells(2)]
        self.assertEqual(names, sorted(names))

    def test_a_click_opens_a_users_page(self):
        self.open("/?sort=-NumTimesOn")
        link = self.driver.find_elements(By.CSS_SELECTOR, "#users tbody tr td:nth-child(2) a")[0]
        name = link.text
        self.navigate(link.click)
        top = self.api("sort=-NumTimesOn&limit=1&fields=Name,NumTimesOn")[0]
        self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, "User %d" % top["Record"])
        fields = {tr.find_element(By.TAG_NAME, "th").text: tr.find_element(By.TAG_NAME, "td").text
                  for tr in self.driver.find_elements(By.CSS_SELECTOR, "#fields tr")}
        self.assertEqual(fields["Name"], name)
        self.assertEqual(fields["NumTimesOn"], str(top["NumTimesOn"]))
        self.assertIn(fields["Deleted"], ("Yes", "No"))
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#flags tbody td")), 32)
        self.assert_no_browser_errors()

    def test_the_statistics_show_their_charts(self):
        self.open("/")
        self.navigate(self.driver.find_element(By.LINK_TEXT, "Statistics").click)
        self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, "Statistics")
        for chart in ("months", "levels", "deleted", "callers", "uploaders"):
            with self.subTest(chart=chart):
                figure = self.driver.find_element(By.ID, chart)
                svg = figure.find_element(By.TAG_NAME, "svg")
                self.assertTrue(svg.is_displayed())
                self.assertGreater(svg.size["width"], 300)
                bars = figure.find_elements(By.CSS_SELECTOR, "rect.bar")
                rows = figure.find_elements(By.CSS_SELECTOR, "table tbody tr")
                self.assertGreater(len(bars), 1)
                self.assertEqual(len(bars), len(rows))
                # The longest bar is the row with the largest number.
                values = [int(r.find_elements(By.TAG_NAME, "td")[1].text) for r in rows]
                widths = [float(b.get_attribute("width")) for b in bars]
                self.assertEqual(widths.index(max(widths)), values.index(max(values)))
        active, marked = [int(td.text) for td in
                          self.driver.find_elements(By.CSS_SELECTOR, "#deleted tbody td.num")]
        self.assertEqual(active + marked, 300)
        self.assertEqual(marked, len(self.api("where=" + urllib.parse.quote("Deleted = Y"))))
        self.assert_no_browser_errors()
        if os.environ.get("ZOLT_WEB_SCREENSHOTS"):
            self.driver.save_screenshot(os.path.join(os.environ["ZOLT_WEB_SCREENSHOTS"], "stats.png"))
            self.open("/")
            self.driver.save_screenshot(os.path.join(os.environ["ZOLT_WEB_SCREENSHOTS"], "users.png"))


if __name__ == "__main__":
    webserve.main()
