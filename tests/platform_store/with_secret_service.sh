#!/bin/bash
# Runs a command inside a private D-Bus session whose secret service is a
# fresh gnome-keyring with an unlocked login collection, all in a temporary
# folder. Without dbus-run-session or gnome-keyring the command runs as is
# (the secret-service test then skips).
set -u
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
  MILL_SECRET_SERVICE_TEST=missing exec "$@"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/data" "$scratch/run"
export XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run" MILL_SECRET_SERVICE_TEST=1
dbus-run-session -- bash -c '
  printf "throwaway" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  "$@"' bash "$@"
