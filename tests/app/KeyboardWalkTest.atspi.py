#!/usr/bin/python3
"""KeyboardWalkTest PROGRAM: walks the built program by keyboard alone, as a screen-reader
user does, over the accessibility bus: the first start to a created destination with Return
pressed from every control of every setup step, a backup long enough to report its progress many times (counting what the bus
carries meanwhile), a check and a restore test (where the focus rests after each), the Log's
levels and entries, the schedule picker and the default exclusions' groups, and a restore of
one file found by opening folders (the file list's arrows walked at speed beside a busy loop
on every processor, and the list then left at rest with a reader standing by that re-reads
whatever the program tells). At each step it asserts the role and name of the focused
object, and for a picker the row told as its value changes; of every text field it reaches,
that its focus is told before its caret and its selection. Run under tests/tiers/atspi.sh,
which gives it a display with a window manager, the accessibility bus and a Secret Service of
its own.

To listen with a real screen reader, set STOWLARK_WALK_ORCA_LOG to a file: Orca then runs
beside the walk with its debug output there, and the walk prints what Orca spoke at each
step, and how long Orca took to speak a Tab pressed during the backup.
STOWLARK_WALK_BULK_MIB sets the size of the backed-up data (384 MiB unless set), and
STOWLARK_WALK_UPLOAD_KIB the engine's writing speed in KiB/s (unlimited unless set: 6500 makes
the backup last about a minute, as a user's does); STOWLARK_WALK_SCREENSHOTS names a folder
for pictures of the screen at some steps."""

import bisect
import collections
import datetime
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib
from gi.repository import Atspi

# On a busy machine the program may take longer than the library's default to answer a call; a
# missing answer would end the walk as if the program had failed. Each wait keeps its own
# deadline, so a program that never answers still fails.
Atspi.set_timeout(30_000, 60_000)

TAB, RETURN, SPACE, DOWN, UP = "Tab", "Return", "space", "Down", "Up"
CONTROL, SHIFT, ESCAPE = "ctrl", "shift", "Escape"
# The roles of the fields a screen reader speaks as text when they take the focus.
TEXT_ROLES = ("text", "password text", "entry")
LETTER = "Dear reader,\nthis letter is restored by keyboard alone.\n"
# The setup's primary buttons, step by step.
PRIMARY_BUTTONS = ("Continue", "Create and start backing up", "Done")
# The password on the recovery sheet of a backup made elsewhere.
EXISTING_PASSWORD = "ACDE-FGHJ-KMNP-QRTU-VWXY-3469"
# Enough data for a backup to report its progress for some seconds with either engine.
BULK_BYTES = int(os.environ.get("STOWLARK_WALK_BULK_MIB", "384")) * 1024 * 1024
# What the bus may carry while a backup runs: the card's one element tells its percentage
# once a second; as the run starts and ends, the parts that change (the card's lower part,
# the recent runs, the proof strip) show anew once.
EVENTS_PER_SECOND_AT_MOST = 5.0
EVENTS_IN_ONE_SECOND_AT_MOST = 60
# The folders of the home folder, in the order restic lists them.
RESTORE_FOLDERS = ["Archive", "Documents", "Music", "Pictures"]
# A quick user's pace through a list: four keys a second.
PACE = 0.25
# How long the program rests with the focus on a row while a reader stands by, and the calls a
# second that reader may make of it meanwhile: a program at rest tells nothing to re-read.
IDLE_SECONDS = 5
IDLE_CALLS_PER_SECOND_AT_MOST = 3.0


class WalkFailed(Exception):
    pass


class Orca:
    """Orca is the screen reader running beside the walk, its speech written to its debug
    file with the time of each line; marks name the steps of the walk as they begin."""

    SPOKEN = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - SPEECH OUTPUT: '(.*?)'(?=\s*\{|\s*$)")
    # A key's own name, echoed as it is typed, ends with a space.
    ECHO = re.compile(r"^\S+ $|^left \S+ $|^right \S+ $")

    def __init__(self, log, root):
        self.log = log
        self.marks = []
        preferences = os.path.join(root, "orca")
        os.makedirs(preferences, exist_ok=True)
        # Orca gives up on itself when its start takes more than 10 s, as it does on a busy
        # machine; without a sound device it speaks into its debug file alone.
        with open(os.path.join(preferences, "orca-customizations.py"), "w") as custom:
            custom.write("import orca.settings\norca.settings.timeoutTime = 0\n")
        self.process = subprocess.Popen(["orca", "--replace", "-u", preferences,
                                         "--debug-file", log],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(30)  # Orca starts and registers its listeners before the walk begins

    def mark(self, step):
        self.marks.append((datetime.datetime.now(), step))

    def close(self):
        time.sleep(20)  # what Orca still has to say about the last steps
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()

    def spoken(self):
        """spoken is every line Orca spoke, with its time."""
        today = datetime.date.today()
        lines = []
        with open(self.log, errors="replace") as debug:
            for line in debug:
                found = self.SPOKEN.match(line)
                if found:
                    at = datetime.datetime.combine(
                        today, datetime.time.fromisoformat(found.group(1)))
                    lines.append((at, found.group(2)))
        return lines

    def report(self):
        spoken = self.spoken()
        ends = [at for at, _ in self.marks[1:]] + [datetime.datetime.max]
        for (start, step), end in zip(self.marks, ends):
            print(f"Orca, {step}:")
            for at, text in spoken:
                if start <= at < end and text.strip():
                    print(f"    {at:%H:%M:%S.%f}"[:-3] + f"  {text}")


class StandInReader:
    """StandInReader stands in for a screen reader's reading while it listens: for every event
    of the program's it reads the object the event names and each of its ancestors up to the
    application (name, role, state, parent), as Orca does before it decides what to say, and
    counts the calls that makes. A notification is left out: a sentence told is meant to be
    read."""

    def __init__(self, session):
        self.session = session
        self.calls = 0
        self.read = collections.Counter()
        self.listening = True
        pyatspi.Registry.registerEventListener(self._reread, "object", "window", "focus")

    def close(self):
        self.listening = False
        # Deregistering asks the accessibility registry, which on a busy machine may not reply
        # in time; the reader has stopped reading either way, so a missing reply is no failure.
        try:
            pyatspi.Registry.deregisterEventListener(self._reread, "object", "window", "focus")
        except GLib.GError as error:
            print(f"  the registry did not confirm the reader's end: {error.message}")

    def _reread(self, event):
        if not self.listening or not self.session._ours(event.source):
            return
        try:
            if event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
                return
            self.read[f"{event.type} of {event.source.getRoleName()}"] += 1
            node = event.source
            while node is not None and node.getRole() != pyatspi.ROLE_APPLICATION:
                _ = (node.name, node.getRole(), node.getState())
                node = node.parent
                self.calls += 4
        except Exception:
            self.read[f"{event.type} of a gone object"] += 1


class BusyLoops:
    """BusyLoops keeps every processor busy beside the program, as other work on a user's
    machine does, for as long as it is entered."""

    def __enter__(self):
        self.loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"])
                      for _ in range(os.cpu_count() or 2)]
        return self

    def __exit__(self, *exception):
        for loop in self.loops:
            loop.kill()
            loop.wait()


def slowed_copy(program, upload_kib, root):
    """slowed_copy is a copy of the program whose own restic writes at most upload_kib KiB/s:
    the program runs the restic of its own tree whenever it has one."""
    tree = os.path.join(root, "slowed")
    copy = os.path.join(tree, "app", os.path.basename(program))
    engine = os.path.join(tree, "libexec", "stowlark", "restic")
    own = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(program))),
                       "libexec", "stowlark", "restic")
    os.makedirs(os.path.dirname(copy))
    os.makedirs(os.path.dirname(engine))
    shutil.copy2(program, copy)
    with open(engine, "w") as script:
        script.write(f'#!/bin/sh\nexec {shlex.quote(own)} --limit-upload {upload_kib} "$@"\n')
    os.chmod(engine, 0o755)
    return copy


