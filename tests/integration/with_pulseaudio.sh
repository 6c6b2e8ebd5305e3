#!/usr/bin/env bash
# Runs a test binary against a private PulseAudio server whose only device is
# a null sink "hushsink" (s16le, stereo, 44100 Hz), reachable only through a
# socket in a temporary folder. Works as root, with no desktop session, no
# D-Bus and no standard input; the server is stopped however the test ends.
#
# The test gets PULSE_SERVER (and autospawn switched off) for its player,
# HUSHPAD_TEST_PULSE_PIDFILE naming the file that holds the server's process
# id (to stop, continue or kill it), and HUSHPAD_TEST_PULSE_SCRIPT, this
# script's process id: SIGUSR1 to it replaces the server (whether it still
# runs or was killed) with a fresh one on the same socket.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 test-binary [arguments]" >&2
  exit 2
fi
if ! command -v pulseaudio >/dev/null; then
  echo "pulseaudio is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/hushpad-pulse.XXXXXX")
server_pid=""
watchdog_pid=""
test_pid=""

stop_server() {
  [ -n "$server_pid" ] || return 0
  # A test may have left the server stopped: continue it so that it can end.
  kill -TERM "$server_pid" 2>/dev/null || true
  kill -CONT "$server_pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$server_pid" 2>/dev/null || true
  { wait "$server_pid"; } 2>/dev/null || true
  server_pid=""
}

cleanup() {
  if [ -n "$test_pid" ]; then
    kill -KILL "$test_pid" 2>/dev/null || true
    wait "$test_pid" 2>/dev/null || true
  fi
  stop_server
  if [ -n "$watchdog_pid" ]; then
    kill "$watchdog_pid" 2>/dev/null || true
    wait "$watchdog_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$work/home" "$work/config" "$work/state" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home"
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run"
export PULSE_RUNTIME_PATH="$work/run"
export PULSE_STATE_PATH="$work/state"
# No session bus: fail at once instead of trying to start one.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
unset DISPLAY WAYLAND_DISPLAY PULSE_SINK PULSE_SOURCE

# No rewinds: a sink that rewinds to start a new stream sooner leaves the
# monitor without the first milliseconds of that stream.
cat >"$work/server.pa" <<PA
load-module module-null-sink sink_name=hushsink format=s16le rate=44100 channels=2 norewinds=1
load-module module-native-protocol-unix socket=$work/native auth-anonymous=1
set-default-sink hushsink
PA
echo "autospawn = no" >"$work/client.conf"

# As root the server warns that it is meant for --system, then runs as asked.
# It raises its priority and runs its sink in real time where the system lets
# it, as a desktop's server does: otherwise a busy machine starves the sink's
# feed inside the server and the monitor hears gaps the player never made.
start_server() {
  rm -f "$work/native"
  pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit \
    --use-pid-file=no --realtime=yes --high-priority=yes \
    --log-target="file:$work/server.log" -F "$work/server.pa" </dev/null >/dev/null 2>&1 &
  server_pid=$!
  echo "$server_pid" >"$work/server.pid.new"
  mv "$work/server.pid.new" "$work/server.pid"
  for _ in $(seq 100); do
    [ -S "$work/native" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the PulseAudio server did not start; its log:" >&2
  cat "$work/server.log" >&2 || true
  return 1
}
start_server || exit 1

# Should this script be killed outright, the watchdog stops the server and
# removes the temporary folder.
script_pid=$$
(
  trap - EXIT HUP INT TERM
  while kill -0 "$script_pid" 2>/dev/null; do sleep 1; done
  kill -KILL "$(cat "$work/server.pid")" 2>/dev/null
  sleep 0.5
  rm -rf "$work"
) </dev/null >/dev/null 2>&1 &
watchdog_pid=$!

export PULSE_SERVER="unix:$work/native"
export PULSE_CLIENTCONFIG="$work/client.conf"
export HUSHPAD_TEST_PULSE_PIDFILE="$work/server.pid"
export HUSHPAD_TEST_PULSE_SCRIPT="$$"

restart_requested=0
trap 'restart_requested=1' USR1

# In the background, so that a signal to this script is handled at once
# rather than once the test has ended.
"$@" </dev/null &
test_pid=$!
while :; do
  status=0
  # Quietly: a server the test killed is reported as the wait returns.
  { wait "$test_pid" || status=$?; } 2>/dev/null
  [ "$restart_requested" = 1 ] || break
  # The wait was cut short by the request, not by the test's end.
  restart_requested=0
  stop_server
  start_server || exit 1
done
test_pid=""
if [ "$status" -ne 0 ]; then
  echo "--- PulseAudio server log ---" >&2
  cat "$work/server.log" >&2 || true
fi
exit "$status"
