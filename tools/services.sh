#!/usr/bin/env bash
# Runs a command with PostgreSQL and Redis from Debian's packages started for
# it: data in a temporary folder, loopback ports, a fresh password, and both
# stopped (and the folder removed) when the command ends.
#
#   bash tools/services.sh COMMAND [ARGS...]
#
# The command sees SORVO_DATABASE_URL (postgres://…, a database of its own
# user) and SORVO_REDIS_URL (redis://…). Exits 3 when a package is missing.
set -euo pipefail

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$pg_bin" ] || ! command -v redis-server >/dev/null; then
  echo "services: PostgreSQL or Redis is not installed (run tools/setup.sh)" >&2
  exit 3
fi
(($#)) || { echo "usage: bash tools/services.sh COMMAND [ARGS...]" >&2; exit 2; }

dir=$(mktemp -d /tmp/sorvo-services.XXXXXX)
chmod 700 "$dir"
# PostgreSQL refuses to run as root: then it runs as Debian's postgres user.
as_pg=()
if [ "$(id -u)" -eq 0 ]; then
  as_pg=(runuser -u postgres --)
  chown postgres "$dir"
fi

free_port() {
  node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })'
}

stop() {
  "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$dir/pg" -m fast -w stop >/dev/null 2>&1 || true
  [ -f "$dir/redis.pid" ] && kill "$(cat "$dir/redis.pid")" 2>/dev/null || true
  for _ in $(seq 50); do [ -f "$dir/redis.pid" ] || break; sleep 0.1; done
  rm -rf "$dir"
}
trap stop EXIT

password=$(openssl rand -hex 16)
redis_password=$(openssl rand -hex 16)
pg_port=$(free_port)
redis_port=$(free_port)

printf '%s\n' "$password" >"$dir/pwfile"
chmod 600 "$dir/pwfile"
[ "$(id -u)" -eq 0 ] && chown postgres "$dir/pwfile"
"${as_pg[@]}" "$pg_bin/initdb" -D "$dir/pg" -U sorvo --auth=scram-sha-256 --pwfile="$dir/pwfile" \
  --no-sync -E UTF8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
rm -f "$dir/pwfile"
"${as_pg[@]}" "$pg_bin/pg_ctl" -D "$dir/pg" -w -l "$dir/pg.log" \
  -o "-c listen_addresses=127.0.0.1 -p $pg_port -k $dir -c fsync=off -c max_connections=400" start >/dev/null \
  || { cat "$dir/pg.log" >&2; exit 1; }

# The password goes through the configuration file, not the command line.
printf 'port %s\nbind 127.0.0.1\nrequirepass %s\nsave ""\nappendonly no\ndaemonize yes\npidfile %s\ndir %s\nlogfile %s\n' \
  "$redis_port" "$redis_password" "$dir/redis.pid" "$dir" "$dir/redis.log" >"$dir/redis.conf"
chmod 600 "$dir/redis.conf"
redis-server "$dir/redis.conf"
for _ in $(seq 50); do
  REDISCLI_AUTH="$redis_password" redis-cli -p "$redis_port" ping 2>/dev/null | grep -q PONG && break
  sleep 0.1
done

export SORVO_DATABASE_URL="postgres://sorvo:$password@127.0.0.1:$pg_port/postgres"
export SORVO_REDIS_URL="redis://:$redis_password@127.0.0.1:$redis_port"
set +e
"$@"
status=$?
set -e
exit "$status"
