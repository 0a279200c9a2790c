#!/usr/bin/env python3
"""The suite's end: no process of a build tree's test programs is left running.

Every process a test program of the tree starts (and the test program itself, its keeper
and what it forks) carries QV_TEST_TREE=<build tree> in the environment it started with,
which /proc/<pid>/environ shows (tests/support/StartedProcesses.h). Programs that just
ended may still be ending what they started, so the check looks again until none is left
or 30 s have passed; what is still running then is named, ended (SIGKILL), and fails the
check.
Usage: check_leftover_processes.py <build tree>
"""
import os
import signal
import sys
import time


def read(path):
    with open(path, "rb") as file:
        return file.read()


def leftovers(mark):
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            if mark not in read(f"/proc/{name}/environ").split(b"\0"):
                continue
            state = read(f"/proc/{name}/stat").rsplit(b")", 1)[1].split()[0]
            if state == b"Z":  # ended, waiting only to be reaped
                continue
            command = read(f"/proc/{name}/cmdline").replace(b"\0", b" ")
            found[int(name)] = command.decode(errors="replace").strip()
        except (OSError, IndexError):
            continue  # gone meanwhile, or another user's
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    mark = b"QV_TEST_TREE=" + os.fsencode(os.path.abspath(sys.argv[1]))
    deadline = time.monotonic() + 30
    left = leftovers(mark)
    while left and time.monotonic() < deadline:
        time.sleep(0.2)
        left = leftovers(mark)
    for pid, command in sorted(left.items()):
        print(f"left running: {pid} {command}")
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    if left:
        sys.exit(f"{len(left)} process(es) of the test programs outlived the suite")
    print("no process of the test programs is left running")


if __name__ == "__main__":
    main()
