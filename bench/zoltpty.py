"""zolt started on a pseudo-terminal of 80 x 25 for the benchmarks that read
the terminal's side: TERM=tmux-256color, a UTF-8 locale, in a BBS directory.
"""

import fcntl
import os
import pty
import struct
import termios


def start(zolt, cwd, path=None):
    """Starts zolt in cwd (with PATH set to path, when given) and returns its
    process id and the terminal's side of the pseudo-terminal."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        env = dict(os.environ, TERM="tmux-256color", LANG="C.UTF-8", ASAN_OPTIONS="detect_leaks=0")
        env.pop("LC_ALL", None)
        if path:
            env["PATH"] = path
        os.execve(zolt, [zolt], env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd
