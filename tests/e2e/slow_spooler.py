"""A print spooler that takes about 50 KB a second, 1 KB at a time, and
keeps a running count of what it took (one line a read) and "end" when its
input is closed. The printing tests and the printing benchmark put it on
PATH as lp:

    python3 slow_spooler.py LOG < report
"""

import sys
import time

log = open(sys.argv[1], "a", buffering=1)
total = 0
while True:
    data = sys.stdin.buffer.raw.read(1024)
    if not data:
        break
    total += len(data)
    log.write("%d\n" % total)
    time.sleep(0.02)
log.write("end %d\n" % total)
