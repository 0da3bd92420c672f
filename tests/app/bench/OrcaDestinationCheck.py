#!/usr/bin/python3
"""OrcaDestinationCheck PROGRAM START_ORCA: prints what Orca says while Space on a destination's
"Check this vault" runs a check, from the key to the focus back on the button. Run under
tests/tiers/atspi.sh, with Orca installed (START_ORCA as for OrcaRestoreWalk.py):

    tests/tiers/atspi.sh /usr/bin/python3 tests/app/bench/OrcaDestinationCheck.py \
        build/app/stowlark ../shared/screen-reader/start-orca.sh

The card is drawn again as the check starts and as it ends, and the focus moves inside it each
time: to the line telling the check, then back to the button. Not a test: the tests never need
Orca."""

import datetime
import importlib.util
import os
import subprocess
import sys
import time

_spec = importlib.util.spec_from_file_location(
    "restore_walk", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "OrcaRestoreWalk.py"))
restore_walk = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(restore_walk)
walk = restore_walk.walk


def main():
    program, start_orca = sys.argv[1], sys.argv[2]
    session = walk.Session(program, "/usr/bin/restic")
    orca = None
    try:
        restore_walk.quick_setup(session)
        walk.open_section(session, "Where it's kept")
        walk.expect_page_title(session, "Where it's kept")
        session.tab_to("push button", "Check this vault")
        preferences = os.path.join(session.root, "orca")
        orca = int(subprocess.run([start_orca, preferences], capture_output=True, text=True,
                                  check=True).stdout.strip())
        log = os.path.join(preferences, "speech.log")
        session.pump(25)  # Orca starts and finds the focus
        print(f"load: {open('/proc/loadavg').read().strip()}", flush=True)
        day = datetime.date.today()
        pressed = time.time()
        before = session.focus_count
        session.press(walk.SPACE)
        session.wait_until(
            lambda: session.focus_count > before and
            not session.matches("push button", "Check this vault"), 120,
            lambda: f"the check never took the focus from the button: {session.describe()}")
        print(f"  focus: {session.describe()}")
        session.expect_focus("push button", "Check this vault", within=300)
        session.pump(10)  # what Orca still has to say
        print("Orca, from Space on “Check this vault” until the focus is back on it:")
        for at, text in restore_walk.spoken(log, day):
            if at >= pressed - 0.5:
                print(f"    {time.strftime('%H:%M:%S', time.localtime(at))}  {text}")
    finally:
        if orca:
            restore_walk.end_orca(orca)
        session.close()


if __name__ == "__main__":
    main()
