#!/usr/bin/python3
"""keyring-prompts.py PROGRAM ROOT SECONDS MODE runs inside keyring-prompts.sh's session: it
makes two local destinations with real restic, stores their passwords in a new login keyring,
restarts the keyring locked, starts the program with one hourly source set backing up to both,
and for SECONDS counts the Secret Service's Unlock calls and the prompts shown, dismissing
each prompt with Escape. MODE "press" also presses Back up now, Check the backup and Test a
restore once each, one after the other, through the accessibility bus; MODE "unanswered"
leaves every prompt on the screen, as a user away from the computer does; MODE "late" answers
the first with the keyring's password after the program has given up on it."""

import json
import os
import subprocess
import sys
import time
import uuid

import pyatspi
from gi.repository import GLib

PROGRAM, ROOT, SECONDS, MODE = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
RESTIC = os.environ.get("STOWLARK_ENGINE", "/opt/stowlark/restic")
KEYRING_PASSWORD = "stowlark-prompts"
SERVICE = "com.vantorel.v1.repo-password"
started = time.monotonic()


def say(text):
    print(f"[{time.monotonic() - started:7.1f} s] {text}", flush=True)


def has_owner(name):
    answer = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
        capture_output=True, text=True)
    return "boolean true" in answer.stdout


def wait_for(what, condition, within=120):
    end = time.monotonic() + within
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        found = condition()
        if found:
            return found
        while context.iteration(False):
            pass
        time.sleep(0.1)
    raise SystemExit(f"{what} did not happen within {within} s")


def start_keyring(unlock):
    arguments = ["gnome-keyring-daemon", "--foreground", "--components=secrets"]
    if unlock:
        arguments.insert(2, "--unlock")
    daemon = subprocess.Popen(arguments, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              stderr=open(os.path.join(ROOT, "keyring.log"), "a"))
    if unlock:
        daemon.stdin.write(KEYRING_PASSWORD.encode())
    daemon.stdin.close()
    wait_for("the keyring's name on the bus", lambda: has_owner("org.freedesktop.secrets"))
    return daemon


def login_locked():
    answer = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
         "/org/freedesktop/secrets/collection/login", "org.freedesktop.DBus.Properties.Get",
         "string:org.freedesktop.Secret.Collection", "string:Locked"],
        capture_output=True, text=True)
    return answer.stdout.strip().split()[-1] if answer.returncode == 0 else answer.stderr.strip()


STORE = """
import sys
import gi
gi.require_version("Secret", "1")
from gi.repository import Secret
schema = Secret.Schema.new("org.stowlark.Secret", Secret.SchemaFlags.DONT_MATCH_NAME,
    {"service": Secret.SchemaAttributeType.STRING, "account": Secret.SchemaAttributeType.STRING})
for account, password in zip(sys.argv[2::2], sys.argv[3::2]):
    assert Secret.password_store_sync(schema, {"service": sys.argv[1], "account": account},
                                      Secret.COLLECTION_DEFAULT, "Stowlark " + account,
                                      password, None)
"""


