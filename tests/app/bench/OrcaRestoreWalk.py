#!/usr/bin/python3
"""OrcaRestoreWalk PROGRAM START_ORCA [BUSY_LOOPS [SECONDS [KEYS_A_SECOND]]]: measures what a
user hears from Orca in the restore list at a quick user's pace. Run under tests/tiers/atspi.sh,
with Orca installed (START_ORCA is a script that starts Orca in the session with its speech
written to PREFS/speech.log and prints its process id), for example beside as many busy loops
as the machine has processors, for ten minutes at 3.5 keys a second:

    tests/tiers/atspi.sh /usr/bin/python3 tests/app/bench/OrcaRestoreWalk.py build/app/stowlark \
        ../shared/screen-reader/start-orca.sh $(nproc) 600 3.5

It sets the program up with twelve folders of eight files and one of 2,000 files backed up
twice (two versions), opens the restore list, starts Orca, and walks the home folder's rows
to each of those folders in turn and in and out of it (Return, Down, Up, End, Home,
Control-[), searching the version from the list after every eighth folder from the fourth on
and changing versions after every eighth, as a user does, with BUSY_LOOPS busy loops beside
(none unless given), for SECONDS of keys (three rounds of the folders unless given). The keys
go to the display through XTest from a thread of their own, KEYS_A_SECOND a second (3.6
unless given) against a schedule that pauses only where a user waits for the list: for the
hits of a search, for the top of a version, and for the rows of a folder opened or stepped
back to (a key pressed before they show acts on the rows left). The walk works out from the
tree it made, in the order the list shows it (folders first, names as people read them),
which row each key lands on; a key that would land nowhere new is a fault of the walk. Of the
rows the keys landed on, it tells how many Orca's speech named within 1 s of the key (and the
lag from key to speech of those it named within 30 s, median and 90th percentile), how many
the program told focused within 1 s, and what Orca said instead where it named none; the
silences over 3 s from the first key to the last, the pauses included (the longest, and how
many fell in a pause); how often it spoke the list's own name; the keys' real rate and the
pauses, and the load. It also prints the calls Orca makes of the program with no key pressed
(before the walk, right after its last key, and once Orca is quiet) and during the walk (by
member and by object, with the program's answer times and the processor time Orca and the
program used). STOWLARK_ORCA_WALK_KEEP names a folder to keep Orca's speech log and output,
the rows told, each key with where it landed and when it was told and spoken, and the bus's
record of the walk in. Orca starts no second time for the same user: one walk at a time.
Not a test: the tests never need Orca."""

import collections
import ctypes
import ctypes.util
import datetime
import importlib.util
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

import pyatspi
from gi.repository import GLib

_spec = importlib.util.spec_from_file_location(
    "walk", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                         "KeyboardWalkTest.atspi.py"))
walk = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(walk)

FOLDERS, FILES, ROUNDS = 12, 8, 3
# The folder a real user meets: 2,000 entries.
MANY, MANY_FILES = "many", 2000
KEYS_A_SECOND = 3.6
# A row is spoken when Orca names it within this long of the key that landed on it; a user
# who pressed on hears nothing later as that row's.
SPOKEN_WITHIN = 1.0
# Speech naming a row this long after its key still counts for the lag, not as spoken.
LAG_WITHIN = 30.0
SILENCE = 3.0
# Speech naming a row no key landed on this long before it names a row the user never went to.
STRAY_WITHIN = 3.0
# How long a user waits for the hits of a search or the top of a version at most.
WAIT_AT_MOST = 120.0
# What each folder entered is walked with: every key moves to another row.
IN_A_FOLDER = ["Return", "Down", "Down", "Up", "End", "Home", "Down", "Down",
               "ctrl+bracketleft"]
HEADER = re.compile(r"^(method call|method return|signal|error) time=([\d.]+) sender=(\S+) -> "
                    r"destination=(\(null destination\)|\S+) (.*)$")
FIELD = re.compile(r"(\w+)=([^ ;]*);?")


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


def cpu_seconds(pid):
    """cpu_seconds is the processor time the process has used so far, user and system."""
    try:
        fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    except OSError:
        return float("nan")
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def described(address, name, path):
    """described is the role and name the program gives the object at path, for the report."""
    def ask(*arguments):
        return subprocess.run(["dbus-send", f"--bus={address}", "--print-reply", f"--dest={name}",
                               path, *arguments], capture_output=True, text=True,
                              timeout=10).stdout
    role = re.search(r'string "(.*)"', ask("org.a11y.atspi.Accessible.GetRoleName"))
    told = re.search(r'string "(.*)"', ask("org.freedesktop.DBus.Properties.Get",
                                           "string:org.a11y.atspi.Accessible", "string:Name"))
    return f"{role.group(1) if role else '?'} “{told.group(1)[:40] if told else ''}”"


def quantile(values, fraction):
    values = sorted(values)
    return values[min(int(len(values) * fraction), len(values) - 1)] if values else float("nan")


class Watch:
    """Watch records the accessibility bus (dbus-monitor) from its start to its end, and
    counts the calls Orca made of the program (by member and by object, with the time the
    program took to answer each, from the call to its reply as the bus carried them) and the
    events the program sent, and the processor time Orca and the program used meanwhile."""

    def __init__(self, address, folder, label, program=None, orca=None):
        self.address, self.label = address, label
        self.path = os.path.join(folder, f"bus-{label}.txt")
        self.monitor = subprocess.Popen(["dbus-monitor", "--address", address, "--monitor"],
                                        stdout=open(self.path, "w"), stderr=subprocess.DEVNULL)
        time.sleep(1)  # dbus-monitor has become a monitor
        self.cpu = {pid: cpu_seconds(pid) for pid in (program, orca) if pid}
        self.start = time.time()

    def end(self, program, orca, keys=0, rows=0):
        finish = time.time()
        used = {pid: cpu_seconds(pid) - self.cpu.get(pid, float("nan")) for pid in (program, orca)}
        self.monitor.terminate()
        self.monitor.wait()
        ours, readers = names_of(self.address, program), names_of(self.address, orca)
        calls, paths, events = collections.Counter(), collections.Counter(), collections.Counter()
        members_of = collections.defaultdict(collections.Counter)
        asked, answers = {}, collections.defaultdict(list)
        lines = open(self.path, errors="replace").read().split("\n")
        for index, line in enumerate(lines):
            found = HEADER.match(line)
            if not found or not self.start <= float(found.group(2)) <= finish:
                continue
            kind, at, sender, destination, rest = found.groups()
            fields = dict(FIELD.findall(rest))
            member = fields.get("member", "")
            argument = lines[index + 1].strip() if index + 1 < len(lines) else ""
            if kind == "method call" and sender in readers and destination in ours:
                if member in ("Get", "GetAll") and index + 2 < len(lines):
                    member += " " + lines[index + 2].strip().removeprefix("string ")
                calls[member] += 1
                paths[fields.get("path", "")] += 1
                members_of[fields.get("path", "")][member] += 1
                asked[(sender, fields.get("serial"))] = (float(at), member)
            elif kind in ("method return", "error") and sender in ours:
                call = asked.pop((destination, fields.get("reply_serial")), None)
                if call:
                    answers[call[1]].append(float(at) - call[0])
            elif kind == "signal" and sender in ours:
                events[f"{member} {argument}"] += 1
        seconds = finish - self.start
        total = sum(calls.values())
        waits = [wait for member in answers.values() for wait in member]
        print(f"{self.label}: Orca made {total} calls of the program in {seconds:.1f} s "
              f"({total / seconds:.1f} a second"
              + (f", {total / keys:.1f} a key" if keys else "")
              + (f", {total / rows:.1f} a row landed on" if rows else "")
              + f"); the program sent {sum(events.values())} events: {events.most_common(8)}",
              flush=True)
        if not total:
            return
        print(f"  the program's answer from call to reply: median {quantile(waits, 0.5) * 1000:.1f}"
              f" ms, 90th percentile {quantile(waits, 0.9) * 1000:.1f} ms, longest "
              f"{max(waits) * 1000:.0f} ms; Orca waited {sum(waits):.1f} s in all"
              + (f", {sum(waits) / rows:.2f} s a row landed on" if rows else ""), flush=True)
        print(f"  processor time meanwhile: Orca {used[orca]:.1f} s, the program "
              f"{used[program]:.1f} s" + (f"; Orca {used[orca] / rows * 1000:.0f} ms a row "
                                           f"landed on" if rows else ""), flush=True)
        print("  by member (calls, median answer ms):", flush=True)
        for member, count in calls.most_common(14):
            print(f"    {count:6} {member} {quantile(answers[member], 0.5) * 1000:.1f}", flush=True)
        name = sorted(ours)[0] if ours else None
        print("  by object:", flush=True)
        for path, count in paths.most_common(8):
            try:
                what = described(self.address, name, path) if name else "?"
            except subprocess.TimeoutExpired:
                what = "?"
            print(f"    {count:6} {path} {what}: {members_of[path].most_common(5)}", flush=True)
        cells = collections.Counter()
        for path, members in members_of.items():
            if path not in dict(paths.most_common(8)):
                cells.update(members)
        print(f"  the other {len(members_of) - min(len(paths), 8)} objects: "
              f"{sum(cells.values())} calls, {cells.most_common(8)}", flush=True)


def names(text, name):
    """names is whether the text says the name as a word of its own: "f01" is not said by
    "f010" nor by "r01-1.txt"."""
    return re.search(rf"(?<![\w.-]){re.escape(name)}(?![\w.-])", text) is not None


def shown_order(entry):
    """shown_order is the list's order of a folder's entries, (name, is a folder): folders
    first, then names as people read them, case ignored and runs of digits as numbers."""
    name, folder = entry
    return (not folder, [(0, int(run), "") if run.isdigit() else (1, 0, run.casefold())
                         for run in re.findall(r"\d+|\D+", name)])


def entries(folder):
    return sorted(((entry.name, entry.is_dir()) for entry in os.scandir(folder)), key=shown_order)


class WalkFault(Exception):
    pass


class Until:
    """Until is a pause of the walk until the list shows what a user waits for before the next
    key: the hits of a search ("hits", the query), the top of a version after a change of
    version or after Back from the hits ("version", its first row), or the rows of a folder
    opened or stepped back to ("folder", its first row): a key pressed before the rows show
    acts on the rows left. The user hears the search's progress meanwhile; the walk's pace
    counts only the keys. The main thread looks at the list and sets came."""

    def __init__(self, what, text):
        self.what, self.text = what, text
        self.came = threading.Event()

    def shows(self, rows):
        try:
            if not rows.getState().contains(pyatspi.STATE_SHOWING):
                return False
            first = rows.queryTable().getAccessibleAt(0, 0)
            name = first.name if first else ""
        except Exception:
            return False
        return self.text in name if self.what == "hits" else names(name, self.text)


class Plan:
    """Plan is the walk's keys with where each lands, worked out as they are added from the
    tree the walk made and the order the list shows it, never from what the program tells:
    a row of the list ("row", its name), a control ("control", its name), or nothing a user
    hears of as a place (a letter typed, a search started, a version picked, which the
    program announces). The list starts in the home folder on its first row."""

    def __init__(self, home):
        self.home = home
        self.steps = []
        self.folder, self.current, self.focus, self.version, self.query = home, 0, "list", 0, ""

    def rows(self):
        if self.folder is None:
            return [(os.path.basename(self.home), True)]
        if isinstance(self.folder, tuple):
            hits = [(name, False) for parent, _, files in os.walk(self.home) for name in files
                    if self.folder[1].casefold() in name.casefold()]
            return sorted(hits, key=shown_order)
        return entries(self.folder)

    def row(self):
        return ("row", self.rows()[self.current][0])

    def press(self, key):
        before = (self.folder, self.current, self.focus, self.version)
        landing = self.land(key)
        if landing is not None and before == (self.folder, self.current, self.focus, self.version):
            raise WalkFault(f"{key} lands nowhere new from {before}")
        self.steps.append((key, landing))
        # The rows of another folder show once the program has listed it.
        if self.focus == "list" and self.folder != before[0]:
            self.until("version" if self.folder is None else "folder", self.rows()[0][0])

    def land(self, key):
        rows = self.rows()
        if self.focus == "list":
            moves = {"Down": self.current + 1, "Up": self.current - 1, "Home": 0,
                     "End": len(rows) - 1}
            if key in moves:
                self.current = max(0, min(moves[key], len(rows) - 1))
                return self.row()
            if key == "Return":
                name, folder = rows[self.current]
                if not folder:
                    raise WalkFault(f"Return on the file {name}")
                self.folder = self.home if self.folder is None else os.path.join(self.folder, name)
                self.current = 0
                return self.row()
            if key == "ctrl+bracketleft":
                # Back lands on the row that holds the place left: the folder left, or at a
                # version's top the folder a hit lies in.
                if self.folder is None:
                    raise WalkFault("Back at the top of a version")
                left = self.folder
                self.folder = (None if isinstance(left, tuple) or left == self.home
                               else os.path.dirname(left))
                self.current = 0 if self.folder is None else [
                    name for name, _ in self.rows()].index(os.path.basename(left))
                return self.row()
            if key == "shift+Tab":
                self.focus = "search"
                return ("control", "Search this backup")
        elif self.focus == "search":
            if key == "Return":
                # The hits replace the rows, none of them current until the list has the focus.
                self.folder, self.current = ("hits", self.query), None
                return None
            if key == "Tab":
                self.focus = "list"
                self.current = 0 if self.current is None else self.current
                return self.row()
            if key == "shift+Tab":
                self.focus = "picker"
                return ("control", "Version to restore from")
            if key == "ctrl+a":
                return None
        elif self.focus == "picker":
            if key in ("Down", "Up"):
                version = self.version + (1 if key == "Down" else -1)
                if version not in (0, 1):
                    raise WalkFault(f"{key} picks no other version")
                # The picker opens the version at its top, none of its rows current.
                self.version, self.folder, self.current = version, None, None
                return None
            if key == "Tab":
                self.focus = "search"
                return ("control", "Search this backup")
        raise WalkFault(f"{key} has no place in the plan from {self.focus}")

    def type(self, text):
        if self.focus != "search":
            raise WalkFault(f"typing “{text}” outside the search field")
        self.query = text
        self.steps += [(character, None) for character in text]

    def keys(self):
        return sum(1 for key, _ in self.steps if not isinstance(key, Until))

    def until(self, what, text):
        self.steps.append((Until(what, text), None))

    def to_folder(self, name):
        """to_folder moves with the arrows to the folder's row, each row on the way heard."""
        if self.folder is None:
            self.press("Return")
        target = [row for row, _ in self.rows()].index(name)
        while self.current != target:
            self.press("Down" if target > self.current else "Up")

    def search(self, query):
        """search searches the version from the list and walks the hits, then steps back to
        the version's top and into the home folder."""
        self.press("shift+Tab")
        self.press("ctrl+a")
        self.type(query)
        self.press("Return")
        self.until("hits", query)
        for key in ["Tab", "Down", "Down", "Up", "End", "ctrl+bracketleft", "Return"]:
            self.press(key)

    def change_version(self):
        """change_version picks the other version from the list (the picker opens it at once)
        and comes back to its top and into the home folder."""
        self.press("shift+Tab")
        self.press("shift+Tab")
        self.press("Down" if self.version == 0 else "Up")
        self.until("version", os.path.basename(self.home))
        for key in ["Tab", "Tab", "Return"]:
            self.press(key)


def planned(home, keys):
    """planned is the walk: each folder made reached by the arrows, entered and walked, and
    after every eighth folder from the fourth a search, after every eighth a change of
    version; keys is how many at least (three rounds of the folders unless given)."""
    plan = Plan(home)
    folders = [f"f{folder:02}" for folder in range(1, FOLDERS + 1)] + [MANY]
    entered = searches = 0
    while (plan.keys() < keys) if keys else entered < ROUNDS * len(folders):
        plan.to_folder(folders[entered % len(folders)])
        for key in IN_A_FOLDER:
            plan.press(key)
        entered += 1
        if entered % 8 == 4:
            searches += 1
            plan.search(f"r{(searches * 5) % FOLDERS + 1:02}-")
        elif entered % 8 == 0:
            plan.change_version()
    return plan.steps


class Keyboard:
    """Keyboard presses keys on the display through the XTest extension, as a keyboard's
    would, without starting a process for each key (which under load took longer than the
    pace)."""

    MODIFIERS = {"ctrl": "Control_L", "shift": "Shift_L"}
    CHARACTERS = {"-": "minus", " ": "space", ".": "period"}

    def __init__(self):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtest = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                 ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise WalkFault("no display to type on")

    def code(self, name):
        name = self.MODIFIERS.get(name, self.CHARACTERS.get(name, name))
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        if not code:
            raise WalkFault(f"no key for {name}")
        return code

    def press(self, key):
        codes = [self.code(part) for part in (key.split("+") if len(key) > 1 else [key])]
        for code in codes:
            self.xtest.XTestFakeKeyEvent(self.display, code, True, 0)
        for code in reversed(codes):
            self.xtest.XTestFakeKeyEvent(self.display, code, False, 0)
        self.x11.XSync(self.display, False)

    def close(self):
        self.x11.XCloseDisplay(self.display)


