#!/usr/bin/python3
"""InstallTest CMAKE BINARY_DIR BUILT_PROGRAM [OWN_RESTIC]: installs the build into a prefix
whose name holds a space and starts what it installed as a desktop starts it, through the
installed launcher entry's Exec line (gio launch), with a home and folders of its own and a
tray host (trayer) on the display. Started from the launcher entry, the installed program
must show its window although a tray runs and nothing needs setting up, run its own restic
(OWN_RESTIC, the copy the build bundles; none when empty) and, once set up, write the
autostart entry, whose Exec starts it again at login: in the tray, with no window, until a
start from the launcher brings the window. A tree moved after the install still starts,
still finds its own restic, and brings the autostart entry along; one whose own restic
cannot be executed runs the system's and says so; the program run from its build tree writes
no autostart entry. Run under tests/tiers/atspi.sh, which gives it a display and the
accessibility bus, through which the About window is read as a screen reader reads it."""

import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

import pyatspi
from gi.repository import GLib
from gi.repository import Atspi

# On a busy machine the program may take longer than the library's default to answer a call; a
# missing answer would end the walk as if the program had failed. Each wait keeps its own
# deadline, so a program that never answers still fails.
Atspi.set_timeout(30_000, 60_000)

APPLICATION_ID = "org.stowlark.Stowlark"
SYSTEM_RESTIC = "/usr/bin/restic"
GENEROUS_SECONDS = 120


class InstallFailed(Exception):
    pass


def wait_for(what, condition, within=GENEROUS_SECONDS):
    """wait_for polls the condition until it gives something, or fails naming what."""
    end = time.monotonic() + within
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        found = condition()
        if found:
            return found
        # The accessibility library learns of changed names from events read here.
        while context.iteration(False):
            pass
        time.sleep(0.1)
    raise InstallFailed(f"{what} did not happen within {within} seconds")


def restic_version(restic):
    """restic_version is the second word of the restic's own answer, as the program reads it."""
    answer = subprocess.run([restic, "version"], capture_output=True, text=True, check=True)
    return answer.stdout.split()[1]


def desktop_entry(path):
    """desktop_entry reads the keys of the entry's [Desktop Entry] group."""
    values = {}
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            key, equals, value = line.rstrip("\n").partition("=")
            if equals:
                values[key] = value
    return values


class Home:
    """Home is a user of our own: home, configuration, data, cache and support folders, the
    last holding one destination, so that the program starts set up."""

    def __init__(self, root):
        self.root = root
        for name in ("home", "config", "data", "cache", "support", "vault"):
            os.makedirs(os.path.join(root, name), exist_ok=True)
        self.autostart_entry = os.path.join(root, "config", "autostart", APPLICATION_ID + ".desktop")
        configuration = {
            "repositories": [{
                "id": {"rawValue": str(uuid.uuid4()).upper()},
                "name": "Vault",
                "backend": {"localFolder": {"path": os.path.join(root, "vault")}},
                "createdAt": "2026-01-01T00:00:00Z",
                "isPaused": False,
                "structureCheckIntervalDays": 7,
                "readDataCheckIntervalDays": 30,
                "readDataPercentage": 5,
                "restoreDrillIntervalDays": 30,
                "drillFileCount": 5,
            }],
            "schemaVersion": 1,
            "sourceSets": [],
        }
        with open(os.path.join(root, "support", "repositories.json"), "w") as file:
            json.dump(configuration, file)

    def environment(self):
        environment = dict(os.environ, HOME=os.path.join(self.root, "home"),
                           XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                           XDG_DATA_HOME=os.path.join(self.root, "data"),
                           XDG_CACHE_HOME=os.path.join(self.root, "cache"),
                           STOWLARK_SUPPORT_DIR=os.path.join(self.root, "support"))
        # Nothing but the installed tree may lead the program to its library or its restic.
        for name in ("LD_LIBRARY_PATH", "STOWLARK_ENGINE", "STOWLARK_UI_TESTING"):
            environment.pop(name, None)
        return environment


def ours(environ_file):
    """ours: the process was started with this test's support folder."""
    wanted = ("STOWLARK_SUPPORT_DIR=" + os.environ["STOWLARK_SUPPORT_DIR"]).encode()
    with open(environ_file, "rb") as environ:
        return wanted in environ.read().split(b"\0")


