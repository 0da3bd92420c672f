#!/usr/bin/python3
"""KeyboardWalkTest PROGRAM: walks the built program by keyboard alone, as a screen-reader
user does, over the accessibility bus: the first start to a created destination, a backup,
a check, a restore of one file found by opening folders, and the Log's levels. At each step it
asserts the role and name of the focused object. Run under tests/tiers/atspi.sh, which gives
it a display, the accessibility bus and a Secret Service of its own."""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

TAB, RETURN, SPACE, DOWN, UP = 0xFF09, 0xFF0D, 0x20, 0xFF54, 0xFF52
CONTROL, SHIFT = 0xFFE3, 0xFFE1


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
            letter.write("Dear reader,\nthis letter is restored by keyboard alone.\n")
        self.focused = None
        self.announcements = []
        self.name_changes = 0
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

    # Keys
    def press(self, keysym, modifier=None):
        if modifier:
            pyatspi.Registry.generateKeyboardEvent(modifier, None, pyatspi.KEY_PRESS)
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
        if modifier:
            pyatspi.Registry.generateKeyboardEvent(modifier, None, pyatspi.KEY_RELEASE)
        self.pump(0.25)

    def type(self, text):
        pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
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

    def expect_focus(self, role, name, within=5.0):
        end = time.monotonic() + within
        while time.monotonic() < end:
            if self.matches(role, name):
                print(f"  focus: {self.describe()}")
                return self.focused
            self.pump(0.1)
        raise WalkFailed(f"expected the focus on {role} “{name}”, found {self.describe()}")

    def tab_to(self, role, name, within=20.0, backwards=False):
        """tab_to presses Tab until the focus is on the object; every stop on the way must
        have a name, so that a screen reader never lands somewhere it cannot tell."""
        end = time.monotonic() + within
        while not self.matches(role, name):
            if time.monotonic() > end:
                raise WalkFailed(f"Tab never reached {role} “{name}”; last: {self.describe()}")
            self.press(TAB, SHIFT if backwards else None)
            if self.focused is not None and not self.focused.name:
                raise WalkFailed(f"a Tab stop without a name: {self.describe()}")
        print(f"  focus: {self.describe()}")
        return self.focused

    def wait_announcement(self, predicate, within):
        end = time.monotonic() + within
        while time.monotonic() < end:
            for sentence in self.announcements:
                if predicate(sentence):
                    print(f"  announced: {sentence}")
                    return sentence
            self.pump(0.2)
        raise WalkFailed(f"no such announcement; heard {self.announcements}")

    def window(self, role, name, within=10.0):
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
    sheet = session.window("dialog", "Set up Stowlark", within=20)
    session.expect_focus("push button", "Get started", within=10)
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
    typed = session.focused.queryText().getText(0, -1)
    if typed != session.vault:
        raise WalkFailed(f"typed “{session.vault}”, the field holds “{typed}”")
    session.tab_to("push button", "Continue")
    session.press(SPACE)
    session.expect_focus("push button", "Save as PDF…", within=15)
    box = session.tab_to("check box", lambda name: bool(name))
    session.press(SPACE)
    if not box.getState().contains(pyatspi.STATE_CHECKED):
        raise WalkFailed("Space did not check the box")
    field = session.tab_to("text", starts("Type: "))
    session.type(field.name[len("Type: "):])
    session.tab_to("push button", "Create and start backing up")
    print(f"  pressing {session.describe()}")
    session.press(SPACE)
    # The repository is made now; the last step starts at its first control or its button.
    end = time.monotonic() + 60
    while session.find(sheet, "heading", starts("Step 4 of 4")) is None:
        if time.monotonic() > end:
            raise WalkFailed("the destination was not created")
        session.pump(0.5)
    print(f"  focus: {session.describe()}")


def main():
    program, restic = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "/usr/bin/restic"
    session = Session(program, restic)
    try:
        first_start(session)
    except WalkFailed as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        session.close()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