class Walker(threading.Thread):
    """Walker presses the walk's keys at the pace against a schedule: each key is due a pace
    after the one before, a key sent late does not delay the rest unless it is more than a
    pace late (the schedule then starts again from it), and the key after a pause for the list
    is due at the pause's end at the earliest. The main thread meanwhile lets the bus's events
    in, looks at the list for the pause, and sets halt once the program has ended or the walk
    has failed: the keys stop then."""

    def __init__(self, steps, pace):
        super().__init__(daemon=True)
        self.steps, self.pace = steps, pace
        self.until = None
        # (time, key, landing, how late against the schedule) of each key, and (began, ended,
        # what, whether it came, how long it held the next key past its time) of each pause.
        self.presses, self.waits = [], []
        self.failure = None
        self.halt = threading.Event()

    def run(self):
        keyboard = None
        try:
            keyboard = Keyboard()
            due = time.time()
            for key, landing in self.steps:
                if isinstance(key, Until):
                    began = time.time()
                    self.until = key
                    key.came.wait(WAIT_AT_MOST)
                    self.until = None
                    if self.halt.is_set():
                        return
                    self.waits.append((began, time.time(), key.what, key.came.is_set(),
                                       max(time.time() - due, 0)))
                    due = max(due, time.time())
                    continue
                # Until the key's time at the user's pace, unless the program ends first.
                if self.halt.wait(max(due - time.time(), 0)):
                    return
                late = time.time() - due
                if late > self.pace:
                    due = time.time()
                keyboard.press(key)
                self.presses.append((time.time(), key, landing, max(late, 0)))
                due += self.pace
        except Exception as failure:
            self.failure = failure
        finally:
            if keyboard:
                keyboard.close()


def second_version(session):
    """second_version backs up once more from the Dashboard, a file changed, so that the
    restore list has two versions to pick from."""
    with open(os.path.join(session.home, "f01", "r01-1.txt"), "a") as out:
        out.write("changed\n")
    walk.open_section(session, "Dashboard")
    session.tab_to("push button", "Back up now")
    session.announcements.clear()
    session.press(walk.RETURN)
    session.wait_announcement(lambda s: s == "Backup to “Vault” finished.", within=600)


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


def spoken(log, day):
    """spoken is every utterance in Orca's speech log, with its time; the log's clock times
    are of the day the walk began, or of the next once they pass midnight."""
    lines, before = [], 0.0
    for line in open(log, errors="replace"):
        found = re.match(r"(\d\d:\d\d:\d\d\.\d+) \w+ (.*)$", line.rstrip("\n"))
        if found:
            at = datetime.datetime.combine(day, datetime.time.fromisoformat(found.group(1)))
            while at.timestamp() < before - 12 * 3600:
                at += datetime.timedelta(days=1)
            before = at.timestamp()
            lines.append((before, found.group(2)))
    return lines


def first_naming(said, name, start, end):
    """first_naming is the time of the first of said, (time, text), from start until end that
    names the row, or None."""
    for at, text in said:
        if start <= at < end and names(text, name):
            return at
    return None


def heard(presses, speech, told):
    """heard is, for each row a key landed on, (time of the key, key, row, lag of the program's
    focus told, lag of Orca's speech naming it, what Orca said within SPOKEN_WITHIN): the
    speech or focus naming the row until LAG_WITHIN after its key, or until the next key that
    lands on the same row, whose it is then."""
    rows = [(at, key, landing[1]) for at, key, landing, _ in presses
            if landing and landing[0] == "row"]
    found = []
    for index, (at, key, name) in enumerate(rows):
        end = min([later for later, _, again in rows[index + 1:] if again == name] +
                  [at + LAG_WITHIN])
        spoke, focused = first_naming(speech, name, at, end), first_naming(told, name, at, end)
        instead = [text for said, text in speech if at <= said < at + SPOKEN_WITHIN]
        found.append((at, key, name, None if focused is None else focused - at,
                      None if spoke is None else spoke - at, instead))
    return found


