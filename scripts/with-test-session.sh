#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring, and with XDG
# folders in a temporary place, so tests never touch the user's own settings, keys or models.
set -euo pipefail
scratch="$(mktemp -d /tmp/vq-session-XXXXXX)"
cleanup() {
  [ -n "${keyring_pid:-}" ] && kill "$keyring_pid" 2>/dev/null || true
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
       XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

if command -v dbus-launch >/dev/null; then
  eval "$(dbus-launch --sh-syntax)"
  if command -v gnome-keyring-daemon >/dev/null; then
    # An empty password creates no login collection, so the keyring gets a throwaway one.
    eval "$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
    keyring_pid="${GNOME_KEYRING_PID:-}"
  fi
fi
"$@"
