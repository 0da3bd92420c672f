#!/usr/bin/python3
"""OrcaRestoreWalk PROGRAM START_ORCA [BUSY_LOOPS [SECONDS [KEYS_A_SECOND]]]: measures what Orca
makes of the restore list at a quick user's pace. Run under tests/tiers/atspi.sh, with Orca
installed (START_ORCA is a script that starts Orca in the session with its speech written to
PREFS/speech.log and prints its process id), for example beside as many busy loops as the
machine has processors, for ten minutes at 3.5 keys a second:

    tests/tiers/atspi.sh /usr/bin/python3 tests/app/bench/OrcaRestoreWalk.py build/app/stowlark \
        ../shared/screen-reader/start-orca.sh $(nproc) 600 3.5

It sets the program up with twelve folders of eight files backed up, opens the restore list,
starts Orca, and walks in and out of every folder (Return, Down, Up, End, Home, Control-[),
3.6 keys a second and three rounds unless told otherwise, with BUSY_LOOPS busy loops beside
(none unless given). It prints the calls Orca makes of the program with no key pressed (before
the walk, right after its last key, and once Orca is quiet), the calls during the walk, and of
the rows the keys landed on how many Orca spoke within 10 s, the lag from key to speech
(median, 90th percentile), the silences over 3 s and how often it spoke the list's own name.
Not a test: the tests never need Orca."""

import collections
import datetime
import importlib.util
import os
import re
import signal
import subprocess
import sys
import time

import pyatspi

_spec = importlib.util.spec_from_file_location(
    "walk", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                         "KeyboardWalkTest.atspi.py"))
walk = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(walk)

FOLDERS, FILES, ROUNDS = 12, 8, 3
PACE = 1 / 3.6
# A row is spoken when Orca says its name within this long of the key that landed on it.
SPOKEN_WITHIN = 10.0
MESSAGE = re.compile(r"(method call|signal) time=([\d.]+) sender=(\S+) -> "
                     r"destination=(\(null destination\)|\S+) .*member=(\S+)")


