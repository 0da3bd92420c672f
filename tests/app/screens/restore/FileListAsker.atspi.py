#!/usr/bin/python3
"""FileListAsker PID: asks, over the accessibility bus, the restore screen's file list of the
program with that process id about its cells, as a screen reader asks after each move of the
focus (the extents and header of a row, the cell at a row and column), for rows of every folder
shown, while the program opens and leaves folders. It prints "ready" once it found the list,
and stops when its standard input closes, printing how many questions it asked."""

import select
import sys
import time

import pyatspi
from gi.repository import Atspi

# On a busy machine the program may take longer than the library's default to answer a call; a
# missing answer would end the walk as if the program had failed. Each wait keeps its own
# deadline, so a program that never answers still fails.
Atspi.set_timeout(30_000, 60_000)


def find(root, role, name):
    for child in root:
        if child is None:
            continue
        try:
            if child.getRoleName() == role and child.name == name:
                return child
        except Exception:
            continue
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def the_list(pid, within=60.0):
    end = time.monotonic() + within
    while time.monotonic() < end:
        for application in pyatspi.Registry.getDesktop(0):
            try:
                if application is None or application.get_process_id() != pid:
                    continue
            except Exception:
                continue
            found = find(application, "tree", "Files in this backup")
            if found is not None:
                return found
        time.sleep(0.2)
    raise SystemExit(f"no file list in process {pid}")


def closed(stream):
    readable, _, _ = select.select([stream], [], [], 0)
    return bool(readable) and not stream.readline()


def main():
    shown = the_list(int(sys.argv[1]))
    table = shown.queryTable()
    print("ready", flush=True)
    asked = 0
    unanswered = 0
    while not closed(sys.stdin):
        # Rows past the end of every folder as well as inside them: the rows a screen reader
        # heard of belong to folders the program may have left since.
        for row in range(0, 14):
            for ask in (
                lambda: table.getRowColumnExtentsAtIndex(row * 2),
                lambda: table.getRowHeader(row),
                lambda: table.getColumnExtentAt(row, 0),
                lambda: table.getRowExtentAt(row, 1),
                lambda: table.getAccessibleAt(row, 0),
                lambda: table.getIndexAt(row, 1),
            ):
                asked += 1
                try:
                    ask()
                except Exception:
                    # A question the program declines to answer is no fault; its end would be.
                    unanswered += 1
    print(f"asked {asked}, unanswered {unanswered}", flush=True)


if __name__ == "__main__":
    main()
