"""Starting a program on a pseudo-terminal of its own and reading what it writes until it ends,
for the tests of the shells' start-up lines and of the desktop timer's window."""
import os
import pty
import select
import shutil
import signal
import time

# The prompt the test homes give every shell, so a test can type once the shell reads.
PROMPT = b"READY> "


def start(argv, env, stdin=None, stdout=None):
    """Starts argv in env["HOME"] with a new pty as its terminal; returns (pid, fd). `stdin` or
    `stdout`, when given, is a file name put in place of the terminal on that side."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(env["HOME"])
        if stdin is not None:
            os.dup2(os.open(stdin, os.O_RDONLY), 0)
        if stdout is not None:
            os.dup2(os.open(stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), 1)
        program = argv[0] if "/" in argv[0] else shutil.which(argv[0], path=env.get("PATH"))
        os.execve(program, argv, env)
    return pid, fd


def finish(pid, fd, seconds, typed=None):
    """Reads until the program ends or `seconds` pass (then it is killed); returns (output,
    whether it ended in time). `typed` goes to the terminal once PROMPT has shown."""
    out = b""
    ended = False
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # the terminal's other side closed: the program has ended
                ended = True
                break
            if not chunk:
                ended = True
                break
            out += chunk
            if typed is not None and PROMPT in out:
                os.write(fd, typed)
                typed = None
        elif os.waitpid(pid, os.WNOHANG)[0]:
            ended = True
            break
    if not ended:
        os.kill(pid, signal.SIGKILL)
    try:
        os.waitpid(pid, 0)
    except ChildProcessError:
        pass
    os.close(fd)
    return out, ended
