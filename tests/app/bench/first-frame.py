#!/usr/bin/python3
"""first-frame.py PROGRAM ROOT STARTS runs inside first-frame.sh's desktop: it starts PROGRAM
STARTS times over the profile in ROOT (two paused destinations, so that the window opens on the
Dashboard), grabs the screen every 50 ms from each start until the Dashboard has been on the
screen for half a second, and tells what each grab showed of the main window from the moment it
was mapped: "black" (nothing painted), "bare" (the menu bar over an empty page), "placeholder"
(the sidebar beside "Reading the backup history…") or "dashboard". The window is found, and its
mapping seen, by asking the X server every few milliseconds between grabs. With FIRST_FRAME_KEEP
set, each start's grabs are kept as PNG files in ROOT/start-N/; FIRST_FRAME_GIVE_UP is how many
seconds a start is waited for (30 by default)."""

import ctypes
import ctypes.util
import os
import subprocess
import sys
import time
from collections import Counter

PROGRAM, ROOT, STARTS = sys.argv[1], sys.argv[2], int(sys.argv[3])
KEEP = bool(os.environ.get("FIRST_FRAME_KEEP"))
GRAB_EVERY = 0.05
SHOWN_FOR = 0.5
GIVE_UP_AFTER = float(os.environ.get("FIRST_FRAME_GIVE_UP", 30))

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as bytes_per_line.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", Window),
                ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
    ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window,
                                     ctypes.POINTER(XWindowAttributes)]
x11.XTranslateCoordinates.argtypes = [
    ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(Window)]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
# A window that goes between two questions must not end the script.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
x11.XSetErrorHandler(ERROR_HANDLER)

display = x11.XOpenDisplay(None)
if not display:
    raise SystemExit("first-frame.py: cannot open the display")
root = x11.XDefaultRootWindow(display)
CLIENT_LIST = x11.XInternAtom(display, b"_NET_CLIENT_LIST", 0)
WM_PID = x11.XInternAtom(display, b"_NET_WM_PID", 0)
IS_VIEWABLE = 2


def property_longs(window, atom):
    kind, size = Atom(), ctypes.c_int()
    count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x11.XGetWindowProperty(display, window, atom, 0, 4096, 0, 0, ctypes.byref(kind),
                              ctypes.byref(size), ctypes.byref(count), ctypes.byref(after),
                              ctypes.byref(data)) != 0 or not data.value:
        return []
    values = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value])
    x11.XFree(data)
    return values


def program_window(pid):
    """program_window: the program's mapped top-level window that is widest, with its place on
    the screen, or None while it has none mapped."""
    best = None
    for window in property_longs(root, CLIENT_LIST):
        if property_longs(window, WM_PID) != [pid]:
            continue
        attributes = XWindowAttributes()
        if not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
            continue
        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
        x11.XTranslateCoordinates(display, window, root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                  ctypes.byref(child))
        if attributes.map_state == IS_VIEWABLE and (best is None or attributes.width > best[3]):
            best = (window, x.value, y.value, attributes.width, attributes.height)
    return best


def grab(place):
    """grab: the window's rectangle of the screen as BGRX bytes, with its row length."""
    _, left, top, width, height = place
    image = x11.XGetImage(display, root, left, top, width, height, 0xFFFFFFFF, 2)
    if not image:
        return None, 0
    contents = image.contents
    data = ctypes.string_at(contents.data, contents.bytes_per_line * contents.height)
    row = contents.bytes_per_line
    x11.XDestroyImage(image)
    return data, row




def colours(data, row, left, top, right, bottom, step=3):
    """colours: how often each colour occurs in the rectangle, sampled every step pixels."""
    counted = Counter()
    for y in range(max(top, 0), bottom, step):
        line = data[y * row + left * 4:y * row + right * 4]
        counted.update(zip(line[0::4 * step], line[1::4 * step], line[2::4 * step]))
    return counted


def busy(counted):
    """busy: the share of the samples that are not the rectangle's commonest colour."""
    total = sum(counted.values())
    return 1 - counted.most_common(1)[0][1] / total if total else 0


