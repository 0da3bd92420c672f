# desktop.sh, sourced: start_desktop NAME starts, in the folder $root, a virtual display of its
# own (Xvfb) managed by a window manager (openbox), and exports DISPLAY and what makes Qt join
# the accessibility bus; it sets xvfb and manager to their processes for the caller's clean-up.
# NAME begins its messages.

start_desktop() {
    # Xvfb picks a free display number and writes it once it accepts clients (waited for up to
    # a minute of pauses: a machine busy with other work starts it slowly). Without auto-repeat
    # (-r): on a busy machine a typed key can stay down long enough to repeat ("stowllllark").
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -r 3>"$root/display" \
        2>"$root/xvfb.log" &
    xvfb=$!
    tries=0
    while [ ! -s "$root/display" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 600 ] || ! kill -0 "$xvfb" 2>/dev/null; then
            echo "$1: Xvfb did not start:" >&2
            cat "$root/xvfb.log" >&2
            exit 1
        fi
        sleep 0.1
    done
    export DISPLAY=":$(cat "$root/display")"

    # A user always has a window manager, and windows are activated and focused in another
    # order without one. openbox reads its settings from the caller's own home and the system's
    # defaults; it manages the display once it has named itself on the root window.
    openbox --sm-disable >"$root/openbox.log" 2>&1 &
    manager=$!
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 600 ] || ! kill -0 "$manager" 2>/dev/null; then
            echo "$1: openbox did not start:" >&2
            cat "$root/openbox.log" >&2
            exit 1
        fi
        sleep 0.1
    done

    # Qt joins the accessibility bus only when asked to, whatever the desktop's setting.
    export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    export NO_AT_BRIDGE=0 GTK_MODULES=""
}
