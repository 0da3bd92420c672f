#!/usr/bin/python3
"""OrcaRestoreWalk PROGRAM START_ORCA [BUSY_LOOPS [SECONDS [KEYS_A_SECOND]]]: measures what Orca
makes of the restore list at a quick user's pace. Run under tests/tiers/atspi.sh, with Orca
installed (START_ORCA is a script that starts Orca in the session with its speech written to
PREFS/speech.log and prints its process id), for example beside as many busy loops as the
machine has processors, for ten minutes at 3.5 keys a second:

    tests/tiers/atspi.sh /usr/bin/python3 tests/app/bench/OrcaRestoreWalk.py build/app/stowlark \
        ../shared/screen-reader/start-orca.sh $(nproc) 600 3.5

It sets the program up with twelve folders of eight files backed up twice (two versions),
opens the restore list, starts Orca, and walks in and out of every folder (Return, Down, Up,
End, Home, Control-[), 3.6 keys a second and three rounds unless told otherwise, with
BUSY_LOOPS busy loops beside (none unless given); a timed walk also searches and changes
versions from the list every fourth folder, as a user does. It prints the calls Orca makes of
the program with no key pressed (before the walk, right after its last key, and once Orca is
quiet), the calls during the walk (by member and by object, with the program's answer times
and the processor time Orca and the program used), and of the rows the keys landed on how
many Orca spoke within 10 s, the lag from key to speech (median, 90th percentile), the
silences over 3 s and how often it spoke the list's own name. STOWLARK_ORCA_WALK_KEEP names a
folder to keep the speech log, the rows told and the bus's record of the walk in.
Not a test: the tests never need Orca."""

import collections
import datetime
import importlib.util
import os
import re
import shutil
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
              + (f", {total / rows:.1f} a row told" if rows else "")
              + f"); the program sent {sum(events.values())} events: {events.most_common(8)}",
              flush=True)
        if not total:
            return
        print(f"  the program's answer from call to reply: median {quantile(waits, 0.5) * 1000:.1f}"
              f" ms, 90th percentile {quantile(waits, 0.9) * 1000:.1f} ms, longest "
              f"{max(waits) * 1000:.0f} ms; Orca waited {sum(waits):.1f} s in all"
              + (f", {sum(waits) / rows:.2f} s a row told" if rows else ""), flush=True)
        print(f"  processor time meanwhile: Orca {used[orca]:.1f} s, the program "
              f"{used[program]:.1f} s" + (f"; Orca {used[orca] / rows * 1000:.0f} ms a row told"
                                           if rows else ""), flush=True)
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


class Typed:
    """Typed is text typed into the focused field as one step of the walk."""

    def __init__(self, text):
        self.text = text


class Until:
    """Until is a pause of the walk until the list shows what a user waits for before the next
    key: the hits of a search, or the top of a version (after a change of version, or after
    Back from the hits). The user hears the search's progress meanwhile; the walk's pace
    counts only the keys."""

    def __init__(self, what, text=""):
        self.what, self.text = what, text

    def shows(self, rows):
        try:
            if not rows.getState().contains(pyatspi.STATE_SHOWING):
                return False
            first = rows.queryTable().getAccessibleAt(0, 0)
            name = first.name if first else ""
        except Exception:
            return False
        if self.what == "hits":
            return self.text in name
        return name == f"Folder {os.path.basename(os.environ['HOME'])}"

    def wait(self, session, rows):
        try:
            session.wait_until(lambda: self.shows(rows), 120,
                               lambda: f"the list never showed {self.what}")
        except walk.WalkFailed as failure:
            print(f"  {failure}", flush=True)


def search_keys(query):
    """search_keys searches the version from the list and walks the hits, then steps back to
    the version's top and into the home folder."""
    return ["shift+Tab", "ctrl+a", Typed(query), "Return", Until("hits", query), "Tab", "Down",
            "Down", "Up", "End", "ctrl+bracketleft", Until("top"), "Return"]


def version_keys(key):
    """version_keys picks the other version from the list (the picker opens it at once) and
    comes back to its top and into the home folder."""
    return ["shift+Tab", "shift+Tab", key, Until("top"), "Tab", "Tab", "Return"]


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


def report(presses, told, speech, walked, changes, waits):
    """report matches each row told to the first utterance after its key that names it. A
    silence while the walk waited for the program's search or version is not Orca's."""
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
    gaps = [later - earlier for earlier, later in zip(times, times[1:])
            if not any(earlier < end and began < later for began, end in waits)]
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
        second_version(session)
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
        watch = Watch(address, out, "at rest before the walk", session.process.pid, orca)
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
            # the walk steps back out to the next folder; after every fourth folder a search or
            # a change of version, taken from the list with Shift-Tab as a user does.
            searches = versions = 0
            while len(keys) < seconds / pace:
                keys.append("Home")
                for folder in range(1, FOLDERS + 1):
                    keys += ["Return", "Down", "Down", "Up", "End", "Home", "Down", "Down",
                             "ctrl+bracketleft", "Down"]
                    if folder % 8 == 4:
                        searches += 1
                        keys += search_keys(f"r{(searches * 5) % FOLDERS + 1:02}-")
                    elif folder % 8 == 0:
                        versions += 1
                        keys += version_keys("Down" if versions % 2 else "Up")
            keys = keys[:int(seconds / pace)]
        rows = session.focused.parent
        watch = Watch(address, out, "the walk", session.process.pid, orca)
        focus_from = len(session.focus_log)
        presses, waits = [], []
        for key in keys:
            if isinstance(key, Until):
                began = time.time()
                key.wait(session, rows)
                waits.append((began, time.time()))
                continue
            presses.append(time.time())
            if isinstance(key, Typed):
                subprocess.run(["xdotool", "type", "--delay", "40", key.text], check=True)
            else:
                subprocess.run(["xdotool", "key", key], check=True)
            session.pump(max(presses[-1] + pace - time.time(), 0))
        walked = (presses[0], time.time())
        told = sum(1 for _, role, _ in session.focus_log[focus_from:] if role == "table cell")
        watch.end(session.process.pid, orca, len(presses), told)
        waited = sum(end - began for began, end in waits)
        print(f"{len(presses)} keys at {len(presses) / (walked[1] - walked[0] - waited):.2f} a "
              f"second ({sum(1 for key in keys if isinstance(key, Typed))} searches and "
              f"{sum(1 for key, after in zip(keys, keys[1:]) if key == after == 'shift+Tab')} "
              f"changes of version among them; {waited:.1f} s waited for the list between keys); "
              f"load after: {open('/proc/loadavg').read().strip()}", flush=True)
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
        # The list taking the focus tells its row again after its own focus (see FileList):
        # one key, one row heard.
        landed = [(press, name) for index, (press, (_, name)) in enumerate(zip(pressed, rows))
                  if index == 0 or (pressed[index - 1], rows[index - 1][1]) != (press, name)]
        print(f"{len(rows)} rows told, {len(rows) - len(landed)} of them a row told again "
              f"for the same key", flush=True)
        changes = sum(1 for key in keys if key in ("Return", "ctrl+bracketleft"))
        report([press for press, _ in landed], [name for _, name in landed],
               [(at, text) for at, text in spoken(log) if at >= walked[0]], walked, changes, waits)
    finally:
        for loop in loops:
            loop.kill()
        if orca:
            end_orca(orca)
        session.close()
        # The speech log, the rows told and the bus's record, for a closer look.
        keep = os.environ.get("STOWLARK_ORCA_WALK_KEEP")
        if keep and orca:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(os.path.join(out, "orca", "speech.log"), keep)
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
