#!/usr/bin/python3
# Runs a program on a pseudo-terminal drawn by pyte, a terminal emulator that, like xterm and the Linux
# console, cuts its lines when it narrows instead of reflowing them. Usage:
#   pyte_term.py COLUMNS ROWS PROGRAM [ARGUMENT...]
# with steps on standard input, one to a line:
#   wait TEXT      until the screen shows TEXT (30 seconds at most; then the screen and status 2)
#   row TEXT       until a row of the screen is TEXT, trailing blanks removed (as wait)
#   resize COLUMNS the terminal's new width, which the program learns by SIGWINCH
#   keys HEX       bytes typed, in hex
#   screen         prints the screen's rows, trailing blanks removed, then a line "--"
# then waits for the program to end.
import fcntl
import os
import select
import struct
import sys
import termios
import time

import pyte

columns, rows = int(sys.argv[1]), int(sys.argv[2])
screen = pyte.Screen(columns, rows)
stream = pyte.ByteStream(screen)


def set_size(fd, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


master, slave = os.openpty()
set_size(slave, columns)
pid = os.fork()
if pid == 0:
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    for fd in (0, 1, 2):
        os.dup2(slave, fd)
    os.close(master)
    os.close(slave)
    os.execv(sys.argv[3], sys.argv[3:])
os.close(slave)


# Whether anything was read. A terminal the program has closed stays readable, with nothing to read.
def pump(timeout):
    ready, _, _ = select.select([master], [], [], timeout)
    if not ready:
        return False
    try:
        data = os.read(master, 65536)
    except OSError:  # the program has ended and closed the terminal
        data = b""
    if data:
        stream.feed(data)
    else:
        time.sleep(timeout)
    return bool(data)


def shown():
    return "\n".join(line.rstrip() for line in screen.display)


for step in sys.stdin.read().splitlines():
    word, _, argument = step.partition(" ")
    if word in ("wait", "row"):
        deadline = time.monotonic() + 30
        while (argument not in shown()) if word == "wait" else (argument not in shown().split("\n")):
            if time.monotonic() > deadline:
                print(shown() + "\n--")
                sys.exit(2)
            pump(0.05)
        while pump(0):  # the rest of what was written by then
            pass
    elif word == "resize":
        columns = int(argument)
        screen.resize(rows, columns)
        set_size(master, columns)
    elif word == "keys":
        os.write(master, bytes.fromhex(argument))
    elif word == "screen":
        print(shown() + "\n--", flush=True)
# The program runs to its end, 30 seconds at most.
deadline = time.monotonic() + 30
while os.waitpid(pid, os.WNOHANG) == (0, 0):
    if time.monotonic() > deadline:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        sys.exit(3)
    pump(0.05)
