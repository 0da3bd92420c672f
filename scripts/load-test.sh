#!/usr/bin/env bash
# load-test.sh BUILD: runs the tests as a busy machine runs them, in the tree BUILD (built by
# scripts/test.sh --load). First the gui, atspi, dbus and tray tiers, the application's unit
# tests and its model's restic tests, three rounds in a row pinned to two processors
# (taskset -c 0,1), stopping at the first failure and printing the time each took; then the
# restic tier once beside two busy loops for each processor; then every test of the default run
# once, beside one busy loop for each processor.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1

rounds=3
parts=(
  "gui tier:-L ^gui$"
  "atspi tier:-L ^atspi$"
  "dbus tier:-L ^dbus$"
  "tray tier:-L ^tray$"
  "application unit tests:-L ^unit$ -R ^app\."
  "application model's restic tests:-L ^restic$ -R ^app\.(system-restic\.)?AppModel"
)

# The busy loops and the ctest run are this script's own children, ended however it ends.
# ctest runs in the background and is waited for, so that a signal to this script alone is
# acted on at once, not once ctest has finished; it leads a process group of its own with the
# tests it runs, which is ended whole, since ctest ended alone leaves its running tests behind.
# Should the script be killed outright (SIGKILL), when no trap runs, the kernel ends each busy
# loop and ctest as their parent goes (ctest's running tests then end by themselves).
busy=()
running=
end_busy_loops() {
  for loop in "${busy[@]}"; do
    kill "$loop" 2>/dev/null || true
    wait "$loop" 2>/dev/null || true
  done
  busy=()
}
end_children() {
  if [ -n "$running" ]; then
    kill -- "-$running" 2>/dev/null || true
    wait "$running" 2>/dev/null || true
  fi
  end_busy_loops
}
trap end_children EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# run_ctest COMMAND…: runs the ctest command in the background, in a process group of its own,
# and waits for it; its status. A child of this script leads no group yet, so setsid makes the
# group in place, with the child's own id.
run_ctest() {
  setsid setpriv --pdeathsig TERM "$@" &
  running=$!
  local status=0
  wait "$running" || status=$?
  running=
  return "$status"
}

# now_ms is the time in milliseconds; seconds_since START the seconds since then, to a tenth.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
seconds_since() {
  local ms=$(($(now_ms) - $1))
  echo "$((ms / 1000)).$((ms % 1000 / 100))"
}

times=()
for round in $(seq "$rounds"); do
  for part in "${parts[@]}"; do
    name=${part%%:*}
    read -r -a selection <<<"${part#*:}"
    started=$(now_ms)
    status=0
    run_ctest taskset -c 0,1 ctest --test-dir "$build" --output-on-failure -j 2 "${selection[@]}" ||
      status=$?
    took=$(seconds_since "$started")
    if [ "$status" -ne 0 ]; then
      echo "load: $name failed in round $round of $rounds, pinned to two processors (${took} s)" >&2
      exit 1
    fi
    times+=("round $round, $name: ${took} s")
    echo "load: round $round, $name passed pinned to two processors in ${took} s"
  done
done

# beside LOOPS NAME CTEST_ARGS…: runs the tests ctest selects with the arguments, on every
# processor, beside LOOPS busy loops, and prints the time they took; ends the script, with every
# time taken so far, when one failed. A loop whose parent is already gone when its death signal
# is set ends at once.
beside() {
  local loops=$1 name=$2 started took status=0
  shift 2
  for _ in $(seq "$loops"); do
    setpriv --pdeathsig KILL bash -c '[ "$PPID" = "$1" ] || exit 0; while :; do :; done' busy $$ &
    busy+=($!)
  done
  started=$(now_ms)
  run_ctest ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@" || status=$?
  took=$(seconds_since "$started")
  end_busy_loops
  times+=("$name beside $loops busy loops: ${took} s")
  if [ "$status" -ne 0 ]; then
    printf 'load: %s\n' "${times[@]}"
    echo "load: $name failed beside $loops busy loops (${took} s)" >&2
    exit 1
  fi
  echo "load: $name passed beside $loops busy loops in ${took} s"
}

# The restic tier's tests wait for real backups, many to a test: beside twice as many busy loops
# as processors, as on a machine shared with other work, a test that is only slow overruns its
# time limit here rather than first in CI.
beside "$((2 * $(nproc)))" "the restic tier" -L '^restic$'
beside "$(nproc)" "the default run"
printf 'load: %s\n' "${times[@]}"