def make_destinations():
    home = os.environ["HOME"]
    documents = os.path.join(home, "Documents")
    os.makedirs(documents, exist_ok=True)
    for index in range(20):
        with open(os.path.join(documents, f"letter-{index}.txt"), "w") as letter:
            letter.write(f"Letter {index}\n" * 200)
    destinations = []
    for name in ("Vault A", "Vault B"):
        path = os.path.join(ROOT, name.replace(" ", "-"))
        password = str(uuid.uuid4())
        subprocess.run([RESTIC, "init", "--repo", path], check=True, capture_output=True,
                       env=dict(os.environ, RESTIC_PASSWORD=password))
        destinations.append((str(uuid.uuid4()).upper(), name, path, password))
    configuration = {
        "repositories": [{
            "id": {"rawValue": identifier},
            "name": name,
            "backend": {"localFolder": {"path": path}},
            "createdAt": "2026-01-01T00:00:00Z",
            "isPaused": False,
            "structureCheckIntervalDays": 7,
            "readDataCheckIntervalDays": 30,
            "readDataPercentage": 5,
            "restoreDrillIntervalDays": 30,
            "drillFileCount": 5,
        } for identifier, name, path, _ in destinations],
        "schemaVersion": 1,
        "sourceSets": [{
            "id": {"rawValue": str(uuid.uuid4()).upper()},
            "name": "Documents",
            "paths": [documents],
            "excludes": {"patterns": [], "caseInsensitivePatterns": [],
                         "excludeTaggedCaches": False, "excludeCloudPlaceholders": False,
                         "excludeIfPresent": []},
            # Only the second destination at first: it is backed up before the keyring is locked,
            # so that only the first is due when the count begins.
            "destinationIDs": [{"rawValue": destinations[1][0]}],
            "schedule": {"hourly": {}},
            "isEnabled": True,
            "stayOnOneFileSystem": False,
        }],
    }
    support = os.path.join(ROOT, "support")
    os.makedirs(support, mode=0o700, exist_ok=True)
    with open(os.path.join(support, "repositories.json"), "w") as file:
        json.dump(configuration, file, indent=2)
    pairs = [value for identifier, _, _, password in destinations
             for value in (identifier, password)]
    subprocess.run(["/usr/bin/python3", "-c", STORE, SERVICE, *pairs], check=True)
    return support, [identifier for identifier, *_ in destinations]


def prompt_windows():
    """prompt_windows: the prompter's windows on the display, by their X class."""
    answer = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "gcr-prompter"],
                            capture_output=True, text=True)
    return answer.stdout.split()


def window_name(window):
    answer = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True)
    return answer.stdout.strip()


