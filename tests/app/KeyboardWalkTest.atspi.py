#!/usr/bin/python3
"""KeyboardWalkTest PROGRAM: walks the built program by keyboard alone, as a screen-reader
user does, over the accessibility bus: the first start to a created destination, a backup,
a check, the Log's levels and a restore of one file found by opening folders. At each step it
asserts the role and name of the focused object. Run under tests/tiers/atspi.sh, which gives
it a display, the accessibility bus and a Secret Service of its own."""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

TAB, RETURN, SPACE, DOWN, UP = "Tab", "Return", "space", "Down", "Up"
CONTROL, SHIFT = "ctrl", "shift"
LETTER = "Dear reader,\nthis letter is restored by keyboard alone.\n"


class WalkFailed(Exception):
    pass


class Session:
    """Session is the program under test and what its accessibility bus has told."""

    def __init__(self, program, restic):
        self.home = os.environ["HOME"]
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
        self.focused = None
        # Every focus our program reports, so that a key's effect is waited for, not guessed.
        self.focus_count = 0
        self.announcements = []
        self.name_changes = 0
        self.renamed = []
        pyatspi.Registry.registerEventListener(self._focus, "object:state-changed:focused")
        pyatspi.Registry.registerEventListener(self._showing, "object:state-changed:showing")
        pyatspi.Registry.registerEventListener(self._renamed, "object:property-change:accessible-name")
        environment = dict(os.environ, STOWLARK_SUPPORT_DIR=os.path.join(self.root, "support"),
                           STOWLARK_ENGINE=restic, STOWLARK_UI_TESTING="1")
        self.process = subprocess.Popen([program], env=environment)

    def close(self):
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
                self.focused = event.source
                self.focus_count += 1
        except Exception:
            pass

    def _showing(self, event):
        try:
            source = event.source
            if (event.detail1 and self._ours(source) and
                    source.getRole() == pyatspi.ROLE_NOTIFICATION):
                self.announcements.append(source.name)
        except Exception:
            pass

    def _renamed(self, event):
        if self._ours(event.source):
            self.name_changes += 1
            self.renamed.append(self.describe(event.source))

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
    def press(self, key, modifier=None):
        subprocess.run(["xdotool", "key", f"{modifier}+{key}" if modifier else key], check=True)
        self.pump(0.25)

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
                return self.focused
            self.pump(0.1)
        raise WalkFailed(f"expected the focus on {role} “{name}”, found {self.describe()}")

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
    print("first start to a created destination")
    sheet = session.window("dialog", "Set up Stowlark", within=120)
    session.expect_focus("push button", "Get started")
    session.press(RETURN)
    session.expect_focus("push button", "Choose different folders…")
    if session.find(sheet, "heading", starts("Step 1 of 4")) is None:
        raise WalkFailed("the step's title is not a heading")
    session.tab_to("push button", "Continue")
    session.press(SPACE)
    session.expect_focus("text", "Destination name")
    session.type("Vault")
    session.tab_to("text", "Destination folder")
    session.type(session.vault)
    field = session.focused
    session.wait_until(lambda: field.queryText().getText(0, -1) == session.vault, 30,
                       lambda: f"typed “{session.vault}”, the field holds "
                               f"“{field.queryText().getText(0, -1)}”")
    session.tab_to("push button", "Continue")
    session.press(SPACE)
    session.expect_focus("push button", "Save as PDF…", within=60)
    box = session.tab_to("check box", lambda name: bool(name))
    session.press(SPACE)
    session.wait_until(lambda: box.getState().contains(pyatspi.STATE_CHECKED), 30,
                       lambda: "Space did not check the box")
    field = session.tab_to("text", starts("Type: "))
    session.type(field.name[len("Type: "):])
    session.tab_to("push button", "Create and start backing up")
    print(f"  pressing {session.describe()}")
    session.press(SPACE)
    # The repository is made now; the last step starts at its first control or its button.
    session.wait_until(lambda: session.find(sheet, "heading", starts("Step 4 of 4")) is not None,
                       300, lambda: "the destination was not created")
    # Outside a sandbox the program may read every file: the step confirms it and offers
    # nothing to check again, so its first control is the button that ends the setup.
    session.expect_focus("push button", "Done")
    session.press(SPACE)
    # The first backup started with the destination; it is told once as it starts and ends.
    session.wait_announcement(lambda s: s == "Backing up “Vault”…", within=60)
    session.wait_announcement(lambda s: s == "Backup to “Vault” finished.", within=300)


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
    print("a backup")
    open_section(session, "Dashboard")
    session.announcements.clear()
    session.pump(1)
    session.name_changes = 0
    session.press("b", CONTROL)
    session.wait_announcement(lambda s: s == "Backing up “Vault”…", within=60)
    session.wait_announcement(lambda s: s == "Backup to “Vault” finished.", within=300)
    # A check that falls due once the first backup is there may start at any time: only the
    # backup's own sentences count.
    told = [s for s in session.announcements if s.startswith(("Backing up “Vault”",
                                                              "Backup to “Vault”"))]
    if len(told) != 2:
        raise WalkFailed(f"a backup is told as it starts and ends, once each: {told}")
    # Each sentence is told by an element of its own, named before it shows; the progress in
    # between renames nothing (a badge's count may change once as the health is judged).
    print(f"  name changes during the backup: {session.name_changes}")
    if session.name_changes > 3:
        raise WalkFailed(f"{session.name_changes} name changes during one backup: "
                         f"{session.renamed[-session.name_changes:]}")


