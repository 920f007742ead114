#!/usr/bin/env bash
# Starts the program on a virtual X display of its own with each kind of
# session bus setting and checks that it uses a bus that is running, runs
# without one where none is, and never leaves a bus of its own behind.
# Usage: session-bus-test.sh <quorvel>
set -u
for tool in Xvfb xdotool dbus-daemon dbus-send dbus-launch; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done
if [ "${INSIDE_XVFB:-}" != 1 ]; then
  INSIDE_XVFB=1 exec "$(dirname "$0")/x-display.sh" 1280x1024 "$0" "$@"
fi
unset DBUS_SESSION_BUS_ADDRESS # each case sets its own
program=$1
scratch=$(mktemp -d)
buses=()
cleanup() {
  for pid in "${buses[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# A bus of the test's own, listening at $1; its address is left in $bus.
start_bus() {
  local out
  out=$(dbus-daemon --session --fork --nosyslog --address="unix:path=$1" --print-address=1 --print-pid=1) || return 1
  buses+=("$(sed -n 2p <<<"$out")")
  bus=$(sed -n 1p <<<"$out")
}

# Whether the process $2 holds a connection to the bus at address $1.
connected() {
  local name pid
  for name in $(dbus-send --bus="$1" --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                  org.freedesktop.DBus.ListNames | grep -o ':[0-9.]*'); do
    pid=$(dbus-send --bus="$1" --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null | grep -o '[0-9]*$')
    [ "$pid" = "$2" ] && return 0
  done
  return 1
}

failures=0
# case: how the session bus is set (none; named; in the runtime folder; started
# for the display), and so the bus the program must use ("none": it runs
# without one)
run_case() {
  local case=$1 home="$scratch/$1/home" runtime="$scratch/$1/runtime" address="" expected="none" pid window=""
  mkdir -p "$home" "$runtime"
  chmod 700 "$runtime"
  case $case in
    unset) ;;
    set) start_bus "$scratch/$case/bus" && address=$bus && expected=$bus || { echo "$case: no test bus"; return 1; } ;;
    runtime-folder) start_bus "$runtime/bus" && expected=$bus || { echo "$case: no test bus"; return 1; } ;;
    display)
      # A bus started for the display on another program's request.
      local machine out
      machine=$(cat /var/lib/dbus/machine-id 2>/dev/null || cat /etc/machine-id)
      out=$(env -u DBUS_SESSION_BUS_ADDRESS HOME="$home" dbus-launch --autolaunch="$machine" --sh-syntax) ||
        { echo "$case: no bus for the display"; return 1; }
      expected=$(sed -n "s/^DBUS_SESSION_BUS_ADDRESS='\(.*\)';\$/\1/p" <<<"$out")
      buses+=("$(sed -n 's/^DBUS_SESSION_BUS_PID=\([0-9]*\);$/\1/p' <<<"$out")")
      ;;
  esac
  # HOME of its own: a bus started for the display writes its address and
  # process id below it.
  if [ -n "$address" ]; then
    env HOME="$home" XDG_RUNTIME_DIR="$runtime" DBUS_SESSION_BUS_ADDRESS="$address" "$program" &
  else
    env -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_RUNTIME_DIR="$runtime" "$program" &
  fi
  pid=$!
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
  done
  local verdict=""
  if [ -z "$window" ]; then
    verdict="no window appeared"
  elif [ "$expected" != none ]; then
    local seen=""
    for _ in $(seq 50); do
      connected "$expected" "$pid" && { seen=1; break; }
      sleep 0.1
    done
    [ -n "$seen" ] || verdict="the program did not connect to the running bus"
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  local left
  left=$(grep -sh '^DBUS_SESSION_BUS_PID=' "$home"/.dbus/session-bus/* | cut -d= -f2)
  for daemon in $left; do
    [[ " ${buses[*]} " == *" $daemon "* ]] && continue # the test's own
    if kill -0 "$daemon" 2>/dev/null; then
      verdict="${verdict:+$verdict; }a bus started for the display outlived the program (process $daemon)"
      kill "$daemon"
    fi
  done
  if [ -n "$verdict" ]; then
    echo "FAILED $case: $verdict"
    failures=$((failures + 1))
  else
    echo "ok $case"
  fi
}

for case in unset set runtime-folder display; do
  run_case "$case"
done
exit $((failures > 0))
