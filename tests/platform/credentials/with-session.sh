#!/usr/bin/env bash
# Runs a test program in a private home folder with the chosen kind of desktop
# session, so that no test ever touches the real user's keyring:
#   keyring   a private D-Bus session with GNOME Keyring's Secret Service, unlocked
#   bare-bus  a private D-Bus session on which no Secret Service exists
#   bad-bus   DBUS_SESSION_BUS_ADDRESS naming a bus that is not there
#   no-bus    no session bus at all
# usage: with-session.sh MODE PROGRAM [ARGUMENTS...]
set -euo pipefail
mode="$1"
shift

tmp="$(mktemp -d "${TMPDIR:-/tmp}/joken-session.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
export JOKEN_TEST_SESSION="$mode"

case "$mode" in
keyring)
  # The keyring's own unlock password only guards this throwaway keyring.
  dbus-run-session -- bash -c '
    printf "%s\n" "throwaway-keyring" |
      gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
    exec "$@"' with-session "$@"
  ;;
bare-bus)
  cat >"$tmp/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-run-session --config-file="$tmp/bus.conf" -- "$@"
  ;;
bad-bus)
  DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-such-bus" "$@"
  ;;
no-bus)
  "$@"
  ;;
*)
  echo "usage: $0 keyring|bare-bus|bad-bus|no-bus PROGRAM [ARGUMENTS...]" >&2
  exit 2
  ;;
esac