class Session:
    def __init__(self, program):
        self.program = program
        self.prompts = []
        self.shown_before = set()

    def application(self):
        for application in pyatspi.Registry.getDesktop(0):
            try:
                if application is not None and application.get_process_id() == self.program.pid:
                    return application
            except Exception:
                continue
        return None

    def window(self):
        application = self.application()
        if application is None:
            return None
        for window in application:
            try:
                if window is not None and window.getRoleName() == "frame" and \
                        window.name == "Stowlark":
                    return window
            except Exception:
                continue
        return None

    def find(self, root, role, name):
        for child in root:
            if child is None:
                continue
            try:
                if child.getRoleName() == role and child.name == name and \
                        child.getState().contains(pyatspi.STATE_SHOWING):
                    return child
            except Exception:
                continue
            found = self.find(child, role, name)
            if found is not None:
                return found
        return None

    def watch(self):
        """watch dismisses a prompt shown, noting it once."""
        # A prompter started again gets the window identifiers of the one before: a prompt is
        # new when its window was not shown at the last look.
        shown = set(prompt_windows())
        new = shown - self.shown_before
        self.shown_before = shown
        for window in sorted(new):
            name = window_name(window)
            self.prompts.append((time.monotonic() - started, name))
            subprocess.run(["import", "-window", "root",
                            os.path.join(ROOT, f"prompt-{len(self.prompts)}.png")])
            if MODE in ("unanswered", "late"):
                say(f"prompt shown: window {window} “{name}”; left unanswered")
                continue
            say(f"prompt shown: window {window} “{name}”; pressing Escape")
            subprocess.run(["xdotool", "key", "Escape"])

    def sentences(self):
        """sentences: the texts the main window shows that speak of the keyring."""
        found = []

        def walk(node, depth=0):
            for child in node:
                if child is None or depth > 40:
                    continue
                try:
                    if "keyring" in child.name and child.getState().contains(
                            pyatspi.STATE_SHOWING) and child.name not in found:
                        found.append(child.name)
                except Exception:
                    continue
                walk(child, depth + 1)

        window = self.window()
        if window is not None:
            walk(window)
        return found

    def pump(self, seconds):
        end = time.monotonic() + seconds
        context = GLib.MainContext.default()
        while time.monotonic() < end:
            while context.iteration(False):
                pass
            self.watch()
            time.sleep(0.2)

    def open_section(self, title):
        window = wait_for("the main window", self.window)
        sections = wait_for("the sections", lambda: self.find(window, "list", "Sections"))
        for index in range(sections.childCount):
            child = sections.getChildAtIndex(index)
            if child is not None and child.name.startswith(title):
                # The sidebar offers no selection to the accessibility bus: a click selects.
                box = child.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                                str(box.y + box.height // 2), "click", "1"])
                return
        raise SystemExit(f"no section {title}")

    def press(self, section, name):
        self.open_section(section)
        found = []

        def button():
            self.watch()
            window = self.window()
            found[:] = [window and self.find(window, "push button", name)]
            return found[0] if found[0] and found[0].getState().contains(
                pyatspi.STATE_ENABLED) else None

        target = wait_for(f"an enabled “{name}”", button, within=300)
        say(f"pressing “{name}” in {section}")
        target.queryAction().doAction(0)


def main():
    say(f"restic {RESTIC}, mode {MODE}, {SECONDS:.0f} s")
    daemon = start_keyring(unlock=True)
    support, identifiers = make_destinations()
    say(f"passwords stored; login keyring Locked={login_locked()}")
    environment = dict(os.environ, STOWLARK_SUPPORT_DIR=support, STOWLARK_UI_TESTING="1",
                       STOWLARK_ENGINE=RESTIC)
    history = os.path.join(support, "history.sqlite")

    def rows(query):
        if not os.path.exists(history):
            return []
        answer = subprocess.run(["sqlite3", history, query], capture_output=True, text=True)
        return answer.stdout.split()

    # The second destination is backed up by its schedule, with the keyring unlocked. The
    # program keeps its history to itself while it runs: a new snapshot tells the backup, and
    # a start stopped before it recorded the backup is made again (it is still due).
    snapshots = os.path.join(ROOT, "Vault-B", "snapshots")
    for attempt in range(5):
        before = len(os.listdir(snapshots))
        first = subprocess.Popen([PROGRAM], env=environment,
                                 stdout=open(os.path.join(ROOT, "program-first.log"), "a"),
                                 stderr=subprocess.STDOUT)
        wait_for("the second destination's backup",
                 lambda: len(os.listdir(snapshots)) > before, within=300)
        first.terminate()
        first.wait(120)
        outcomes = rows("SELECT kind || ':' || outcome FROM run")
        say(f"start {attempt + 1} with the keyring unlocked recorded {outcomes}")
        if "backup:succeeded" in outcomes:
            break
    else:
        raise SystemExit("the second destination's first backup was not recorded")
    path = os.path.join(support, "repositories.json")
    with open(path) as file:
        configuration = json.load(file)
    configuration["sourceSets"][0]["destinationIDs"] = [
        {"rawValue": identifier} for identifier in identifiers]
    with open(path, "w") as file:
        json.dump(configuration, file, indent=2)
    say("first destination added to the hourly source set")
    daemon.terminate()
    daemon.wait()
    wait_for("the keyring's name to go", lambda: not has_owner("org.freedesktop.secrets"))
    daemon = start_keyring(unlock=False)
    say(f"keyring restarted without unlocking; login keyring Locked={login_locked()}")

    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("the accessibility bus", lambda: has_owner("org.a11y.Bus"))
    monitor_log = open(os.path.join(ROOT, "monitor.log"), "w")
    monitor = subprocess.Popen(
        ["dbus-monitor", "--session",
         "type='method_call',interface='org.freedesktop.Secret.Service',member='Unlock'",
         "type='method_call',interface='org.freedesktop.Secret.Prompt',member='Prompt'",
         "type='method_call',interface='org.freedesktop.Secret.Prompt',member='Dismiss'",
         "type='signal',interface='org.freedesktop.Secret.Prompt',member='Completed'"],
        stdout=monitor_log, stderr=subprocess.STDOUT)
    # Everything the keyring and its prompter say, to tell afterwards what became of a prompt.
    everything = subprocess.Popen(["dbus-monitor", "--session"],
                                  stdout=open(os.path.join(ROOT, "bus.log"), "w"),
                                  stderr=subprocess.STDOUT)

    def monitoring():
        with open(os.path.join(ROOT, "monitor.log")) as log:
            return "member=NameLost" in log.read()

    # The bus tells the monitor that it lost its own name as it becomes a monitor.
    wait_for("the monitor", monitoring)
    program = subprocess.Popen([PROGRAM], env=environment,
                               stdout=open(os.path.join(ROOT, "program.log"), "w"),
                               stderr=subprocess.STDOUT)
    session = Session(program)
    counting = time.monotonic()
    say(f"program started as {program.pid}")
    wait_for("the main window", session.window)
    say("main window shown")
    if MODE == "late":
        # The user comes back after the program has given up on the prompt, and answers it.
        session.pump(150)
        say(f"prompts on the screen: {len(prompt_windows())}; typing the keyring's password")
        subprocess.run(["xdotool", "type", "--delay", "50", KEYRING_PASSWORD])
        subprocess.run(["xdotool", "key", "Return"])
        wait_for("the keyring to unlock", lambda: login_locked() == "false")
        say(f"login keyring Locked={login_locked()}")
    if MODE == "press":
        # The scheduled backup's prompt comes first; each press follows once its button is
        # enabled again (nothing runs on that destination).
        session.pump(30)
        say(f"shown: {session.sentences()}")
        for section, name in [("Dashboard", "Back up now"), ("Proof", "Check the backup"),
                              ("Proof", "Test a restore")]:
            session.press(section, name)
            session.pump(30)
            say(f"shown: {session.sentences()}")
    session.pump(max(0.0, SECONDS - (time.monotonic() - counting)))
    say(f"prompts on the screen now: {len(prompt_windows())}")
    if MODE in ("unanswered", "late"):
        return report(program, monitor, everything, launcher, daemon, session, history)
    session.open_section("Dashboard")
    wait_for("the Dashboard's sentences", session.sentences)
    say(f"shown on the Dashboard: {session.sentences()}")
    report(program, monitor, everything, launcher, daemon, session, history)


def report(program, monitor, everything, launcher, daemon, session, history):
    say(f"program alive: {program.poll() is None}; keyring alive: {daemon.poll() is None}; "
        f"login keyring Locked={login_locked()}")
    program.terminate()
    try:
        program.wait(60)
    except subprocess.TimeoutExpired:
        program.kill()
    monitor.terminate()
    monitor.wait()
    everything.terminate()
    launcher.terminate()
    daemon.terminate()
    with open(os.path.join(ROOT, "monitor.log")) as log:
        text = log.read()
    unlocks = text.count("member=Unlock")
    prompt_calls = text.count("interface=org.freedesktop.Secret.Prompt; member=Prompt")
    dismisses = text.count("interface=org.freedesktop.Secret.Prompt; member=Dismiss")
    say(f"Unlock calls: {unlocks}; Prompt calls: {prompt_calls}; Dismiss calls: {dismisses}; "
        f"prompt windows: {len(session.prompts)}")
    for at, name in session.prompts:
        print(f"  prompt at {at:.1f} s: “{name}”")
    for line in text.splitlines():
        if line.startswith("method call") or line.startswith("signal"):
            print("  bus:", line)
    for database in [history]:
        answer = subprocess.run(
            ["sqlite3", database,
             "SELECT at, level, category, message FROM logEntry ORDER BY at"],
            capture_output=True, text=True)
        print(f"  Log ({os.path.basename(database)}):")
        for line in answer.stdout.splitlines():
            print("   ", line)
        answer = subprocess.run(
            ["sqlite3", database,
             "SELECT kind, outcome, startedAt, finishedAt FROM run ORDER BY startedAt"],
            capture_output=True, text=True)
        for line in answer.stdout.splitlines():
            print("    run:", line)


main()