class Running:
    """Running is one started copy of the program, found by its executable's path and by the
    support folder of this test's user, so that a copy another test runs is never taken."""

    def __init__(self, program):
        self.program = program
        self.pid = wait_for(f"a process of {program}", lambda: self._find())
        print(f"  running {program} as {self.pid}")

    def _find(self):
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if (os.readlink(f"/proc/{entry}/exe") == self.program and
                            ours(f"/proc/{entry}/environ")):
                        return int(entry)
                except OSError:
                    continue
        return None

    def alive(self):
        try:
            with open(f"/proc/{self.pid}/stat") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
        except OSError:
            return False

    def library(self):
        """library is the file the process mapped as StowlarkKit."""
        with open(f"/proc/{self.pid}/maps") as maps:
            for line in maps:
                if "libStowlarkKit.so" in line:
                    return line.split(None, 5)[5].strip()
        return None

    def application(self):
        for application in pyatspi.Registry.getDesktop(0):
            try:
                if application is not None and application.get_process_id() == self.pid:
                    return application
            except Exception:
                continue
        return None

    def window(self, role, name):
        """window is the program's top-level window of that name, and of that role unless it
        is None."""
        application = self.application()
        if application is None:
            return None
        for window in application:
            try:
                if (window is not None and window.name == name and
                        role in (None, window.getRoleName())):
                    return window
            except Exception:
                continue
        return None

    def about_engine_line(self):
        """about_engine_line opens About Stowlark from the main window's menu and reads the
        line that names the engine once restic has told its version."""
        main = wait_for("the main window", lambda: self.window("frame", "Stowlark"))
        item = pyatspi.findDescendant(
            main, lambda a: a.getRoleName() == "menu item" and a.name == "About Stowlark")
        if item is None:
            raise InstallFailed("the main window has no menu item About Stowlark")
        item.queryAction().doAction(0)
        # A window of a plain widget, told to screen readers as a window.
        about = wait_for("the About window", lambda: self.window("frame", "About Stowlark"))

        def engine_line():
            line = pyatspi.findDescendant(
                about, lambda a: a.getRoleName() == "label" and a.name.startswith("Backs up with"))
            return line.name if line is not None else None

        return wait_for("a line naming the engine", engine_line)

    def stop(self):
        os.kill(self.pid, signal.SIGTERM)
        try:
            wait_for(f"the end of {self.pid}", lambda: not self.alive(), within=30)
        except InstallFailed:
            os.kill(self.pid, signal.SIGKILL)
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass


def launch(entry):
    """launch starts the entry's program as a desktop launcher does: gio reads its Exec line."""
    subprocess.run(["gio", "launch", entry], check=True)


def reap():
    """reap waits for the programs that ended after being reparented to this process: a later
    start that handed over to the running copy."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def tray_owner():
    """tray_owner is the window that holds the display's system tray selection, or 0."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        return 0
    try:
        return x11.XGetSelectionOwner(display, x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0))
    finally:
        x11.XCloseDisplay(display)


def start_tray(root):
    """start_tray runs a tray host on the display, as a desktop panel holds one, and waits
    until it holds the tray selection: the program looks for a tray once, at its start."""
    log = open(os.path.join(root, "trayer.log"), "w")
    tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                             "request", "--height", "32", "--SetDockType", "true"],
                            stdout=log, stderr=log)
    wait_for("a tray host", tray_owner)
    return tray


def windows_of(pid):
    """windows_of are the ids of the X windows that the process named as its own."""
    found = subprocess.run(["xdotool", "search", "--pid", str(pid)], capture_output=True,
                           text=True)
    return {int(window) for window in found.stdout.split()}


def tray_embeds(tray, pid):
    """tray_embeds: a window of the process sits inside the tray host's windows, as its tray
    icon does once the tray took it in."""
    ours = windows_of(pid)
    for panel in windows_of(tray.pid):
        tree = subprocess.run(["xwininfo", "-tree", "-id", str(panel)], capture_output=True,
                              text=True).stdout
        for line in tree.splitlines():
            word = line.strip().split(" ", 1)[0]
            if word.startswith("0x") and int(word, 16) in ours:
                return True
    return False


def shown_window(running):
    """shown_window is the program's main window when it is on the screen."""
    window = running.window("frame", "Stowlark")
    try:
        if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
            return window
    except Exception:
        pass
    return None


def expect_no_window(running, tray):
    """expect_no_window waits until the program's tray icon is in the tray, which start-up makes
    in the same step, just before it would show the window, and finds no window shown. The
    program answers the question about its windows only once that step has ended, and answers
    it afresh: nothing is taken from the accessibility library's cache."""
    wait_for("the tray icon", lambda: tray_embeds(tray, running.pid))
    application = wait_for("the program on the accessibility bus", running.application)
    application.set_cache_mask(pyatspi.Atspi.Cache.NONE)
    application.clear_cache()
    expect("a window shown", shown_window(running) is not None, False)


def expect(what, found, expected):
    if found != expected:
        raise InstallFailed(f"{what}: expected “{expected}”, found “{found}”")
    print(f"  {what}: {found}")