class Session:
    """Session is the program under test and what its accessibility bus has told."""

    def __init__(self, program, restic):
        self.home = os.environ["HOME"]
        self.restic = restic
        self.root = os.path.dirname(self.home)
        self.vault = os.path.join(self.root, "vault")
        documents = os.path.join(self.home, "Documents")
        os.makedirs(documents, exist_ok=True)
        os.makedirs(self.vault, exist_ok=True)
        with open(os.path.join(documents, "letter.txt"), "w") as letter:
            letter.write(LETTER)
        # Rows before the ones the restore looks for, so that the arrows have to move to them.
        os.makedirs(os.path.join(self.home, "Archive"), exist_ok=True)
        with open(os.path.join(self.home, "Archive", "old.txt"), "w") as old:
            old.write("kept\n")
        with open(os.path.join(documents, "agenda.txt"), "w") as agenda:
            agenda.write("not restored\n")
        # Rows enough for the arrows to walk at speed, and folders to go in and out of.
        for folder in RESTORE_FOLDERS[2:]:
            os.makedirs(os.path.join(self.home, folder), exist_ok=True)
            with open(os.path.join(self.home, folder, "kept.txt"), "w") as kept:
                kept.write("kept\n")
        for number in range(1, 11):
            with open(os.path.join(self.home, f"note-{number:02}.txt"), "w") as note:
                note.write("a note\n")
        self.focused = None
        self.tab_delay_from = None
        self.tab_idle_from = None
        # Every focus told, in order, as (role, name), and when.
        self.told = []
        self.focus_log = []
        # The Log's entries walked at a quick user's pace, to measure the file list against.
        self.log_pace = None
        # Every focus our program reports, so that a key's effect is waited for, not guessed.
        self.focus_count = 0
        self.announcements = []
        # Where the focus was as each sentence was told, as “role “name””: a sentence told
        # before the focus reached what it speaks of is cut off by that control's own words.
        self.focus_at_announcement = {}
        # When each sentence was last told, by the clock of event_times.
        self.told_at = {}
        self.name_changes = 0
        self.renamed = []
        # Times of every event the bus brought: the bus is this test's own, only the
        # program under test is on it.
        self.event_times = []
        self.event_types = []
        # The role of each event's source, while a key's events are attributed.
        self.recording_roles = False
        self.event_roles = []
        # What showed during a backup, told when there were too many.
        self.recording_shown = False
        self.shown = []
        # The text fields' carets and selections told since the last focus, and the fields
        # told focused after their caret or selection (which a screen reader then does not
        # speak); the number of fields whose order was seen.
        self.text_since_focus = []
        self.text_order_faults = []
        self.text_fields_focused = set()
        pyatspi.Registry.registerEventListener(self._focus, "object:state-changed:focused")
        pyatspi.Registry.registerEventListener(self._text, "object:text-caret-moved",
                                               "object:text-selection-changed")
        pyatspi.Registry.registerEventListener(self._showing, "object:state-changed:showing")
        pyatspi.Registry.registerEventListener(self._renamed, "object:property-change:accessible-name")
        pyatspi.Registry.registerEventListener(self._any, "object", "window", "focus")
        self.orca = Orca(os.environ["STOWLARK_WALK_ORCA_LOG"], self.root) \
            if os.environ.get("STOWLARK_WALK_ORCA_LOG") else None
        upload = os.environ.get("STOWLARK_WALK_UPLOAD_KIB")
        if upload:
            program = slowed_copy(program, int(upload), self.root)
        environment = dict(os.environ, STOWLARK_SUPPORT_DIR=os.path.join(self.root, "support"),
                           STOWLARK_ENGINE=restic, STOWLARK_UI_TESTING="1")
        self.process = subprocess.Popen([program], env=environment)

    def close(self):
        if self.orca:
            self.orca.close()
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()

    # Events
    # Objects of a screen built anew may be gone by the time their event is read.
    def _focus(self, event):
        try:
            if event.detail1 and self._ours(event.source):
                if event.source.getRoleName() in TEXT_ROLES:
                    path = event.source.path
                    self.text_fields_focused.add(event.source.name)
                    early = [kind for kind, source in self.text_since_focus if source == path]
                    if early:
                        self.text_order_faults.append(
                            f"{self.describe(event.source)} told focused after {early}")
                self.text_since_focus = []
                self.focused = event.source
                self.told.append((event.source.getRoleName(), event.source.name))
                self.focus_log.append((time.monotonic(), event.source.getRoleName(),
                                       event.source.name))
                self.focus_count += 1
        except Exception:
            pass

    def _text(self, event):
        try:
            if self._ours(event.source):
                self.text_since_focus.append((event.type, event.source.path))
        except Exception:
            pass

    def check_text_order(self):
        """check_text_order fails the walk once a text field was told focused after its caret
        or its selection: a screen reader then takes the focus as known and says nothing."""
        if self.text_order_faults:
            raise WalkFailed("; ".join(self.text_order_faults))

    def _showing(self, event):
        try:
            source = event.source
            if (event.detail1 and self._ours(source) and
                    source.getRole() == pyatspi.ROLE_NOTIFICATION):
                self.announcements.append(source.name)
                self.told_at[source.name] = time.monotonic()
                self.focus_at_announcement[source.name] = self.describe()
        except Exception:
            pass

    def _renamed(self, event):
        if self._ours(event.source):
            self.name_changes += 1
            self.renamed.append(self.describe(event.source))

    def _any(self, event):
        self.event_times.append(time.monotonic())
        self.event_types.append(event.type)
        if self.recording_roles:
            try:
                self.event_roles.append(event.source.getRoleName())
            except Exception:
                self.event_roles.append("gone")
        else:
            self.event_roles.append(None)
        if event.type.startswith("object:state-changed:showing") and self.recording_shown:
            self.shown.append(self.describe(event.source))

    def _ours(self, accessible):
        try:
            return accessible.getApplication().get_process_id() == self.process.pid
        except Exception:
            return False

    def pump(self, seconds):
        context = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while context.iteration(False):
                pass
            time.sleep(0.02)

    def wait_until(self, condition, within, failure):
        """wait_until lets the bus's events in until the condition holds; the limit is generous
        for a machine busy with other work, and a condition that holds returns at once."""
        end = time.monotonic() + within
        while not condition():
            if time.monotonic() > end:
                raise WalkFailed(failure())
            self.pump(0.05)

    def press_moving_focus(self, key, modifier=None, within=30.0):
        """press_moving_focus presses a key that moves the focus and waits until the program
        tells where it went."""
        before = self.focus_count
        self.press(key, modifier)
        self.wait_until(lambda: self.focus_count > before, within,
                        lambda: f"{key} moved the focus nowhere from {self.describe()}")

    # Keys go to the display through the XTest extension, as a keyboard's would. The
    # registry's own key synthesis waits on the program, which waits on the registry for each
    # key it reports, and a key then takes the bus's whole reply timeout.
    def mark(self, step):
        print(step)
        if self.orca:
            self.orca.mark(step)

    def screenshot(self, name):
        folder = os.environ.get("STOWLARK_WALK_SCREENSHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            subprocess.run(["import", "-window", "root", os.path.join(folder, f"{name}.png")],
                           check=False)

    def press(self, key, modifier=None):
        subprocess.run(["xdotool", "key", f"{modifier}+{key}" if modifier else key], check=True)
        # A listening screen reader is given the time to speak what each key did, as a
        # person would wait for it.
        self.pump(3 if self.orca else 0.25)

    def paced(self, keys, step):
        """paced presses the keys four a second, as a quick user does, and tells for each key
        the events the bus carried until the next key, as (type, role of the source), and the
        objects told focused meanwhile, as (key, events, focuses told). Under load a key's
        events may come after the next key is pressed: only their sums are compared."""
        self.mark(f"{step}, four keys a second")
        self.recording_roles = True
        starts = []
        for key in keys:
            modifier, name = key if isinstance(key, tuple) else (None, key)
            starts.append(time.monotonic())
            subprocess.run(["xdotool", "key", f"{modifier}+{name}" if modifier else name],
                           check=True)
            self.pump(max(starts[-1] + PACE - time.monotonic(), 0))
        self.pump(3)  # what the last keys still have to tell
        self.recording_roles = False
        ends = starts[1:] + [time.monotonic()]
        walked = []
        for key, start, end in zip(keys, starts, ends):
            events = [(kind, role) for at, kind, role in
                      zip(self.event_times, self.event_types, self.event_roles)
                      if start <= at < end]
            told = [(role, name) for at, role, name in self.focus_log if start <= at < end]
            walked.append((key, events, told))
            print(f"  {key}: {len(events)} events "
                  f"{dict(collections.Counter(f'{kind} of {role}' for kind, role in events))}, "
                  f"focus told: {told}")
        return walked

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "15", text], check=True)
        self.pump(0.5)

    # Assertions
    def describe(self, accessible=None):
        accessible = accessible or self.focused
        if accessible is None:
            return "nothing"
        try:
            return f"{accessible.getRoleName()} “{accessible.name}”"
        except Exception:
            return "a gone object"

    def matches(self, role, name):
        try:
            return (self.focused is not None and self.focused.getRoleName() == role and
                    (name(self.focused.name) if callable(name) else self.focused.name == name))
        except Exception:
            return False

    def expect_focus(self, role, name, within=30.0):
        end = time.monotonic() + within
        while time.monotonic() < end:
            if self.matches(role, name):
                print(f"  focus: {self.describe()}")
                self.check_text_order()
                return self.focused
            self.pump(0.1)
        raise WalkFailed(f"expected the focus on {role} “{name}”, found {self.describe()}; "
                         f"the last told: {self.told[-4:]}")

    def expect_told_since(self, since, focuses, within=30.0):
        """expect_told_since waits until the focus was told on each of focuses, (role, name),
        in this order after the first `since` focuses told, others between them allowed: the
        focus may have moved on before the walk comes to read it."""
        def told_in_order():
            told = iter(self.told[since:])
            return all(focus in told for focus in focuses)
        self.wait_until(told_in_order, within,
                        lambda: f"expected the focus told on {focuses} in turn, "
                                f"told: {self.told[since:]}")
        print(f"  focus told: {self.told[since:]}, now on {self.describe()}")
        self.check_text_order()

    def tab_to(self, role, name, within=120.0, backwards=False):
        """tab_to presses Tab until the focus is on the object; every stop on the way must
        have a name, so that a screen reader never lands somewhere it cannot tell."""
        end = time.monotonic() + within
        while not self.matches(role, name):
            if time.monotonic() > end:
                raise WalkFailed(f"Tab never reached {role} “{name}”; last: {self.describe()}")
            self.press_moving_focus(TAB, SHIFT if backwards else None)
            if self.focused is not None and self.unnamed(self.focused):
                raise WalkFailed(f"a Tab stop without a name: {self.describe()}")
        print(f"  focus: {self.describe()}")
        self.check_text_order()
        return self.focused

    @staticmethod
    def unnamed(accessible):
        try:
            return not accessible.name and accessible.getRoleName() != "invalid"
        except Exception:
            return False  # gone with a screen built anew

    def wait_announcement(self, predicate, within):
        end = time.monotonic() + within
        while time.monotonic() < end:
            for sentence in self.announcements:
                if predicate(sentence):
                    print(f"  announced: {sentence}")
                    return sentence
            self.pump(0.2)
        raise WalkFailed(f"no such announcement; heard {self.announcements}")

    def expect_told_on(self, predicate, role, name, within=60.0):
        """expect_told_on waits for a sentence and fails unless the focus was on the object
        as it was told: what is said and where the keyboard is agree."""
        sentence = self.wait_announcement(predicate, within)
        at = self.focus_at_announcement.get(sentence)
        if not at or not at.startswith(f"{role} “") or not (
                name(at[len(role) + 2:-1]) if callable(name) else at == f"{role} “{name}”"):
            raise WalkFailed(f"“{sentence}” was told with the focus on {at}, not on {role} "
                             f"“{name}”")
        print(f"  told on {at}")
        return sentence

    def window(self, role, name, within=60.0):
        end = time.monotonic() + within
        while time.monotonic() < end:
            for application in pyatspi.Registry.getDesktop(0):
                if application is None or not self._ours(application):
                    continue
                for window in application:
                    if window is not None and window.getRoleName() == role and window.name == name:
                        return window
            self.pump(0.2)
        raise WalkFailed(f"no {role} “{name}”")

    def find(self, root, role, predicate=lambda name: True):
        for child in root:
            if child is None:
                continue
            try:
                if child.getRoleName() == role and predicate(child.name):
                    return child
            except Exception:
                continue
            found = self.find(child, role, predicate)
            if found is not None:
                return found
        return None


