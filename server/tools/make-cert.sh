#!/usr/bin/env bash
# Makes the development server's self-signed certificate for localhost and
# 127.0.0.1 in server/tls/, or in the folder given (key mode 0600). Does
# nothing when it exists. The key is ECDSA P-256: its handshake signature
# costs the server a small part of an RSA-2048 one (an older RSA pair is made
# again).
set -euo pipefail
dir="${1:-$(cd "$(dirname "$0")/.." && pwd)/tls}"
if [ -f "$dir/cert.pem" ] && [ -f "$dir/key.pem" ] &&
  openssl pkey -in "$dir/key.pem" -noout -text 2>/dev/null | grep -q prime256v1; then
  exit 0
fi
mkdir -p "$dir"
umask 077
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 825 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
chmod 644 "$dir/cert.pem"
echo "made the development certificate $dir/cert.pem"
