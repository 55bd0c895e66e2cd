#!/usr/bin/env python3
# Runs a program with a pseudo-terminal of 80x25 as its console input and its standard output in
# a file, then prints that output: Wine takes the terminal for the program's console, and what the
# program prints does not land in the cells it reads back.
#   on_pty.py PROGRAM ARGS...     (exit status: the program's)
import os
import pty
import struct
import sys
import tempfile
import termios
import fcntl

with tempfile.TemporaryFile() as log:
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.dup2(log.fileno(), 1)
        os.execvp(sys.argv[1], sys.argv[1:])
    # What the console draws on the terminal is read and dropped, so that it never blocks.
    while True:
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break
    _, status = os.waitpid(pid, 0)
    log.seek(0)
    sys.stdout.buffer.write(log.read())
    sys.exit(os.waitstatus_to_exitcode(status))