def classify(data, row, place, step=3):
    _, _, _, width, height = place
    whole = colours(data, row, 0, 0, width, height, step)
    total = sum(whole.values())
    if whole[(0, 0, 0)] > 0.9 * total:
        return "black"
    menu = 30  # the menu bar's height, and more
    if busy(colours(data, row, 0, menu, width, height, step)) < 0.002:
        return "bare"
    # The sidebar takes the window's left 190-260 pixels; the placeholder draws its symbol and
    # two lines of text in the middle of the page beside it, the Dashboard its title and parts
    # from the page's top down.
    if busy(colours(data, row, 280, menu + 10, width - 20, height // 3, step)) < 0.002:
        middle = colours(data, row, 280, height // 3, width - 20, 2 * height // 3, step)
        return "placeholder" if busy(middle) > 0.002 else "partial"
    return "dashboard"


def save_png(data, row, height, path):
    raw = path + ".bgra"
    with open(raw, "wb") as file:
        file.write(data)
    subprocess.run(["convert", "-size", f"{row // 4}x{height}", "-depth", "8",
                    f"bgra:{raw}", "-alpha", "off", path], check=True)
    os.remove(raw)


def start_once(number, environment):
    frames = []  # (seconds from the mapping, window's pixels, row length)
    place = None
    started = time.monotonic()
    # At the ordinary priority, whatever the watch's own.
    program = subprocess.Popen([PROGRAM], env=environment, stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(ROOT, f"start-{number}.log"), "w"),
                               preexec_fn=lambda: os.setpriority(os.PRIO_PROCESS, 0, 0))
    mapped_at = None
    dashboard_from = None
    try:
        while place is None and time.monotonic() - started < GIVE_UP_AFTER:
            place = program_window(program.pid)
            if place is None:
                time.sleep(0.002)
        if place is None:
            print(f"start {number}: the window was never mapped", flush=True)
            return None
        mapped_at = time.monotonic()
        next_grab = mapped_at
        while time.monotonic() - mapped_at < GIVE_UP_AFTER:
            now = time.monotonic()
            if now < next_grab:
                time.sleep(next_grab - now)
                continue
            # A busy machine may hold this script past a grab's time: grab then, and go on
            # from there rather than grabbing the missed ones in a burst.
            next_grab = max(next_grab + GRAB_EVERY, now)
            at = now - mapped_at
            data, row = grab(place)
            if data is None:
                continue
            frames.append((at, data, row))
            # A coarse look, only to know when to stop: the grabs are told apart afterwards.
            if classify(data, row, place, 9) == "dashboard":
                if dashboard_from is None:
                    dashboard_from = at
                elif at - dashboard_from >= SHOWN_FOR:
                    break
    finally:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
    seen = []
    folder = os.path.join(ROOT, f"start-{number}")
    if KEEP:
        os.makedirs(folder, exist_ok=True)
    for index, (at, data, row) in enumerate(frames):
        kind = classify(data, row, place)
        seen.append((at, kind))
        if KEEP:
            save_png(data, row, place[4],
                     os.path.join(folder, f"{index:03d}-{int(at * 1000):05d}ms-{kind}.png"))
    return mapped_at - started, seen


def runs(seen):
    """runs: the kinds seen in order, each with how long it lasted from its first grab."""
    told = []
    for at, kind in seen:
        if told and told[-1][0] == kind:
            continue
        told.append((kind, at))
    return told


def main():
    environment = dict(os.environ)
    print(f"load: {open('/proc/loadavg').read().strip()}", flush=True)
    firsts = []
    for number in range(1, STARTS + 1):
        result = start_once(number, environment)
        if result is None:
            continue
        mapped_at, seen = result
        told = runs(seen)
        spans = []
        for index, (kind, at) in enumerate(told):
            until = told[index + 1][1] if index + 1 < len(told) else None
            spans.append(f"{kind} {at * 1000:.0f}–{until * 1000:.0f} ms" if until is not None
                         else f"{kind} from {at * 1000:.0f} ms")
        print(f"start {number}: mapped {mapped_at * 1000:.0f} ms after the start; "
              + ", ".join(spans), flush=True)
        # The grab at the mapping itself is black: nothing is painted before the window is.
        painted = [(kind, at) for kind, at in told if kind != "black"]
        if painted:
            firsts.append((painted[0][0], painted[0][1], [kind for kind, _ in painted]))
    print(f"first painted grab, {len(firsts)} starts: "
          + ", ".join(f"{kind} {count}" for kind, count in
                      Counter(kind for kind, _, _ in firsts).most_common()))
    if firsts:
        times = sorted(at * 1000 for _, at, _ in firsts)
        print(f"  at {times[0]:.0f}–{times[-1]:.0f} ms after the mapping (median "
              f"{times[len(times) // 2]:.0f} ms)")
        print(f"  starts that showed a bare or partial window: "
              f"{sum(1 for *_, kinds in firsts if 'bare' in kinds or 'partial' in kinds)}")
    print(f"load: {open('/proc/loadavg').read().strip()}", flush=True)


if __name__ == "__main__":
    main()