def starts(prefix):
    return lambda name: name.startswith(prefix)


def first_start(session):
    """first_start sets the destination up with Return pressed from every control of every
    step that leaves Return to the step's primary button (another button takes it for itself),
    each in its turn: a sheet closed and opened again for the first step, and a creation
    that fails (a file named config appears in the folder once it was judged) for the second
    and third, which leads back to the second step with what was typed."""
    session.mark("first start to a created destination")
    sheet = open_setup(session, first=True)
    if session.find(sheet, "heading", starts("Step 1 of 4")) is None:
        raise WalkFailed("the step's title is not a heading")
    # Return presses each step's primary button, wherever in the step the focus is.
    first_step = [stop for stop in tab_cycle(session) if leaves_return(stop)]
    for turn, stop in enumerate(first_step):
        session.mark(f"setup step 1: Return on {stop[0]} “{stop[1]}”")
        session.tab_to(*stop)
        session.press(RETURN)
        session.expect_focus("text", "Destination name")
        if turn < len(first_step) - 1:
            # Closed early, the setup is offered again on the dashboard.
            session.press(ESCAPE)
            sheet = open_setup(session, first=False)

    taken = os.path.join(session.root, "taken")
    os.makedirs(taken, exist_ok=True)
    stray = os.path.join(taken, "config")
    session.mark("setup step 2: the fields")
    session.type("Vault")
    session.tab_to("text", "Destination folder")
    fill(session, taken)
    session.tab_to("text", "Destination name", backwards=True)
    second_step = [stop for stop in tab_cycle(session) if leaves_return(stop)]
    # A turn for every stop of the longer step; the last one's creation goes through.
    third_step, turns, turn = None, None, 0
    while turns is None or turn < turns:
        last = turns is not None and turn == turns - 1
        if last:
            # The folder the destination is made in at last.
            session.tab_to("text", "Destination folder")
            fill(session, session.vault)
        stop = second_step[turn % len(second_step)]
        session.mark(f"setup step 2: Return on {stop[0]} “{stop[1]}”")
        session.tab_to(*stop)
        session.announcements.clear()
        session.press(RETURN)
        # The step starts on the password, which a screen reader spells out as Tab reaches it,
        # and reads as text as the caret moves through it.
        password = session.expect_focus("text", starts("Your recovery password is "), within=60)
        shown = password.queryText().getText(0, -1)
        if "-" not in shown or " " in shown:
            raise WalkFailed(f"the password reads as text “{shown}”")
        if session.find(sheet, "heading", starts("Step 3 of 4")) is None:
            raise WalkFailed("Return did not lead to the third step")
        # The step is told once the focus is on its password, never on the disabled button.
        session.expect_told_on(starts("Step 3 of 4"), "text", starts("Your recovery password is "))
        if third_step is None:
            third_step = [stop for stop in tab_cycle(session) if leaves_return(stop)]
            turns = max(len(second_step), len(third_step))
        session.mark("setup step 3: the box and the field")
        box = session.tab_to("check box", lambda name: bool(name))
        session.press(SPACE)
        session.wait_until(lambda: box.getState().contains(pyatspi.STATE_CHECKED), 30,
                           lambda: "Space did not check the box")
        # The field is known by its label, not by the sentence shown above it.
        field = session.tab_to("text", "Type: I have saved the password")
        labelled = [relation for relation in field.getRelationSet()
                    if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY]
        if labelled:
            raise WalkFailed("the field is labelled by another element, which a screen reader "
                             "speaks before its own label")
        session.type(field.name[len("Type: "):])
        stop = third_step[turn % len(third_step)]
        session.mark(f"setup step 3: Return on {stop[0]} “{stop[1]}”")
        session.tab_to(*stop)
        if not last:
            # The folder step refuses a folder holding a stray config; the creation, which
            # reads the folder again, refuses it too.
            with open(stray, "w") as config:
                config.write("not a repository\n")
        session.press(RETURN)
        if not last:
            # The creation fails and leads back to the folder step with what was typed.
            session.expect_focus("text", "Destination name", within=120)
            if session.find(sheet, "heading", starts("Step 2 of 4")) is None:
                raise WalkFailed("the failed creation did not lead back to the second step")
            # Without the file the folder serves again, once the step judges it anew.
            os.remove(stray)
            session.tab_to("text", "Destination folder")
            fill(session, taken)
        turn += 1
    # The repository is made now; the last step starts at its first control or its button.
    session.wait_until(lambda: session.find(sheet, "heading", starts("Step 4 of 4")) is not None,
                       300, lambda: "the destination was not created")
    # Outside a sandbox the program may read every file: the step confirms it and offers
    # nothing to check again, so its first control is the button that ends the setup.
    session.expect_focus("push button", "Done")
    session.mark("setup step 4: Return on Done, the first backup")
    session.press(RETURN)
    # The first backup started with the destination; it is told once as it starts and ends.
    session.wait_announcement(lambda s: s == "Backing up to “Vault”…", within=60)
    session.wait_announcement(lambda s: s == "Backup to “Vault” finished.", within=300)
    print(f"  text fields whose focus came before their caret: "
          f"{sorted(session.text_fields_focused)}")


