#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring,
# a scratch HOME and XDG_RUNTIME_DIR, and the offscreen Qt platform.
#   --keep-display  keep the X display of the caller (DISPLAY, the xcb platform) instead of
#                   the offscreen platform, as the benchmarks of the window need
#                   (xvfb-run -a tests/support/session.sh --keep-display COMMAND ...)
set -euo pipefail
keep_display=0
if [ "${1:-}" = "--keep-display" ]; then
  keep_display=1
  shift
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orv-session.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
# The X authority of the display lives in the caller's home.
if [ "$keep_display" -eq 1 ] && [ -n "${DISPLAY:-}" ]; then
  export XAUTHORITY=${XAUTHORITY:-$HOME/.Xauthority}
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb}
  unset WAYLAND_DISPLAY
else
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
  unset DISPLAY WAYLAND_DISPLAY
fi
export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export ORV_SESSION_PASSWORD=${ORV_SESSION_PASSWORD:-orvane-test}
# No exec: the trap above removes the scratch folders when the command ends.
dbus-run-session -- bash -c '
  printf %s "$ORV_SESSION_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  exec "$@"' session "$@"