def bus_call(address, *arguments):
    return subprocess.run(["dbus-send", f"--bus={address}", "--print-reply",
                           "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                           *arguments], capture_output=True, text=True).stdout


def accessibility_bus():
    reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                            "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                           capture_output=True, text=True).stdout
    return re.search(r'string "(.*)"', reply).group(1)


def names_of(address, pid):
    """names_of is the bus names the process holds on the bus."""
    names = set()
    listed = bus_call(address, "org.freedesktop.DBus.ListNames")
    for name in re.findall(r'string "(:[^"]*)"', listed):
        owner = bus_call(address, "org.freedesktop.DBus.GetConnectionUnixProcessID",
                         f"string:{name}")
        if re.search(rf"uint32 {pid}\b", owner):
            names.add(name)
    return names


class Watch:
    """Watch records the accessibility bus (dbus-monitor) from its start to its end, and
    counts the calls Orca made of the program and the events the program sent."""

    def __init__(self, address, folder, label):
        self.address, self.label = address, label
        self.path = os.path.join(folder, f"bus-{label}.txt")
        self.monitor = subprocess.Popen(["dbus-monitor", "--address", address, "--monitor"],
                                        stdout=open(self.path, "w"), stderr=subprocess.DEVNULL)
        time.sleep(1)  # dbus-monitor has become a monitor
        self.start = time.time()

    def end(self, program, orca):
        finish = time.time()
        self.monitor.terminate()
        self.monitor.wait()
        ours, readers = names_of(self.address, program), names_of(self.address, orca)
        calls, events = collections.Counter(), collections.Counter()
        lines = open(self.path, errors="replace").read().split("\n")
        for index, line in enumerate(lines):
            found = MESSAGE.match(line)
            if not found or not self.start <= float(found.group(2)) <= finish:
                continue
            kind, _, sender, destination, member = found.groups()
            argument = lines[index + 1].strip() if index + 1 < len(lines) else ""
            if kind == "method call" and sender in readers and destination in ours:
                calls[member + (f" {lines[index + 2].strip()}" if member == "Get" else "")] += 1
            elif kind == "signal" and sender in ours:
                events[f"{member} {argument}"] += 1
        seconds = finish - self.start
        total = sum(calls.values())
        print(f"{self.label}: Orca made {total} calls of the program in {seconds:.1f} s "
              f"({total / seconds:.1f} a second): {calls.most_common(6)}; the program sent "
              f"{sum(events.values())} events: {events.most_common(6)}", flush=True)


def quick_setup(session):
    walk.open_setup(session, first=True)
    session.tab_to("push button", "Continue")
    session.press(walk.RETURN)
    session.expect_focus("text", "Destination name")
    session.type("Vault")
    session.tab_to("text", "Destination folder")
    walk.fill(session, session.vault)
    session.press(walk.RETURN)
    session.expect_focus("text", walk.starts("Your recovery password is "), within=120)
    session.tab_to("check box", lambda name: bool(name))
    session.press(walk.SPACE)
    field = session.tab_to("text", "Type: I have saved the password")
    session.type(field.name[len("Type: "):])
    session.tab_to("push button", "Create and start backing up")
    session.press(walk.RETURN)
    session.expect_focus("push button", "Done", within=300)
    session.press(walk.RETURN)
    session.wait_announcement(lambda s: s == "Backup to “Vault” finished.", within=600)


def spoken(log):
    """spoken is every utterance in Orca's speech log, with its time."""
    today = datetime.date.today()
    lines = []
    for line in open(log, errors="replace"):
        found = re.match(r"(\d\d:\d\d:\d\d\.\d+) \w+ (.*)$", line.rstrip("\n"))
        if found:
            at = datetime.datetime.combine(today, datetime.time.fromisoformat(found.group(1)))
            lines.append((at.timestamp(), found.group(2)))
    return lines


def report(presses, told, speech, walked, changes):
    """report matches each row told to the first utterance after its key that names it."""
    lags, next_utterance = [], 0
    for press, name in zip(presses, told):
        at = next_utterance
        while at < len(speech) and speech[at][0] < press + SPOKEN_WITHIN and not (
                speech[at][0] >= press and name in speech[at][1]):
            at += 1
        if at < len(speech) and speech[at][0] < press + SPOKEN_WITHIN:
            lags.append(speech[at][0] - press)
            next_utterance = at + 1
    lags.sort()
    times = [walked[0]] + [at for at, _ in speech if walked[0] <= at <= walked[1]] + [walked[1]]
    gaps = [later - earlier for earlier, later in zip(times, times[1:])]
    middle = lags[len(lags) // 2] if lags else float("nan")
    ninetieth = lags[int(len(lags) * 0.9)] if lags else float("nan")
    named = sum(1 for at, text in speech if at >= walked[0] and "Files in this backup" in text)
    print(f"Orca spoke {len(lags)} of {len(told)} rows ({100 * len(lags) / max(len(told), 1):.0f}"
          f" %); lag median {middle:.2f} s, 90th percentile {ninetieth:.2f} s; "
          f"{sum(1 for gap in gaps if gap > 3)} silences over 3 s (longest {max(gaps):.1f} s); "
          f"the list's name spoken at {named} of {changes} folder changes", flush=True)


def end_orca(pid):
    """end_orca asks Orca to end and ends it if it has not within a few seconds."""
    for sent in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.kill(pid, sent)
        except ProcessLookupError:
            return
        end = time.monotonic() + 5
        while time.monotonic() < end and os.path.exists(f"/proc/{pid}"):
            time.sleep(0.1)


def main():
    program, start_orca = sys.argv[1], sys.argv[2]
    busy = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else None
    pace = 1 / float(sys.argv[5]) if len(sys.argv) > 5 else PACE
    home = os.environ["HOME"]
    for folder in range(1, FOLDERS + 1):
        os.makedirs(os.path.join(home, f"f{folder:02}"))
        for row in range(1, FILES + 1):
            with open(os.path.join(home, f"f{folder:02}", f"r{folder:02}-{row}.txt"), "w") as out:
                out.write("a row\n")
    session = walk.Session(program, "/usr/bin/restic")
    out = session.root
    orca, loops = None, []
    try:
        quick_setup(session)
        walk.open_section(session, "Restore")
        picker = session.tab_to("combo box", "Version to restore from")
        session.wait_until(lambda: walk.current_row(picker) != "", 300, lambda: "no version")
        session.tab_to("text", "Search this backup")
        session.tab_to("table cell", f"Folder {os.path.basename(home)}")
        walk.open_folder(session)
        address = accessibility_bus()
        preferences = os.path.join(out, "orca")
        orca = int(subprocess.run([start_orca, preferences], capture_output=True, text=True,
                                  check=True).stdout.strip())
        log = os.path.join(preferences, "speech.log")
        session.pump(25)  # Orca starts and finds the focus
        session.press("Down")
        session.press("Up")
        session.pump(10)
        watch = Watch(address, out, "at rest before the walk")
        session.pump(10)
        watch.end(session.process.pid, orca)
        loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(busy)]
        session.pump(5)
        print(f"load before the walk: {open('/proc/loadavg').read().strip()}", flush=True)
        keys = []
        if seconds is None:
            for _ in range(ROUNDS):
                keys.append("Home")
                for _ in range(FOLDERS):
                    keys += ["Return"] + ["Down"] * 5 + ["ctrl+bracketleft", "Down"]
        else:
            # Each folder entered is walked down, up, to its end and back to its start before
            # the walk steps back out to the next folder.
            while len(keys) < seconds / pace:
                keys.append("Home")
                for _ in range(FOLDERS):
                    keys += ["Return", "Down", "Down", "Up", "End", "Home", "Down", "Down",
                             "ctrl+bracketleft", "Down"]
            keys = keys[:int(seconds / pace)]
        watch = Watch(address, out, "the walk")
        focus_from = len(session.focus_log)
        presses = []
        for key in keys:
            presses.append(time.time())
            subprocess.run(["xdotool", "key", key], check=True)
            session.pump(max(presses[-1] + pace - time.time(), 0))
        walked = (presses[0], time.time())
        watch.end(session.process.pid, orca)
        print(f"{len(keys)} keys at {len(keys) / (walked[1] - walked[0]):.2f} a second; load "
              f"after: {open('/proc/loadavg').read().strip()}", flush=True)
        watch = Watch(address, out, "at rest right after the last key")
        session.pump(5)
        watch.end(session.process.pid, orca)
        for loop in loops:
            loop.kill()
            loop.wait()
        loops = []
        # Orca has said what it will say once its log stops growing.
        said = None
        while said != len(spoken(log)):
            said = len(spoken(log))
            session.pump(3)
        watch = Watch(address, out, "at rest once Orca is quiet")
        session.pump(10)
        watch.end(session.process.pid, orca)
        # The rows told, each with the key before it: a key that moved nothing told none.
        offset = time.time() - time.monotonic()
        rows = [(at + offset, name) for at, role, name in session.focus_log[focus_from:]
                if role == "table cell"]
        pressed = [max([p for p in presses if p <= at] or [at]) for at, _ in rows]
        changes = sum(1 for key in keys if key in ("Return", "ctrl+bracketleft"))
        report(pressed, [name for _, name in rows],
               [(at, text) for at, text in spoken(log) if at >= walked[0]], walked, changes)
    finally:
        for loop in loops:
            loop.kill()
        if orca:
            end_orca(orca)
        session.close()


if __name__ == "__main__":
    main()