def leaves_return(stop):
    """leaves_return tells a stop, as (role, name), on which Return presses the step's primary
    button: any but another button, which Return presses as Space does."""
    role, name = stop
    return role != "push button" or name in PRIMARY_BUTTONS


def open_setup(session, first):
    """open_setup waits for the setup sheet (at the first start, or opened again from the
    dashboard) and presses Return on its welcome page."""
    if not first:
        session.mark("the setup opened again from the dashboard")
        session.tab_to("push button", "Set Up Stowlark…")
        session.press(SPACE)
    session.window("dialog", "Set up Stowlark", within=120)
    # The sheet the focus is in: one closed before may still be listed.
    sheet = session.expect_focus("push button", "Get started")
    while sheet is not None and sheet.getRoleName() != "dialog":
        sheet = sheet.parent
    session.press(RETURN)
    session.expect_focus("push button", "Choose different folders…")
    return sheet


def tab_cycle(session):
    """tab_cycle is every stop Tab reaches in the step, from the focus on, as (role, name),
    in their order; the focus is back where it was."""
    stops = []
    for _ in range(30):
        stop = (session.focused.getRoleName(), session.focused.name)
        if stop in stops:
            print(f"  stops: {stops}")
            return stops
        stops.append(stop)
        session.press_moving_focus(TAB)
    raise WalkFailed(f"Tab went round no cycle: {stops}")


def fill(session, text):
    """fill replaces what the focused field holds with the text."""
    field = session.focused
    session.press("a", CONTROL)
    session.type(text)
    session.wait_until(lambda: field.queryText().getText(0, -1) == text, 30,
                       lambda: f"typed “{text}”, the field holds "
                               f"“{field.queryText().getText(0, -1)}”")


def open_section(session, title):
    """open_section moves to the sidebar and through its rows with the arrow keys."""
    rows = ["Dashboard", "What to back up", "Where it's kept", "Restore", "Proof", "Log"]
    session.tab_to("list", "Sections", backwards=True)
    # A row tells the focus only when it becomes current.
    session.press(DOWN)
    session.press("Home")
    session.expect_focus("list item", starts("Dashboard"))
    for _ in range(rows.index(title)):
        session.press(DOWN)
    session.expect_focus("list item", starts(title))


