#!/usr/bin/env python3
"""Cuts a file short while another process reads it, as a browser saving a page over
the same name would: waits until the file is opened, stops the reader, truncates the
file to FRACTION of its size and lets the reader go on. Prints "watching" once it
waits and "cut" once the file is short; exits 1 when nothing opens it in time.

    cut-when-opened.py FILE FRACTION PID

A negative PID names a process group, as kill(1) takes it.
"""
import ctypes
import os
import select
import signal
import sys

IN_OPEN = 0x00000020


def send(pid, sig):
    if pid < 0:
        os.killpg(-pid, sig)
    else:
        os.kill(pid, sig)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    path, fraction, pid = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
    libc = ctypes.CDLL(None, use_errno=True)
    watch = libc.inotify_init1(os.O_CLOEXEC)
    if watch < 0 or libc.inotify_add_watch(watch, os.fsencode(path), IN_OPEN) < 0:
        sys.exit("cannot watch %s: %s" % (path, os.strerror(ctypes.get_errno())))
    print("watching", flush=True)
    ready, _, _ = select.select([watch], [], [], 60)
    if not ready:
        sys.exit("nothing opened %s within 60 seconds" % path)
    send(pid, signal.SIGSTOP)
    try:
        os.truncate(path, int(os.path.getsize(path) * fraction))
    finally:
        send(pid, signal.SIGCONT)
    print("cut", flush=True)


if __name__ == "__main__":
    main()