def expect_engine(running, line):
    if line is None:
        wait_for("the main window", lambda: running.window("frame", "Stowlark"))
    else:
        expect("the engine", running.about_engine_line(), line)


def expect_own_library(running, prefix):
    # Found as soon as it runs, the program may not have loaded its libraries yet.
    library = wait_for("StowlarkKit loaded", running.library)
    expect("StowlarkKit's folder", library and os.path.dirname(library), os.path.join(prefix, "lib"))


def main():
    cmake, binary_dir, built_program = sys.argv[1:4]
    own_restic = sys.argv[4] if len(sys.argv) > 4 else ""
    # The program a launcher starts is not this process's child: it is reparented to us, so
    # that it is waited for here and never left behind.
    ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    root = os.path.realpath(tempfile.mkdtemp(prefix="stowlark-install."))
    running = None
    tray = None
    try:
        tray = start_tray(root)
        prefix = os.path.join(root, "my prefix")
        subprocess.run([cmake, "--install", binary_dir, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        home = Home(os.path.join(root, "user"))
        environment = home.environment()
        os.environ.clear()
        os.environ.update(environment)
        program = os.path.join(prefix, "bin", "stowlark")
        # The line About gives for each engine; without any restic there is nothing to check.
        own = f"Backs up with restic {restic_version(own_restic)}, its own copy." if own_restic \
            else None
        system = (f"Backs up with restic {restic_version(SYSTEM_RESTIC)}, the copy installed on "
                  "this computer.") if os.access(SYSTEM_RESTIC, os.X_OK) else None

        print("the installed program, set up, started through its launcher entry beside a tray")
        launcher = os.path.join(prefix, "share", "applications", APPLICATION_ID + ".desktop")
        launch(launcher)
        running = Running(program)
        expect_own_library(running, prefix)
        # A start by the user shows the window, although the tray could have opened it.
        wait_for("the main window shown", lambda: shown_window(running))
        wait_for("the tray icon", lambda: tray_embeds(tray, running.pid))
        expect_engine(running, own or system)
        # Set up, the first tick registers the login item.
        wait_for("the autostart entry", lambda: os.path.exists(home.autostart_entry))
        expect("its Exec", desktop_entry(home.autostart_entry).get("Exec"),
               f'"{program}" --login')
        validation = subprocess.run(["desktop-file-validate", home.autostart_entry],
                                    capture_output=True, text=True)
        expect("its validation", (validation.returncode, validation.stdout.strip()), (0, ""))
        running.stop()

        print("the autostart entry starts it again, in the tray")
        launch(home.autostart_entry)
        running = Running(program)
        expect_no_window(running, tray)
        print("a start from the launcher brings the running copy's window")
        launch(launcher)
        wait_for("the main window shown", lambda: shown_window(running))
        reap()
        running.stop()

        print("the installed tree, moved")
        moved = os.path.join(root, "moved prefix")
        shutil.move(prefix, moved)
        moved_program = os.path.join(moved, "bin", "stowlark")
        before = desktop_entry(home.autostart_entry)
        subprocess.Popen([moved_program])
        running = Running(moved_program)
        expect_own_library(running, moved)
        expect_engine(running, own or system)
        # The autostart entry named the tree where it was: it follows the tree, every other
        # line kept.
        wait_for("the autostart entry to follow the tree",
                 lambda: desktop_entry(home.autostart_entry).get("Exec") ==
                 f'"{moved_program}" --login')
        after = desktop_entry(home.autostart_entry)
        expect("its other keys", {k: v for k, v in after.items() if k != "Exec"},
               {k: v for k, v in before.items() if k != "Exec"})
        running.stop()

        print("the autostart entry starts the moved tree, in the tray")
        launch(home.autostart_entry)
        running = Running(moved_program)
        expect_no_window(running, tray)
        running.stop()

        if own and system:
            print("the moved tree, its own restic not executable")
            os.chmod(os.path.join(moved, "libexec", "stowlark", "restic"), 0o644)
            subprocess.Popen([moved_program])
            running = Running(moved_program)
            expect_engine(running, system)
            running.stop()

        print("the program run from its build tree")
        os.remove(home.autostart_entry)
        shutil.rmtree(os.path.join(home.root, "config"))
        subprocess.Popen([built_program])
        running = Running(built_program)
        # The first tick was queued before the window was made, so once About has answered,
        # the tick that would have registered the login item has run.
        expect_engine(running, own or system)
        expect("an autostart entry", os.path.exists(home.autostart_entry), False)
        running.stop()
        running = None
    except (InstallFailed, subprocess.CalledProcessError) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        if running is not None and running.alive():
            running.stop()
        if tray is not None:
            tray.terminate()
            tray.wait()
        shutil.rmtree(root, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
