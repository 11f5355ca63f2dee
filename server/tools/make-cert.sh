#!/usr/bin/env bash
# Makes the development server's self-signed certificate for localhost and
# 127.0.0.1 in server/tls/ (key mode 0600). Does nothing when it exists.
set -euo pipefail
dir="$(cd "$(dirname "$0")/.." && pwd)/tls"
[ -f "$dir/cert.pem" ] && [ -f "$dir/key.pem" ] && exit 0
mkdir -p "$dir"
umask 077
openssl req -x509 -newkey rsa:2048 -nodes -days 825 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
chmod 644 "$dir/cert.pem"
echo "made the development certificate $dir/cert.pem"
