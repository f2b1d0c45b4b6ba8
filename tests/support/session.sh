#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring,
# a scratch HOME and XDG_RUNTIME_DIR, and the offscreen Qt platform.
set -euo pipefail
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orv-session.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
unset DISPLAY WAYLAND_DISPLAY
export ORV_SESSION_PASSWORD=${ORV_SESSION_PASSWORD:-orvane-test}
# No exec: the trap above removes the scratch folders when the command ends.
dbus-run-session -- bash -c '
  printf %s "$ORV_SESSION_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  exec "$@"' session "$@"
