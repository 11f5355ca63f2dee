#!/usr/bin/env bash
# Makes the development key of the sign-in stand-ins' identity tokens in
# server/tls/identity.key (mode 0600): the game's stand-ins sign with it, the
# development server verifies with it. Does nothing when it exists.
set -euo pipefail
dir="$(cd "$(dirname "$0")/.." && pwd)/tls"
[ -f "$dir/identity.key" ] && exit 0
mkdir -p "$dir"
umask 077
openssl rand -hex 32 >"$dir/identity.key"
echo "made the development identity key $dir/identity.key"