def backup(session):
    session.mark("a long backup")
    bulk = os.path.join(session.home, "Documents", "bulk.bin")
    with open(bulk, "wb") as out:
        for _ in range(BULK_BYTES // (1 << 20)):
            out.write(os.urandom(1 << 20))
    open_section(session, "Dashboard")
    session.announcements.clear()
    session.pump(1)
    session.name_changes = 0
    if session.orca:
        session.mark("a Tab pressed while nothing runs")
        session.tab_idle_from = datetime.datetime.now()
        session.press(TAB)
        session.pump(5)
    session.mark("Ctrl+B on the dashboard")
    session.press("b", CONTROL)
    session.wait_announcement(lambda s: s == "Backing up to “Vault”…", within=60)
    started = len(session.event_times)
    session.recording_shown = True
    session.pump(3)
    session.screenshot("backup-running")
    ended = "Backup to “Vault” finished."
    if session.orca:
        # How long the screen reader takes to speak a key pressed while the backup runs.
        session.mark("a Tab pressed during the backup")
        if ended in session.announcements:
            print("  the backup ended before the Tab: set STOWLARK_WALK_UPLOAD_KIB")
        else:
            session.tab_delay_from = datetime.datetime.now()
        session.press(TAB)
        session.pump(5)
        session.mark("the rest of the backup")
    session.wait_announcement(lambda s: s == ended, within=900)
    # The end as it was told, not as the walk came to read it: a short backup ends before.
    finished = session.told_at[ended]
    session.mark("after the backup")
    session.pump(2)
    session.screenshot("backup-ended")
    times = session.event_times[started:]
    kinds = collections.Counter(session.event_types[started:]).most_common(6)
    # A check that falls due once the first backup is there may start at any time: only the
    # backup's own sentences count.
    told = [s for s in session.announcements if s.startswith(("Backing up to “Vault”",
                                                                 "Backup to “Vault”"))]
    if len(told) != 2:
        raise WalkFailed(f"a backup is told as it starts and ends, once each: {told}")
    # A progress report changes what it changed in place: the bus carries a few events a
    # second, never a new element for every report.
    seconds = max(times[-1] - times[0], 1.0) if times else 1.0
    busiest = max((bisect.bisect_left(times, start + 1) - index
                   for index, start in enumerate(times)), default=0)
    # Between the first second and the last one before the end is told, only the progress
    # speaks (and the focus of a key pressed meanwhile).
    steady = [t for t in times if times[0] + 1 <= t < finished - 1] if times else []
    steady_rate = len(steady) / max(finished - 2 - times[0], 1.0) if times else 0.0
    print(f"  bus events during the backup: {len(times)} in {seconds:.1f} s, "
          f"{len(times) / seconds:.1f} a second, {busiest} in the busiest second; "
          f"{steady_rate:.1f} a second between its first and last second; "
          f"{session.name_changes} name changes; {kinds}")
    if steady_rate > EVENTS_PER_SECOND_AT_MOST or busiest > EVENTS_IN_ONE_SECOND_AT_MOST:
        raise WalkFailed(f"{len(times)} events on the bus in {seconds:.1f} s of backup, "
                         f"{busiest} in one second; shown: {session.shown}")
    session.recording_shown = False
    os.remove(bulk)


def check(session):
    session.mark("a check and a restore test")
    open_section(session, "Proof")
    expect_page_title(session, "Proof")
    # A check that fell due after the first backup holds the button until it ends.
    if any(s.startswith("Checking the vault “Vault”") for s in session.announcements):
        session.wait_announcement(lambda s: s.startswith("“Vault”: Checked the vault"), within=300)
    for button, running, started, ended in [
            ("Check the backup", "Checking the vault…", "Checking the vault “Vault”",
             "“Vault”: Checked the vault"),
            ("Test a restore", "Testing a restore…", "Testing a restore", "“Vault”: "),
    ]:
        session.announcements.clear()
        session.tab_to("push button", button)
        session.mark(f"Space on “{button}”")
        pressed = len(session.told)
        session.press(SPACE)
        session.wait_announcement(lambda s: s.startswith(started), within=60)
        # The button is disabled while its work runs; the line telling the work holds the
        # focus beside it, and gives it back to the button as the work ends. A short check
        # on a busy machine may end before the walk reads the focus: what the program told,
        # in order, is what a screen reader heard.
        session.expect_told_since(pressed, [("label", running)])
        session.wait_announcement(lambda s: s.startswith(ended), within=300)
        session.expect_focus("push button", button)
    read_what_has_been_checked(session)


def read_what_has_been_checked(session):
    """read_what_has_been_checked reads every entry of what has been checked from the
    keyboard: the list is a Tab stop that tells its first row, and each arrow the next."""
    session.mark("the entries of what has been checked, one arrow each")
    window = session.window("frame", "Stowlark")
    entries = session.find(window, "list", lambda name: name == "What has been checked")
    if entries is None or entries.childCount < 2:
        raise WalkFailed("no entries of what has been checked")
    names = [entry.name for entry in entries]
    session.tab_to("list item", lambda name: name == names[0] and
                   in_list(session.focused, "What has been checked"))
    for name in names[1:]:
        session.press_moving_focus(DOWN)
        session.expect_focus("list item", name)
    print(f"  read {len(names)} entries")


def expect_page_title(session, title):
    window = session.window("frame", "Stowlark")
    if session.find(window, "heading", lambda name: name == title) is None:
        raise WalkFailed(f"the screen has no heading “{title}”")


def expect_spoken_value(session, picker, value):
    """expect_spoken_value: the row the picker shows is told as the focus, as screen readers
    speak a list's current row."""
    session.expect_focus("list item", value)
    if current_row(picker) != value:
        raise WalkFailed(f"the picker shows {current_row(picker)}, told {value}")


def expect_picker_label(picker, label):
    labelled = [relation for relation in picker.getRelationSet()
                if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY]
    if picker.name != label or labelled:
        raise WalkFailed(f"the picker is “{picker.name}”, labelled by {len(labelled)} others")


def log_levels(session):
    session.mark("the Log's levels and entries")
    open_section(session, "Log")
    expect_page_title(session, "Log")
    picker = session.tab_to("combo box", "Log detail level")
    expect_picker_label(picker, "Log detail level")
    session.mark("Down, Down, Down, Up, Up on the picker")
    for value in ["Warnings and errors", "Errors only"]:
        session.press(DOWN)
        expect_spoken_value(session, picker, value)
    session.press(DOWN)
    session.pump(1)
    if current_row(picker) != "Errors only":
        raise WalkFailed(f"the picker went past its last row to {current_row(picker)}")
    for value in ["Warnings and errors", "Normal", "Everything"]:
        session.press(UP)
        expect_spoken_value(session, picker, value)
    # The list tells its current row after itself as the focus comes: Tab stops on the row.
    entries = session.tab_to("list item", lambda name: in_list(session.focused, "Log entries"))
    entries = entries.parent
    if entries.childCount < 2 or entries[0].getRoleName() != "list item":
        raise WalkFailed("the Log's entries are not list items")
    print(f"  {entries.childCount} entries, the first: {entries[0].name}")
    # The arrows move through the entries, each told as the focus.
    session.mark("Down, Home in the Log's entries")
    # The entries are read as the keys are pressed: a new line of the log may come between.
    session.press(DOWN)
    try:
        session.expect_focus("list item", lambda name: name == entries[1].name)
        session.press("Home")
        session.expect_focus("list item", lambda name: name == entries[0].name)
    except WalkFailed as failure:
        raise WalkFailed(f"{failure}; the entries: {[entry.name for entry in entries]}")
    # What the bus carries for each arrow at a quick user's pace, which the file list's own
    # arrows and folder changes must not exceed.
    downs = min(entries.childCount - 1, 8)
    session.log_pace = session.paced([DOWN] * downs, "Down in the Log's entries")
    told = [focus for _, _, focuses in session.log_pace for focus in focuses]
    if any(role != "list item" for role, _ in told):
        raise WalkFailed(f"{downs} arrows in the Log's entries told {told}")
    log_entry_again_and_whole(session, entries)


def in_list(accessible, name):
    """in_list is whether the object is a row of the list of that name."""
    try:
        return accessible.parent.getRoleName() == "list" and accessible.parent.name == name
    except Exception:
        return False


def log_entry_again_and_whole(session, entries):
    """log_entry_again_and_whole leaves the Log's entries and comes back: the row left is told
    after the list, as the file list tells its row. Return then opens the row's message whole,
    as text found in the list, and Escape returns to the row."""
    session.expect_focus("list item", lambda name: True)
    row = session.focused.name
    session.mark("Shift+Tab out of the Log's entries, Tab back")
    session.press_moving_focus(TAB, SHIFT)
    pressed = len(session.told)
    session.press_moving_focus(TAB)
    session.expect_told_since(pressed, [("list", "Log entries"), ("list item", row)])
    session.expect_focus("list item", row)
    session.mark("Return, Escape on a row of the Log")
    session.press(RETURN)
    message = session.expect_focus("text", "Message")
    shown = message.queryText().getText(0, -1)
    if not shown or shown not in row:
        raise WalkFailed(f"Return opened “{shown}” on the row “{row}”")
    if session.find(entries, "text", lambda name: name == "Message") is None:
        raise WalkFailed("the message opened is not in the list's tree")
    session.press(ESCAPE)
    session.expect_focus("list item", row)


def schedule_and_exclusions(session):
    session.mark("the schedule picker and the default exclusions")
    open_section(session, "What to back up")
    picker = session.tab_to("combo box", "How often to back up")
    expect_picker_label(picker, "How often to back up")
    before = current_row(picker)
    session.mark("Down on “How often to back up”")
    session.told.clear()
    session.press(DOWN)
    # A new schedule draws the screen anew, the focus kept on the new picker: the row told
    # is gone with the old one, and a screen reader speaks the picker with its new value.
    def new_picker():
        try:
            window = session.window("frame", "Stowlark")
            shown = session.find(window, "combo box", lambda name: name == "How often to back up")
            return shown if shown is not None and current_row(shown) != before else None
        except Exception:
            return None  # gone with the screen drawn anew
    session.wait_until(lambda: session.told and new_picker(), 60,
                       lambda: f"the new schedule was not told: {session.told}")
    picker = new_picker()
    print(f"  told: {session.told}; the picker shows {current_row(picker)}")
    session.expect_focus("combo box", "How often to back up")
    group = session.tab_to("push button", starts("Caches, "))
    actions = group.queryAction()
    names = [actions.getName(index) for index in range(actions.nActions)]
    if "Press" not in names:
        raise WalkFailed(f"the group's button offers {names}, no Press")
    if group.getState().contains(pyatspi.STATE_EXPANDED):
        raise WalkFailed("the group starts open")
    session.mark("Space, Space on a group of the default exclusions")
    # Qt 6.4's bridge carries no change of the expanded state to the bus, whatever the
    # program tells it: the program tells it in words, and the state is there when read.
    for opened, sentence in [(True, "expanded"), (False, "collapsed")]:
        session.announcements.clear()
        session.press(SPACE)
        session.wait_announcement(lambda s: s == sentence, within=30)
        if group.getState().contains(pyatspi.STATE_EXPANDED) != opened:
            raise WalkFailed(f"Space left the group {group.getState().getStates()}")


def restore_one_file(session):
    """restore_one_file finds the letter by opening folders with Return, from the top of the
    newest version down, and restores it with the keyboard alone."""
    session.mark("a restore of one file found by opening folders")
    open_section(session, "Restore")
    expect_page_title(session, "Restore")
    picker = session.tab_to("combo box", "Version to restore from")
    expect_picker_label(picker, "Version to restore from")
    # The versions are listed once restic has read them, which a busy machine makes slow;
    # until then the picker shows none.
    session.wait_until(lambda: current_row(picker) != "", 300,
                       lambda: "the picker never showed a version")
    session.mark("Down, Up on “Version to restore from”")
    # The newest version is the first row. Two versions made in one minute read alike, so
    # the row told is known by its place.
    for key, row in [(DOWN, 1), (UP, 0)]:
        session.focused = None
        session.press(key)
        session.wait_until(
            lambda: session.matches("list item", lambda name: True) and
            place(session.focused) == row, 30,
            lambda: f"{key} told {session.describe()}, not the version in row {row}")
        # The version opens as it is chosen, and the picker still shows the row told.
        session.pump(1)
        if session.focused.name != current_row(picker):
            raise WalkFailed(f"told {session.describe()}, the picker shows {current_row(picker)}")
        print(f"  told: row {row}, “{session.focused.name}”")
    picker = session.tab_to("combo box", "Version to restore from", backwards=True)
    session.mark("Tab into “Search this backup”")
    session.tab_to("text", "Search this backup")
    search_and_back(session)
    # The list tells its current row as the focus arrives: the version's top, the home folder.
    row = session.tab_to("table cell", f"Folder {os.path.basename(session.home)}")
    print(f"  hint: {row.description}")
    if "Return" not in row.description:
        raise WalkFailed(f"the folder's hint names no key to open it: “{row.description}”")
    walk_files_at_speed(session)
    with BusyLoops():
        rest_in_the_file_list(session)
    open_folder(session)
    arrow_to(session, "Folder Documents")
    open_folder(session)
    # The row says its size after its name.
    letter = arrow_to(session, lambda name: name.startswith("File letter.txt, "))
    if not letter.getState().contains(pyatspi.STATE_SELECTED):
        session.press(SPACE)
    session.wait_until(lambda: letter.getState().contains(pyatspi.STATE_SELECTED), 30,
                       lambda: "Space did not select the letter")
    # The row's other cell tells the size, not the name again.
    table = letter.parent
    size = table[letter.getIndexInParent() + 1]
    if size is None or size.name.startswith(("File ", "Folder ")):
        raise WalkFailed(f"the size cell reads “{size.name if size else None}”")
    print(f"  size cell: {size.name}")
    # Return on a file, as on Back, does what it does in a file manager and restores nothing:
    # a restore it started would be a second letter on the Desktop, which wait_restored finds.
    session.mark("Return on “letter.txt”, then on “Back”")
    session.press(RETURN)
    session.pump(1)
    if not letter.getState().contains(pyatspi.STATE_SELECTED):
        raise WalkFailed("Return on the selected letter unselected it")
    # Qt's list tells no screen reader of a selection Return made: the screen says it.
    session.wait_announcement(lambda s: s == "“letter.txt” selected.", within=30)
    # Everything after the list is in the tab order, and the focus goes on out of the screen.
    session.tab_to("push button", "Back")
    session.focused = None
    session.press(RETURN)
    session.expect_focus("table cell", "Folder Documents")
    # The letter, selected, is in sight again inside its folder, and can be restored.
    open_folder(session)
    session.tab_to("push button", "Back")
    session.tab_to("push button", "Restore selected…")
    session.announcements.clear()
    session.mark("Space on “Restore selected…”")
    pressed = len(session.told)
    session.press(SPACE)
    # The button is disabled while the restore runs: the line that tells the restore keeps the
    # keyboard meanwhile, not Back, whose Return would step up a folder, and hands it back to
    # the button at the end. A restore of one file may end before the walk reads the focus.
    session.expect_told_since(pressed, [("label", "Restoring…")])
    restored = wait_restored(session, "letter.txt", within=300)
    session.wait_announcement(lambda s: s.startswith("Restored 1 item"), within=300)
    session.expect_focus("push button", "Restore selected…")
    # restic writes the file under its own name, so it may be seen before it is whole.
    def content():
        with open(restored) as copy:
            return copy.read()
    session.wait_until(lambda: content() == LETTER, 60,
                       lambda: f"{restored} differs from the letter backed up")
    print(f"  restored: {restored}")
    session.mark("the end of the walk")
    desktop = os.path.join(session.home, "Desktop")
    folder = os.path.join(desktop, os.path.relpath(restored, desktop).split(os.sep)[0])
    others = [name for _, _, files in os.walk(folder) for name in files if name != "letter.txt"]
    if others:
        raise WalkFailed(f"restored besides the letter: {others}")
    session.tab_to("list", "Sections")


def connect_existing(session):
    """connect_existing adds a backup made elsewhere by keyboard alone: the sheet finds it in
    the chosen folder, asks for the password from its recovery sheet in a field known by its
    name, says aloud why a wrong one is refused, and connects the right one on Return."""
    session.mark("a backup made elsewhere, connected")
    elsewhere = os.path.join(session.root, "elsewhere")
    subprocess.run([session.restic, "init", "--repo", elsewhere], check=True,
                   env=dict(os.environ, RESTIC_PASSWORD=EXISTING_PASSWORD),
                   stdout=subprocess.DEVNULL)
    open_section(session, "Where it's kept")
    session.press("n", CONTROL)
    session.window("dialog", "Add a destination")
    session.expect_focus("text", "Destination name")
    session.type("Elsewhere")
    session.tab_to("text", "Destination folder")
    fill(session, elsewhere)
    session.press(RETURN)
    named = "Password from the recovery sheet"
    session.wait_until(lambda: session.focused is not None and session.focused.name == named and
                       session.focused.getRoleName() in TEXT_ROLES, 120,
                       lambda: f"the password field did not take the focus: {session.describe()}")
    session.type("not-the-password")
    session.press(RETURN)
    session.wait_announcement(lambda s: s.startswith("This password does not open this backup."),
                              within=120)
    # A password field tells no text over the bus: what was typed shows in what restic says.
    session.press("a", CONTROL)
    session.type(EXISTING_PASSWORD)
    session.press(RETURN)
    session.wait_announcement(lambda s: s == "Connected the backup as “Elsewhere”.", within=120)


def add_a_destination_to_its_recovery_step(session):
    """add_a_destination_to_its_recovery_step presses Continue on a new folder: the sheet
    turns to its recovery step with the focus on the password, and tells the step's heading
    once the focus is there; Escape then closes the sheet."""
    session.mark("Add a destination, Continue to the recovery step")
    open_section(session, "Where it's kept")
    session.press("n", CONTROL)
    session.window("dialog", "Add a destination")
    session.expect_focus("text", "Destination name")
    session.type("Spare")
    session.tab_to("text", "Destination folder")
    fill(session, os.path.join(session.root, "spare"))
    session.announcements.clear()
    session.tab_to("push button", "Continue")
    session.press(SPACE)
    session.expect_focus("text", starts("Recovery password: "), within=120)
    session.expect_told_on(starts("Save your recovery sheet. "), "text",
                           starts("Recovery password: "))
    session.press(ESCAPE)
    session.tab_to("list", "Sections", backwards=True)


def pick_by_toggle(session):
    """pick_by_toggle picks the second destination on Proof with the toggle a screen reader
    offers for the picker's buttons, which checks a button without a click: the page shows
    that destination, and Check the backup checks it."""
    session.mark("Proof's picker: Toggle on “Elsewhere”, then Check the backup")
    open_section(session, "Proof")
    window = session.window("frame", "Stowlark")
    segment = None
    for role in ("toggle button", "push button", "check box"):
        segment = segment or session.find(window, role, lambda name: name == "Elsewhere")
    if segment is None:
        raise WalkFailed("Proof's picker has no button “Elsewhere”")
    actions = segment.queryAction()
    names = [actions.getName(index) for index in range(actions.nActions)]
    if "Toggle" not in names:
        raise WalkFailed(f"the picker's button offers {names}, no Toggle")
    actions.doAction(names.index("Toggle"))
    session.wait_until(lambda: segment.getState().contains(pyatspi.STATE_CHECKED), 30,
                       lambda: "Toggle did not check the button")
    # A backup the schedule started on the new destination holds the button until it ends.
    def check_enabled():
        button = session.find(window, "push button", lambda name: name == "Check the backup")
        return button is not None and button.getState().contains(pyatspi.STATE_SENSITIVE)
    session.wait_until(check_enabled, 600, lambda: "Check the backup stayed disabled")
    session.announcements.clear()
    session.tab_to("push button", "Check the backup")
    session.press(SPACE)
    sentence = session.wait_announcement(lambda s: s.startswith("Checking the vault “"), within=60)
    if not sentence.startswith("Checking the vault “Elsewhere”"):
        raise WalkFailed(f"the check ran on another destination than the one picked: {sentence}")
    session.wait_announcement(lambda s: s.startswith("“Elsewhere”: "), within=300)


def settings_window(session):
    """settings_window opens Settings from the main window's menu: a screen reader meets a
    window named Settings, not a filler."""
    session.mark("the Settings window")
    main = session.window("frame", "Stowlark")
    item = pyatspi.findDescendant(
        main, lambda a: a.getRoleName() == "menu item" and a.name == "Settings…")
    if item is None:
        raise WalkFailed("the main window has no menu item Settings…")
    item.queryAction().doAction(0)
    session.window("frame", "Settings")
    print("  a frame “Settings”")


def search_and_back(session):
    """search_and_back searches the version for the letter: the hits are told with their
    count as they arrive, and Back returns to the list, on the folder that holds the hit, never
    passing through the sidebar that follows Back once the top level hides it."""
    session.mark("a search for the letter, and Back")
    session.announcements.clear()
    session.type("letter")
    session.press(RETURN)
    session.wait_announcement(lambda s: s == "1 file matches “letter”.", within=300)
    session.tab_to("push button", "Back")
    pressed = len(session.told)
    session.press(SPACE)
    session.expect_focus("table cell", f"Folder {os.path.basename(session.home)}", within=300)
    if ("list", "Sections") in session.told[pressed:]:
        raise WalkFailed(f"Back went through the sidebar: {session.told[pressed:]}")
    print(f"  focus told: {session.told[pressed:]}")
    selection_read_whole(session)


def selection_read_whole(session):
    """selection_read_whole comes back to the search field by Shift+Tab, which selects what it
    holds: the bus gives the selection whole, every character of the text, as a screen reader
    asks for it once the focus is told."""
    session.mark("Shift+Tab back to the search field, its selection")
    row = session.focused.name
    field = session.tab_to("text", "Search this backup", backwards=True)
    text = field.queryText()
    whole = text.getText(0, -1)
    count = text.getNSelections()
    start, end = text.getSelection(0) if count else (0, 0)
    selected = text.getText(start, end)
    print(f"  text “{whole}”, {count} selection {start}–{end}: “{selected}”, "
          f"caret {text.caretOffset}")
    if whole and selected != whole:
        raise WalkFailed(f"the field holds “{whole}”, its selection reads “{selected}”")
    session.tab_to("table cell", row)


def walk_files_at_speed(session):
    """walk_files_at_speed walks the home folder at a quick user's pace: the arrows through its
    rows, and in and out of its folders with Return and Control-[. Each key is told as the row
    it leads to, never as the whole list, and the list sends no more for a key than the Log's
    entries send for an arrow."""
    home = f"Folder {os.path.basename(session.home)}"
    open_folder(session)
    # The arrows move within the rows read, as quickly on a machine busy with other work;
    # opening a folder waits for restic, which a busy machine makes slower than the keys.
    with BusyLoops():
        walked = session.paced([DOWN] * 8, "the arrows in the home folder, beside busy loops")
    session.press("Home")
    arrow_to(session, f"Folder {RESTORE_FOLDERS[0]}")
    keys = []
    for _ in RESTORE_FOLDERS[1:]:
        keys += [RETURN, (CONTROL, "bracketleft"), DOWN]
    walked += session.paced(keys, "in and out of the home folder's folders")
    session.expect_focus("table cell", f"Folder {RESTORE_FOLDERS[-1]}")
    session.press_moving_focus("bracketleft", CONTROL)
    session.expect_focus("table cell", home)
    told = [focus for _, _, focuses in walked for focus in focuses]
    if any(role != "table cell" for role, _ in told) or len(told) > len(walked):
        raise WalkFailed(f"{len(walked)} keys told {told}: each tells its row alone, once")

    def per_key(paced, roles):
        own = sum(1 for _, events, _ in paced for _, role in events if role in roles)
        every = sum(len(events) for _, events, _ in paced)
        return own / len(paced), every / len(paced)

    files, files_all = per_key(walked, ("table cell", "tree", "gone"))
    entries, entries_all = per_key(session.log_pace, ("list item", "list", "gone"))
    print(f"  events a key: the file list {files:.2f} ({files_all:.2f} with the rest of the "
          f"screen) for {len(walked)} keys; the Log's entries {entries:.2f} ({entries_all:.2f}) "
          f"for {len(session.log_pace)} arrows")
    if files > entries:
        raise WalkFailed(f"the file list sends {files:.2f} events a key, the Log's entries "
                         f"{entries:.2f} an arrow")


def rest_in_the_file_list(session):
    """rest_in_the_file_list leaves the focus on a row with a reader standing by that re-reads
    whatever an event names: a program at rest gives it nothing to read. The row is one object
    that a reader's library may keep: asked for again it is the same object, and it is not
    marked transient, which would have the library ask for its role, parent and interfaces
    anew at every question."""
    session.mark("at rest on a row of the file list")
    row = session.focused
    if row.getState().contains(pyatspi.STATE_TRANSIENT):
        raise WalkFailed(f"{session.describe(row)} is transient: a reader keeps nothing of it")
    table = row.parent.queryTable()
    again = table.getAccessibleAt(table.getRowAtIndex(row.getIndexInParent()), 0)
    if again is None or again.path != row.path:
        raise WalkFailed(f"{session.describe(row)} asked again is another object")
    # What the last keys still have to tell arrives before the bus falls quiet.
    session.wait_until(lambda: time.monotonic() - session.event_times[-1] > 1, 60,
                       lambda: "the bus never fell quiet after the keys")
    reader = StandInReader(session)
    session.pump(IDLE_SECONDS)
    reader.close()
    rate = reader.calls / IDLE_SECONDS
    print(f"  a reader standing by made {rate:.1f} calls a second: {dict(reader.read)}")
    if rate > IDLE_CALLS_PER_SECOND_AT_MOST:
        raise WalkFailed(f"at rest, the program had a reader call it {rate:.1f} times a "
                         f"second, for {dict(reader.read)}")


def open_folder(session):
    """open_folder opens the focused folder with Return: the folder's first row is told at
    once, and the arrows go on from there."""
    session.focused = None  # what the folder's first row tells, not what was told before
    session.press(RETURN)
    session.expect_focus("table cell", lambda name: name.startswith(("Folder ", "File ")))


def arrow_to(session, name):
    """arrow_to moves down the list with the arrow key until the focused row is the named one,
    each row told as it becomes current."""
    for _ in range(30):
        if session.matches("table cell", name):
            return session.focused
        # Past the last row the focus stays where it is: the row was not there.
        try:
            session.press_moving_focus(DOWN)
        except WalkFailed:
            break
        session.expect_focus("table cell", lambda told: True)
    raise WalkFailed(f"the arrows never reached the row “{name}”; last: {session.describe()}")


def wait_restored(session, name, within):
    """wait_restored is the path of the one file of that name restored under the Desktop."""
    desktop = os.path.join(session.home, "Desktop")
    end = time.monotonic() + within
    while time.monotonic() < end:
        found = [os.path.join(folder, name) for folder, _, files in os.walk(desktop)
                 if name in files]
        if len(found) > 1:
            raise WalkFailed(f"{name} restored more than once: {found}")
        if found:
            return found[0]
        session.pump(0.5)
    raise WalkFailed(f"{name} was not restored under {desktop}")


def place(accessible):
    """place is the object's index among its parent's children; None once it is gone."""
    try:
        return accessible.getIndexInParent()
    except Exception:
        return None


def current_row(picker):
    """current_row is what the picker shows, as a screen reader reads it: its text."""
    return picker.queryText().getText(0, -1)


def main():
    program, restic = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "/usr/bin/restic"
    session = Session(program, restic)
    try:
        first_start(session)
        backup(session)
        check(session)
        log_levels(session)
        schedule_and_exclusions(session)
        restore_one_file(session)
        add_a_destination_to_its_recovery_step(session)
        connect_existing(session)
        pick_by_toggle(session)
        settings_window(session)
    except WalkFailed as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        session.close()
        if session.orca:
            session.orca.report()
            for pressed, when in [(session.tab_idle_from, "while nothing ran"),
                                  (session.tab_delay_from, "during the backup")]:
                if pressed:
                    after = [at for at, text in session.orca.spoken()
                             if at > pressed and text.strip() and not Orca.ECHO.match(text)]
                    print(f"Orca spoke the focus of a Tab pressed {when} after " +
                          (f"{(after[0] - pressed).total_seconds():.2f} s" if after else "never"))
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
