#!/usr/bin/env bash
# Installs what the game and its tests need on Debian 12. Safe to run again:
# it asks apt only for packages that are missing, and npm only when the
# server's lockfile changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # toolchain and test libraries
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format clang-tidy
  libgtest-dev libgmock-dev libbenchmark-dev
  # runtime libraries
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-image-dev libasound2-dev
  libsqlite3-dev libcurl4-openssl-dev zlib1g-dev nlohmann-json3-dev
  libsecret-1-dev libfontconfig-dev fonts-dejavu-core libhowardhinnant-date-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libboost-dev libssl-dev
  # asset scripts, headless display, secret service and the server
  sox ffmpeg xvfb xauth dbus gnome-keyring openssl curl
  # the socket benchmark's delayed link
  iproute2 vde2
  # the server's scaled mode: its tests start these (tools/services.sh)
  postgresql redis-server haproxy
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends \
    "${missing[@]}"
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "setup: the development server needs Node.js 20 or newer; this machine has $(node --version)" >&2
  exit 1
fi

if [ -f server/package-lock.json ]; then
  stamp=server/node_modules/.lock-installed
  if ! cmp -s server/package-lock.json "$stamp" 2>/dev/null; then
    echo "setup: installing the server's npm modules (a minute or two on a fresh machine)"
    (cd server && npm ci --no-audit --no-fund --loglevel=http)
    cp server/package-lock.json "$stamp"
  fi
fi

# The server's rules addon, built from the game's rules engine (incremental).
bash server/tools/build-rules.sh >/dev/null
# The development server's self-signed certificate (kept out of git).
bash server/tools/make-cert.sh
# The sign-in stand-ins' identity key, shared by the game and the development server (kept out of git).
bash server/tools/make-identity-key.sh