def plain(text):
    """plain is an utterance as the log writes it without Orca's pauses and voice settings,
    and a key's echo said as such."""
    text = re.sub(r"<orca\.speech_generator\.Pause object at 0x[0-9a-f]+>,? ?", "", text)
    text = re.sub(r"\{'established': False\},? ?", "", text)
    return re.sub(r"<orca\.input_event\.KeyboardEvent object at 0x[0-9a-f]+>", "(a key echoed)",
                  text)


def shape(text):
    """shape is an utterance with its digits made alike, to count its kinds."""
    return re.sub(r"\d+", "#", plain(text))[:70]


def strays(speech, presses, known):
    """strays is each utterance, (time, text), that names a row of the tree that no key landed
    on in the STRAY_WITHIN before it: a row the user never went to."""
    landed = [(at, landing[1]) for at, _, landing, _ in presses
              if landing and landing[0] == "row"]
    found = []
    for at, text in speech:
        said = known.intersection(re.findall(r"[\w.-]+", text))
        if said and not any(at - STRAY_WITHIN <= when <= at and name in said
                            for when, name in landed):
            found.append((at, text))
    return found


def report(rows, speech, walked, waits, changes, stray):
    """report tells of the rows the keys landed on how many Orca named within SPOKEN_WITHIN of
    the key, the lags, what it said instead, how many the program told, and the rows it named
    that no key landed on; and the silences over SILENCE of the whole walk, the pauses for the
    list included."""
    count = len(rows)
    in_time = [row[4] is not None and row[4] <= SPOKEN_WITHIN for row in rows]
    within = sum(in_time)
    lags = sorted(row[4] for row in rows if row[4] is not None)
    told = [row[3] is not None and row[3] <= SPOKEN_WITHIN for row in rows]
    told_unspoken = sum(1 for was_told, spoke in zip(told, in_time) if was_told and not spoke)
    print(f"{count} rows landed on; Orca named {within} within {SPOKEN_WITHIN:.0f} s of "
          f"the key ({100 * within / max(count, 1):.0f} %), {len(lags) - within} "
          f"later, {count - len(lags)} never within {LAG_WITHIN:.0f} s; lag of those named: "
          f"median {quantile(lags, 0.5):.2f} s, 90th percentile {quantile(lags, 0.9):.2f} s",
          flush=True)
    print(f"  the program told {sum(told)} of them focused within {SPOKEN_WITHIN:.0f} s "
          f"({100 * sum(told) / max(count, 1):.0f} %); Orca left {told_unspoken} of those "
          f"unnamed within {SPOKEN_WITHIN:.0f} s", flush=True)
    by_key = collections.defaultdict(lambda: [0, 0])
    for row, spoke in zip(rows, in_time):
        by_key[row[1]][0] += 1
        by_key[row[1]][1] += spoke
    print("  named within the time, by key: " + ", ".join(
        f"{key} {spoke}/{landed}" for key, (landed, spoke) in
        sorted(by_key.items(), key=lambda item: -item[1][0])), flush=True)
    missed = [row for row, spoke in zip(rows, in_time) if not spoke]
    silent = sum(1 for row in missed if not row[5])
    instead = collections.Counter(shape(text) for row in missed for text in row[5])
    print(f"  of the {len(missed)} rows not named in time, Orca said nothing within "
          f"{SPOKEN_WITHIN:.0f} s of the key for {silent}; what it said for the others, most "
          f"often:", flush=True)
    for text, times in instead.most_common(10):
        print(f"    {times:5} {text}", flush=True)
    print(f"  Orca named {len(stray)} rows that no key had landed on in the {STRAY_WITHIN:.0f} s "
          f"before, such as:", flush=True)
    for at, text in stray[:5]:
        print(f"    {datetime.datetime.fromtimestamp(at).time()} {plain(text)[:70]}",
              flush=True)
    times = [walked[0]] + [at for at, _ in speech if walked[0] <= at <= walked[1]] + [walked[1]]
    gaps = [(earlier, later) for earlier, later in zip(times, times[1:])
            if later - earlier > SILENCE]

    def in_pause(gap, kinds):
        return any(gap[0] < ended and began < gap[1] and what in kinds
                   for began, ended, what, *_ in waits)

    waited = [gap for gap in gaps if in_pause(gap, ("hits", "version"))]
    opening = [gap for gap in gaps if gap not in waited and in_pause(gap, ("folder",))]
    longest = max(later - earlier for earlier, later in zip(times, times[1:]))
    apart = max((later - earlier for earlier, later in gaps if (earlier, later) not in waited),
                default=0.0)
    print(f"{len(gaps)} silences over {SILENCE:.0f} s from the first key to the last (longest "
          f"{longest:.1f} s); {len(waited)} of them fell in a pause for hits or a version and "
          f"{len(opening)} more in a pause for a folder's rows"
          + (f"; the longest of them outside the pauses for hits or a version {apart:.1f} s"
             if len(waited) < len(gaps) else ""), flush=True)
    named = sum(1 for at, text in speech if walked[0] <= at <= walked[1] + LAG_WITHIN
                and "Files in this backup" in text)
    print(f"the list's name spoken {named} times at {changes} changes of folder", flush=True)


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
    pace = 1 / float(sys.argv[5] if len(sys.argv) > 5 else KEYS_A_SECOND)
    home = os.environ["HOME"]
    for folder in range(1, FOLDERS + 1):
        os.makedirs(os.path.join(home, f"f{folder:02}"))
        for row in range(1, FILES + 1):
            with open(os.path.join(home, f"f{folder:02}", f"r{folder:02}-{row}.txt"), "w") as out:
                out.write("a row\n")
    os.makedirs(os.path.join(home, MANY))
    for row in range(1, MANY_FILES + 1):
        with open(os.path.join(home, MANY, f"m{row:04}.txt"), "w") as out:
            out.write("a row\n")
    session = walk.Session(program, "/usr/bin/restic")
    out = session.root
    orca, loops, walker = None, [], None
    try:
        quick_setup(session)
        second_version(session)
        walk.open_section(session, "Restore")
        picker = session.tab_to("combo box", "Version to restore from")
        session.wait_until(lambda: walk.current_row(picker) != "", 300, lambda: "no version")
        session.tab_to("text", "Search this backup")
        session.tab_to("table cell", f"Folder {os.path.basename(home)}")
        walk.open_folder(session)
        # Worked out before Orca starts: the plan reads the tree, not the program.
        steps = planned(home, int(seconds / pace) if seconds else None)
        address = accessibility_bus()
        preferences = os.path.join(out, "orca")
        orca = int(subprocess.run([start_orca, preferences], capture_output=True, text=True,
                                  check=True).stdout.strip())
        log = os.path.join(preferences, "speech.log")
        session.pump(25)  # Orca starts and finds the focus
        # The list's first row, where the plan begins.
        session.press("Down")
        session.press("Up")
        session.pump(10)
        # Orca starts no second time for the same user (another walk's Orca, say).
        if not os.path.exists(f"/proc/{orca}") or not spoken(log, datetime.date.today()):
            raise WalkFault("Orca is not speaking: " +
                            open(os.path.join(preferences, "orca.stdout"), errors="replace")
                            .read().strip()[-500:])
        watch = Watch(address, out, "at rest before the walk", session.process.pid, orca)
        session.pump(10)
        watch.end(session.process.pid, orca)
        loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(busy)]
        session.pump(5)
        print(f"load before the walk: {open('/proc/loadavg').read().strip()}", flush=True)
        rows = session.focused.parent
        watch = Watch(address, out, "the walk", session.process.pid, orca)
        focus_from = len(session.focus_log)
        walker = Walker(steps, pace)
        began = time.time()
        walker.start()
        context, loads, sampled, looked = GLib.MainContext.default(), [], 0.0, 0.0
        while walker.is_alive():
            for _ in range(100):
                if not context.iteration(False):
                    break
            if session.process.poll() is not None:
                walker.halt.set()
                raise WalkFault(
                    f"the program ended during the walk ({session.process.returncode})")
            until = walker.until
            if (until is not None and not until.came.is_set() and time.time() - looked > 0.05):
                looked = time.time()
                if until.shows(rows):
                    until.came.set()
            if time.time() - sampled >= 15:
                sampled = time.time()
                loads.append(float(open("/proc/loadavg").read().split()[0]))
            walker.join(0.01)
        if walker.failure:
            raise walker.failure
        presses, waits = walker.presses, walker.waits
        walked = (presses[0][0], presses[-1][0])
        landed = sum(1 for _, _, landing, _ in presses if landing and landing[0] == "row")
        watch.end(session.process.pid, orca, len(presses), landed)
        held = sum(behind for *_, behind in waits)
        late = sum(1 for *_, behind in presses if behind > 0.1)
        pauses = "; ".join(
            f"{len(kind)} for {what} ({sum(kind):.1f} s in all, {sum(1 for s in kind if s > pace)}"
            f" longer than a key's interval, longest {max(kind):.1f} s)"
            for what in ("hits", "version", "folder")
            for kind in [[ended - started for started, ended, of, *_ in waits if of == what]]
            if kind)
        print(f"{len(presses)} keys at {len(presses) / (walked[1] - walked[0] - held):.2f} a "
              f"second outside the pauses ({late} more than 0.1 s behind the schedule); pauses "
              f"for the list: {pauses}, {held:.1f} s past the next key's time in all; "
              f"{sum(1 for *_, came, _ in waits if not came)} of them "
              f"never ended by what they waited for; 1-minute load during the walk: median "
              f"{quantile(loads, 0.5):.1f}, "
              f"highest {max(loads, default=float('nan')):.1f} on {os.cpu_count()} processors; "
              f"load after: {open('/proc/loadavg').read().strip()}", flush=True)
        watch = Watch(address, out, "at rest right after the last key")
        session.pump(5)
        watch.end(session.process.pid, orca)
        for loop in loops:
            loop.kill()
            loop.wait()
        loops = []
        day = datetime.date.fromtimestamp(began)
        # Orca has said what it will say once its log stops growing.
        said = None
        while said != len(spoken(log, day)):
            said = len(spoken(log, day))
            session.pump(3)
        watch = Watch(address, out, "at rest once Orca is quiet")
        session.pump(10)
        watch.end(session.process.pid, orca)
        offset = time.time() - time.monotonic()
        told = [(at + offset, name) for at, role, name in session.focus_log[focus_from:]
                if role == "table cell"]
        speech = [(at, text) for at, text in spoken(log, day) if at >= walked[0]]
        found = heard(presses, speech, told)
        changes = sum(1 for _, key, _, _ in presses if key in ("Return", "ctrl+bracketleft"))
        known = {os.path.basename(home)}.union(
            name for _, folders, files in os.walk(home) for name in folders + files)
        report(found, speech, walked, waits, changes, strays(speech, presses, known))
        keep = os.environ.get("STOWLARK_ORCA_WALK_KEEP")
        if keep:
            os.makedirs(keep, exist_ok=True)
            with open(os.path.join(keep, "landed.txt"), "w") as kept:
                kept.write("key time, key, row landed on, the program's focus told and Orca's "
                           "speech naming it, in seconds after the key (- none)\n")
                for at, key, name, focused, spoke, _ in found:
                    kept.write(f"{datetime.datetime.fromtimestamp(at).time()} {key} {name} "
                               + " ".join("-" if lag is None else f"{lag:.2f}"
                                          for lag in (focused, spoke)) + "\n")
    finally:
        if walker is not None:
            walker.halt.set()
            for step, _ in walker.steps:
                if isinstance(step, Until):
                    step.came.set()
            walker.join()
        for loop in loops:
            loop.kill()
        if orca:
            end_orca(orca)
        session.close()
        # The speech log, the rows told and the bus's record, for a closer look.
        keep = os.environ.get("STOWLARK_ORCA_WALK_KEEP")
        if keep and orca:
            os.makedirs(keep, exist_ok=True)
            for name in ("speech.log", "orca.stdout"):
                shutil.copy(os.path.join(out, "orca", name), keep)
            for name in os.listdir(out):
                if name.startswith("bus-the walk"):
                    shutil.copy(os.path.join(out, name), keep)
            with open(os.path.join(keep, "told.txt"), "w") as told:
                offset = time.time() - time.monotonic()
                for at, role, name in session.focus_log:
                    told.write(f"{datetime.datetime.fromtimestamp(at + offset).time()} "
                               f"{role} {name}\n")


if __name__ == "__main__":
    main()
