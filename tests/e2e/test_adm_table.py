"""End-to-end test of zoltadm's table in a real terminal: in a tmux pane of
50 columns, with COLUMNS unset, the table fits the pane; a text cut short
ends in an ellipsis and a number keeps every digit; COLUMNS, when set,
overrides the pane's width.

    test_adm_table.py --zoltadm PATH --mkbbs PATH
"""

import os
import subprocess
import sys
import tempfile

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

REC = 158
SEC_LEVEL = 124 + 2 * 4


class AdmTableTest(harness.TerminalTest):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="zoltadm-e2e-")
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name
        subprocess.run([harness.options.mkbbs, self.dir, "--users", "4"], check=True, capture_output=True)
        path = os.path.join(self.dir, "USERS.BBS")
        with open(path, "rb") as f:
            data = bytearray(f.read())
        name = b"Maximilian Bartholomew Smith-Jones"
        data[REC] = len(name)
        data[REC + 1:REC + 1 + len(name)] = name
        data[REC + SEC_LEVEL:REC + SEC_LEVEL + 2] = (65535).to_bytes(2, "little")
        with open(path, "wb") as f:
            f.write(data)

    def table(self, width, env):
        s = harness.Session(width, 12)
        self.addCleanup(s.close)
        full = {"TERM": "tmux-256color", "LC_ALL": "C.UTF-8", "COLUMNS": None}
        full.update(env)
        s.start([harness.options.zoltadm, "-C", self.dir, "list", "--fields", "Name,CityState,SecLevel"],
                env=full)
        self.assertEqual(s.exit_code(), 0, "\n".join(s.text()))
        lines = [l.rstrip() for l in s.text()]
        start = lines.index(harness.MARKER) + 1
        return lines[start:start + 5]

    def test_the_table_fits_the_pane_and_columns_overrides_it(self):
        for width, env, fits in ((50, {}, 50), (80, {"COLUMNS": "40"}, 40)):
            with self.subTest(width=width, env=env):
                rows = self.table(width, env)
                self.assertTrue(rows[0].startswith("Record Name"), rows)
                for row in rows:
                    self.assertLessEqual(len(row), fits, row)
                self.assertIn("\u2026", rows[2])
                self.assertTrue(rows[2].endswith(" 65535"), rows[2])


if __name__ == "__main__":
    harness.main("zoltadm", "mkbbs")