def check(session):
    print("a check")
    open_section(session, "Proof")
    # A check that fell due after the first backup holds the button until it ends.
    if any(s.startswith("Checking the vault “Vault”") for s in session.announcements):
        session.wait_announcement(lambda s: s.startswith("“Vault”: Checked the vault"), within=300)
    session.announcements.clear()
    session.tab_to("push button", "Check the backup")
    session.press(SPACE)
    session.wait_announcement(lambda s: s.startswith("Checking the vault “Vault”"), within=60)
    session.wait_announcement(lambda s: s.startswith("“Vault”: Checked the vault"), within=300)


def log_levels(session):
    print("the Log's levels")
    open_section(session, "Log")
    picker = session.tab_to("combo box", "Log detail level")
    # From "Normal": Down past the last row stays on it, and Up goes back to the first.
    for key, expected in [(DOWN, "Warnings and errors"), (DOWN, "Errors only"),
                          (DOWN, "Errors only"), (UP, "Warnings and errors"), (UP, "Normal"),
                          (UP, "Everything")]:
        session.press(key)
        session.wait_until(lambda: current_row(picker) == expected, 30,
                           lambda: f"{key} showed {current_row(picker)}, not {expected}")
    entries = session.tab_to("list", "Log entries")
    if entries.childCount == 0 or entries[0].getRoleName() != "list item":
        raise WalkFailed("the Log's entries are not list items")
    print(f"  {entries.childCount} entries, the first: {entries[0].name}")


def restore_one_file(session):
    """restore_one_file finds the letter by opening folders with Return, from the top of the
    newest version down, and restores it with the keyboard alone."""
    print("a restore of one file found by opening folders")
    open_section(session, "Restore")
    session.tab_to("combo box", "Version to restore from")
    # The list tells its current row as the focus arrives: the version's top, the home folder.
    row = session.tab_to("table cell", f"Folder {os.path.basename(session.home)}")
    print(f"  hint: {row.description}")
    if "Return" not in row.description:
        raise WalkFailed(f"the folder's hint names no key to open it: “{row.description}”")
    open_folder(session)
    arrow_to(session, "Folder Documents")
    open_folder(session)
    letter = arrow_to(session, "File letter.txt")
    if not letter.getState().contains(pyatspi.STATE_SELECTED):
        session.press(SPACE)
    session.wait_until(lambda: letter.getState().contains(pyatspi.STATE_SELECTED), 30,
                       lambda: "Space did not select the letter")
    # Everything after the list is in the tab order, and the focus goes on out of the screen.
    session.tab_to("push button", "Back")
    session.tab_to("push button", "Restore selected…")
    session.press(SPACE)
    restored = wait_restored(session, "letter.txt", within=300)

    # restic writes the file under its own name, so it may be seen before it is whole.
    def content():
        with open(restored) as copy:
            return copy.read()
    session.wait_until(lambda: content() == LETTER, 60,
                       lambda: f"{restored} differs from the letter backed up")
    print(f"  restored: {restored}")
    desktop = os.path.join(session.home, "Desktop")
    folder = os.path.join(desktop, os.path.relpath(restored, desktop).split(os.sep)[0])
    others = [name for _, _, files in os.walk(folder) for name in files if name != "letter.txt"]
    if others:
        raise WalkFailed(f"restored besides the letter: {others}")
    session.tab_to("list", "Sections")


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
        restore_one_file(session)
    except WalkFailed as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        session.close()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
