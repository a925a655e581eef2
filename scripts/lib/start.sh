#!/usr/bin/env bash
# Starts the built program; called by scripts/run.sh after the build, with run.sh's arguments.
#   start.sh          start build/bin/velnor-update
#   start.sh --demo   start the simulated receiver (board 1903) on a pseudo-terminal, map it as
#                     COM1 in a temporary settings folder, and start the program against it
set -euo pipefail
cd "$(dirname "$0")/../.."

program=build/bin/velnor-update
sim=build/bin/velnor-receiver-sim

usage() {
  echo "usage: scripts/run.sh [--demo]"
  echo "  --demo   run against a simulated receiver (board 1903) on a pseudo-terminal as COM1"
}

need_display() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Velnor Update is a desktop program and needs a graphical session (neither DISPLAY nor" >&2
    echo "WAYLAND_DISPLAY is set)." >&2
    echo "To try it anyway:" >&2
    echo "  QT_QPA_PLATFORM=offscreen scripts/run.sh $*   (runs without showing a window)" >&2
    echo "  xvfb-run -a scripts/run.sh $*                  (a virtual X display)" >&2
    exit 1
  fi
}

case "${1:-}" in
  "")
    need_display
    exec "$program"
    ;;
  --demo)
    need_display --demo
    ;;
  -h|--help)
    usage
    exit 0
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac

# The demo: everything it makes lives in one temporary folder, removed at exit with the sim.
work=$(mktemp -d "${TMPDIR:-/tmp}/velnor-demo.XXXXXX")
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The receiver stays silent for three probes, as one being switched off and on would.
"$sim" --board 1903 --ignore-probes 3 >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
device=""
for _ in $(seq 50); do
  device=$(head -n 1 "$work/sim.out" 2>/dev/null || true)
  [ -n "$device" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
if [ -z "$device" ]; then
  echo "The simulated receiver did not start:" >&2
  cat "$work/sim.err" >&2
  exit 1
fi

# A settings folder of its own: COM1 is the simulator, the interface English.
mkdir -p "$work/config/Dovrel"
printf '[Ports]\nCOM1=%s\n' "$device" >"$work/config/Dovrel.conf"
printf '[Dovrel]\nUI=1\n' >"$work/config/Dovrel/Velnor Update.conf"

echo "Simulated receiver (board 1903) on $device, mapped as COM1."
echo "Give Update: the receiver answers the fourth probe, then the firmware goes out."
status=0
XDG_CONFIG_HOME="$work/config" "$program" || status=$?
exit "$status"
